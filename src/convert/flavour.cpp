#include "flavour.h"

#include "digits.h"
#include "field_marks.h"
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

// How many digits text begins with, up to limit, eight bytes at a time; the
// bytes read past limit must be readable.
std::size_t digit_run(const char* text, std::size_t limit) {
    std::size_t run = 0;
    for (;;) {
        int digits = leading_digit_count(digit_bytes(text + run));
        run += static_cast<std::size_t>(digits);
        if (digits < 8 || run >= limit) return run < limit ? run : limit;
    }
}

// Whether text[at, end) is a plain number of the field's kind: an optional
// sign, digits, and for a real optionally a point and more digits; at least
// one digit. The eight bytes after end must be readable.
bool plain_field(const char* text, std::size_t at, std::size_t end, int field) {
    std::size_t p = at + (text[at] == '-' || text[at] == '+' ? 1 : 0);
    std::size_t size = end - p;
    std::size_t whole = digit_run(text + p, size);
    if (whole == size) return whole > 0;
    if (integer_at(field) || text[p + whole] != '.') return false;
    std::size_t fraction = digit_run(text + p + whole + 1, size - whole - 1);
    return whole + 1 + fraction == size && whole + fraction > 0;
}

// plain_field_count for a whole line text[begin, end), from the field marks
// of its block.
int marked_field_count(const char* text, std::size_t begin, std::size_t end, const FieldMarks& marks) {
    MarkWalk starts = walk_from(marks.starts, begin);
    MarkWalk ends = walk_from(marks.ends, begin);
    for (int count = 0;; ++count) {
        std::size_t at = next_mark(starts);
        if (at >= end) return count;
        std::size_t field_end = next_mark(ends);
        char c = text[at];
        if (!(is_digit(c) || c == '-' || c == '+' || c == '.')) return count;
        if (count == 12) return count;
        if (!plain_field(text, at, field_end, count)) return kScanUnsettled;
    }
}

// The fields that a scan of the line stores: 9 for HL1, 10 for a Source
// line without links, 12 or more for Source. count is what the fast count
// told, or kScanUnsettled.
int field_count(Piece piece, int count) {
    if (count != kScanUnsettled) return count;
    VertexFields fields;
    return scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
}

void count_line(FlavourFound& found, int count) {
    if (count == 9) ++found.hl1_lines;
    if (count >= 12) ++found.source_lines;
    if (count == 10) ++found.ten_number_lines;
}

// Counts the whole lines at the start of the unread input, inside the
// triangles section, from the marks of its block; stops before the first
// line that is not whole in the buffer or that is too long to be held.
void count_whole_lines(InputStream& in, FieldMarks& marks, FlavourFound& found) {
    const char* text = in.buffer.data();
    mark_fields(text, in.begin, in.end, marks);
    MarkWalk line_feeds = walk_from(marks.line_feeds, in.begin);
    for (;;) {
        std::size_t lf = next_mark(line_feeds);
        if (lf == in.end) return;
        std::size_t begin = in.begin;
        std::size_t size = lf + 1 - begin;
        bool crlf = size >= 2 && text[lf - 1] == '\r';
        if (size - 1 - (crlf ? 1 : 0) >= kLinePrefixSize) return;
        int count = marked_field_count(text, begin, lf + 1, marks);
        count_line(found, field_count(Piece{text + begin, size, false}, count));
        in.begin += size;
    }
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
    FieldMarks marks = make_field_marks(in.buffer.size() - kInputSlack);
    for (;;) {
        // Inside the triangles section, the lines whole in the buffer are
        // counted from its marks; the walk takes the rest, one at a time.
        if (in_triangles) {
            std::size_t before = in.begin;
            count_whole_lines(in, marks, found);
            if (in.begin != before) walk.searched = 0;
        }
        Piece piece;
        LineStep step = next_line(walk, piece);
        if (step == LineStep::End) break;
        if (step == LineStep::ReadFailed) {
            found.read_failed = true;
            break;
        }
        if (opens_triangles(piece.text, piece.size)) in_triangles = true;
        if (in_triangles) {
            int plain = piece.cut_short ? kScanUnsettled : plain_field_count(piece.text, piece.size);
            count_line(found, field_count(piece, plain));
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
