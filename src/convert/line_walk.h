// The lines of an input one at a time, cut as the line pass cuts them, for
// the scans that read a file without writing it (its flavour, its mesh): so
// that they see each line as the conversion sees it.
#pragma once

#include <cstddef>

#include "text_stream.h"
#include "vertex_rewrite.h"

namespace quorvel {

enum class LineStep { Line, End, ReadFailed };

// Where a walk is. searched: unread input already known to hold no LF.
struct LineWalk {
    InputStream& in;
    std::size_t searched;
};

// The next line as the line pass holds it: a whole line shorter than the held
// prefix, with its line end, or the held prefix of a longer one (cut_short).
// The piece stays valid until step_past. The input stream must have been made
// with a held capacity of kLinePrefixSize.
LineStep next_line(LineWalk& walk, Piece& piece);

// Moves past the piece that next_line gave, and past the rest of its line
// when it was cut short; false when a read failed.
bool step_past(LineWalk& walk, const Piece& piece);

}  // namespace quorvel
