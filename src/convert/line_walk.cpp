/*
 * Splits buffered input into lines as the line pass holds them. next_line yields either a whole
 * line shorter than kLinePrefixSize with its line end, or the first kLinePrefixSize bytes of a
 * longer one, and step_past consumes that piece. Calls must alternate, because a refill moves the
 * bytes the piece points at. walk.searched keeps, across refills, how far the search for an LF has
 * already gone.
 */
#include "line_walk.h"

#include <cstring>

#include "line_pass.h"

namespace quorvel {

LineStep next_line(LineWalk& walk, Piece& piece) {
    InputStream& in = walk.in;
    for (;;) {
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        // One byte past the prefix is searched, so that an LF there still ends a line whose
        // content fits.
        std::size_t limit = avail < kLinePrefixSize + 1 ? avail : kLinePrefixSize + 1;
        const char* lf = static_cast<const char*>(std::memchr(text + walk.searched, '\n', limit - walk.searched));
        // Kept when no LF within the window ends a short enough line.
        piece = Piece{text, kLinePrefixSize, true};
        if (lf != nullptr) {
            std::size_t size = static_cast<std::size_t>(lf - text) + 1;
            bool crlf = size >= 2 && lf[-1] == '\r';
            // Content excludes the LF and any CR before it; content of exactly kLinePrefixSize
            // bytes stays a cut piece.
            if (size - 1 - (crlf ? 1 : 0) < kLinePrefixSize) piece = Piece{text, size, false};
        } else if (limit < kLinePrefixSize + 1) {
            // The next pass after a refill starts its search here, not at the start again.
            walk.searched = limit;
            if (!in.at_end) {
                fill_input(in);
                if (in.failed) return LineStep::ReadFailed;
                continue;
            }
            if (avail == 0) return LineStep::End;
            // The last line, without an LF.
            if (avail < kLinePrefixSize) piece = Piece{text, avail, false};
        }
        walk.searched = 0;
        return LineStep::Line;
    }
}

bool step_past(LineWalk& walk, const Piece& piece) {
    InputStream& in = walk.in;
    in.begin += piece.size;
    // A whole piece already includes its line end.
    if (!piece.cut_short) return true;
    // The rest of the line, up to and including its LF.
    for (;;) {
        const char* text = in.buffer.data() + in.begin;
        std::size_t avail = in.end - in.begin;
        const char* lf = static_cast<const char*>(std::memchr(text, '\n', avail));
        if (lf != nullptr) {
            in.begin += static_cast<std::size_t>(lf - text) + 1;
            return true;
        }
        // No LF in what is buffered, so all of it belongs to the cut line.
        in.begin = in.end;
        if (in.at_end) return true;
        fill_input(in);
        if (in.failed) return false;
    }
}

}  // namespace quorvel
