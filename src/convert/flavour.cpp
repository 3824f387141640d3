#include "flavour.h"

#include "line_pass.h"
#include "line_walk.h"
#include "vertex_rewrite.h"

namespace quorvel {

FlavourFound find_flavour(InputStream& in) {
    FlavourFound found{Flavour::NoTriangles, 0, false};
    bool in_triangles = false;
    LineWalk walk{in, 0};
    for (;;) {
        Piece piece;
        LineStep step = next_line(walk, piece);
        if (step == LineStep::End) return found;
        if (step == LineStep::ReadFailed) {
            found.read_failed = true;
            return found;
        }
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
        if (!step_past(walk, piece)) {
            found.read_failed = true;
            return found;
        }
    }
}

}  // namespace quorvel
