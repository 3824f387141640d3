// Which flavour a reference file is written in, found by the scan that the
// line pass rewrites with, so that the answer is the pass's own.
#pragma once

#include <cstdint>

#include "text_stream.h"

namespace quorvel {

enum class Flavour {
    Hl1,          // the first vertex line of the triangles section has nine fields
    Source,       // ... twelve or more
    NoTriangles,  // no line begins with "tr"
    Neither,      // a triangles section without a vertex line of either flavour
};

struct FlavourFound {
    Flavour flavour;
    // Lines of the triangles section that scan as exactly ten numbers (Source
    // vertex lines without links): all of them when Neither, else those
    // before the deciding line.
    std::uint64_t ten_number_lines;
    bool read_failed;  // the input could not be read to the deciding line
};

// Reads input up to and including the line that decides, and no further. The
// input stream must have been made with a held capacity of kLinePrefixSize;
// its lines are taken as the line pass takes them.
FlavourFound find_flavour(InputStream& input);

}  // namespace quorvel
