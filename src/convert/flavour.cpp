#include "flavour.h"

#include <cstring>

#include "line_pass.h"
#include "vertex_rewrite.h"

namespace quorvel {
namespace {

// Skips the rest of a line whose held prefix has been read, up to and
// including its LF; false when a read failed.
bool skip_rest_of_line(InputStream& in) {
    for (;;) {
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', avail));
        if (lf != nullptr) {
            in.begin += static_cast<std::size_t>(lf - text) + 1;
            return true;
        }
        in.begin = in.end;
        if (in.at_end) return true;
        fill_input(in);
        if (in.failed) return false;
    }
}

}  // namespace

FlavourFound find_flavour(InputStream& in) {
    FlavourFound found{Flavour::NoTriangles, 0, false};
    bool in_triangles = false;
    std::size_t searched = 0;  // unread input already known to hold no LF
    for (;;) {
        // The line, or the held prefix of a long one, as convert_lines cuts it.
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        std::size_t limit = avail < kLinePrefixSize + 1 ? avail : kLinePrefixSize + 1;
        const char* lf = static_cast<const char*>(std::memchr(text + searched, '\n', limit - searched));
        Piece piece{text, kLinePrefixSize, true};
        if (lf != nullptr) {
            std::size_t size = static_cast<std::size_t>(lf - text) + 1;
            bool crlf = size >= 2 && lf[-1] == '\r';
            if (size - 1 - (crlf ? 1 : 0) < kLinePrefixSize) piece = Piece{text, size, false};
        } else if (limit < kLinePrefixSize + 1) {
            searched = limit;
            if (!in.at_end) {
                fill_input(in);
                if (!in.failed) continue;
                found.read_failed = true;
                return found;
            }
            if (avail == 0) return found;
            // The last line, without an LF.
            if (avail < kLinePrefixSize) piece = Piece{text, avail, false};
        }
        searched = 0;

        if (opens_triangles(piece.text, piece.size)) {
            in_triangles = true;
            found.flavour = Flavour::Neither;
        }
        if (in_triangles) {
            VertexFields fields;
            int count = scan_vertex_fields(piece, kVertexScanTwoLinks, fields);
            if (count == 9 || count >= 12) {
                found.flavour = count == 9 ? Flavour::Hl1 : Flavour::Source;
                return found;
            }
            if (count == 10) ++found.ten_number_lines;
        }
        in.begin += piece.size;
        if (piece.cut_short && !skip_rest_of_line(in)) {
            found.read_failed = true;
            return found;
        }
    }
}

}  // namespace quorvel
