// The single pass over the input: the triangles gate, the offer of each line
// to the vertex line rewrite, and the unchanged copy of every other line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_stream.h"
#include "vertex_rewrite.h"

namespace quorvel {

// The most of one line that the pass holds. A longer line is decided on this
// prefix when its scan settles within it, else copied; its rest streams
// through.
constexpr std::size_t kLinePrefixSize = 64 * 1024;

// A line that begins with "tr", the first two letters of "triangles", opens
// the triangles section; nothing closes it again.
inline bool opens_triangles(const char* text, std::size_t size) {
    return size >= 2 && text[0] == 't' && text[1] == 'r';
}

enum class PassResult { Done, ReadFailed, WriteFailed };

// Reads input to its end and writes the converted text to output. The input
// stream must have been made with a held capacity of kLinePrefixSize. Stops at
// the first failed read or write. Leaves whatever output still holds in its
// buffer: the caller flushes it.
PassResult convert_lines(InputStream& input, OutputStream& output, InputFormat format);

// What one pass did, for a caller that reports it.
struct PassCounts {
    std::uint64_t rewritten;  // vertex lines rewritten
    std::uint64_t blended;    // Source input: rewritten vertices with positive weight on a bone not kept
    double max_dropped;       // Source input: the most weight so dropped from one vertex
};

// convert_lines, also counting into counts, which it first sets to zero.
PassResult convert_lines(InputStream& input, OutputStream& output, InputFormat format, PassCounts& counts);

// convert_lines over the rest of an input, read from a line start on;
// in_triangles tells whether a line before that start opened the triangles
// section. Apart from that flag nothing carries from one line to the next,
// so for these lines the pass over the whole input writes exactly what this
// one writes, and counts what it counts.
PassResult convert_rest(InputStream& input, OutputStream& output, InputFormat format, bool in_triangles);
PassResult convert_rest(InputStream& input, OutputStream& output, InputFormat format, bool in_triangles,
                        PassCounts& counts);

}  // namespace quorvel
