#include "flavour.h"

#include "line_pass.h"
#include "line_walk.h"
#include "vertex_rewrite.h"

namespace quorvel {
namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The fields of a vertex line that decide its flavour: the scan's pattern
// reads an integer here, else a real.
bool integer_at(int field) { return field == 0 || field == 9 || field == 10; }

// The fields that a scan of the line stores: 9 for HL1, 10 for a Source
// line without links, 12 or more for Source.
int field_count(Piece piece) {
    if (!piece.cut_short) {
        int plain = plain_field_count(piece.text, piece.size);
        if (plain != kScanUnsettled) return plain;
    }
    VertexFields fields;
    return scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
}

}  // namespace

int plain_field_count(const char* text, std::size_t size) {
    const char* p = text;
    const char* end = text + size;
    int count = 0;
    for (;;) {
        while (p != end && is_blank(*p)) ++p;
        // Where no number can begin, the scan stops: a word, a NUL, the end.
        if (p == end || !(is_digit(*p) || *p == '-' || *p == '+' || *p == '.')) return count;
        if (count == 12) return count;
        const char* q = p + (*p == '-' || *p == '+' ? 1 : 0);
        const char* digits = q;
        while (q != end && is_digit(*q)) ++q;
        std::ptrdiff_t count_digits = q - digits;
        if (!integer_at(count) && q != end && *q == '.') {
            const char* fraction = ++q;
            while (q != end && is_digit(*q)) ++q;
            count_digits += q - fraction;
        }
        // A field that ends anywhere but at a blank, or no field at all
        // after a sign or a point, is for the general scan.
        if (count_digits == 0 || (q != end && !is_blank(*q))) return kScanUnsettled;
        ++count;
        p = q;
    }
}

FlavourFound find_flavour(InputStream& in) {
    FlavourFound found{Flavour::NoTriangles, 0, 0, 0, false};
    bool in_triangles = false;
    LineWalk walk{in, 0};
    for (;;) {
        Piece piece;
        LineStep step = next_line(walk, piece);
        if (step == LineStep::End) break;
        if (step == LineStep::ReadFailed) {
            found.read_failed = true;
            break;
        }
        if (opens_triangles(piece.text, piece.size)) in_triangles = true;
        if (in_triangles) {
            int count = field_count(piece);
            if (count == 9) ++found.hl1_lines;
            if (count >= 12) ++found.source_lines;
            if (count == 10) ++found.ten_number_lines;
        }
        if (!step_past(walk, piece)) {
            found.read_failed = true;
            break;
        }
    }
    if (in_triangles) {
        found.flavour = found.hl1_lines > 0 && found.source_lines > 0 ? Flavour::Mixed
                        : found.hl1_lines > 0                         ? Flavour::Hl1
                        : found.source_lines > 0                      ? Flavour::Source
                                                                      : Flavour::Neither;
    }
    return found;
}

}  // namespace quorvel
