// Which flavour a reference file is written in, found by the scan that the
// line pass rewrites with, over the whole file, so that the answer is the
// pass's own: how many lines -hl would rewrite and how many -source would.
#pragma once

#include <cstdint>

#include "text_stream.h"

namespace quorvel {

enum class Flavour {
    Hl1,          // vertex lines of nine fields, and none of twelve or more
    Source,       // vertex lines of twelve fields or more, and none of nine
    Mixed,        // both
    NoTriangles,  // no line begins with "tr"
    Neither,      // a triangles section without a vertex line of either flavour
};

struct FlavourFound {
    Flavour flavour;
    std::uint64_t hl1_lines;         // lines that -hl rewrites
    std::uint64_t source_lines;      // lines that -source rewrites
    std::uint64_t ten_number_lines;  // lines of the triangles section that scan as exactly ten numbers
    bool read_failed;                // the input could not be read to its end
};

// Reads the whole input and counts its vertex lines of each flavour. The
// input stream must have been made with a held capacity of kLinePrefixSize;
// its lines are taken as the line pass takes them.
FlavourFound find_flavour(InputStream& input);

// How many fields the scan of a line of the triangles section stores, told
// from its text where every field it holds is a plain number (digits, a
// sign, a point) standing alone: up to 12, which is enough to tell the
// flavours apart; kScanUnsettled where the general scan must tell.
int plain_field_count(const char* text, std::size_t size);

}  // namespace quorvel
