// One input converted in pieces, for callers that convert a file on several
// threads or workers at once. The only state the pass carries from one line
// to the next is whether the triangles section has opened. So the input may
// be cut right after any LF (no line, and so no CR LF, then straddles a cut),
// each piece converted on its own, told whether a line before it opened the
// section, and the outputs joined in order are the whole pass's output, byte
// for byte; their counts add up to its counts (add_counts). A 0x1A ends the
// input: the piece holding the first one stops there, and every later piece
// is no part of the file.
//
// A caller that holds the input as random-access bytes:
//   1. cuts it near the sizes it wants with find_cut, each cut from the bytes
//      there, keeping a piece whole where find_cut finds no cut;
//   2. goes through the pieces in order with find_triangles until one holds
//      the line that opens the triangles section: the pieces up to that one
//      are converted with in_triangles false, every later one with true;
//   3. converts each piece with convert_piece, anywhere and in any order,
//      and writes the outputs in order up to the first piece that reports
//      end_mark.
#pragma once

#include <cstddef>

#include "line_pass.h"
#include "text_stream.h"
#include "vertex_rewrite.h"

namespace quorvel {

// Where find_triangles stopped.
struct TrianglesFound {
    bool found;        // a line that opens the triangles section begins at `at`
    bool end_mark;     // not found: a 0x1A at `at` ends the input first
    std::size_t at;    // where that line begins, the 0x1A, or size
};

// Looks through the lines that begin in bytes[0, size) for the first that
// opens the triangles section (opens_triangles). bytes must begin at a line
// start and end just past an LF or at the end of the input, as a piece does.
TrianglesFound find_triangles(const char* bytes, std::size_t size);

// How far find_cut looks for a line end: a line held whole by the pass, with
// CR LF. A place that has none that near lies in a line longer than the held
// prefix, which streams through the pass, so the piece it begins in keeps it.
constexpr std::size_t kCutSearch = kLinePrefixSize + 2;

enum class CutFound {
    Cut,      // the input may be cut at `at`
    EndMark,  // a 0x1A at `at` ends the input before any cut
    None,     // no line end within kCutSearch bytes: no cut here
};

struct CutSearch {
    CutFound found;
    std::size_t at;
};

// The first place at or after from (1 <= from <= size) where the input may be
// cut: just past the first LF in bytes[from - 1, size), looking at no more
// than kCutSearch bytes. bytes must hold those kCutSearch bytes, or all the
// input there is; a last line that ends without an LF gives None.
CutSearch find_cut(const char* bytes, std::size_t size, std::size_t from);

// The last place in bytes[0, size) where the input may be cut: just past its
// last LF; 0 when it holds none.
std::size_t last_cut(const char* bytes, std::size_t size);

// What convert_piece came to.
struct PieceResult {
    PassResult result;  // Done, or WriteFailed once the sink failed
    bool end_mark;      // a 0x1A in the piece ended the input there
};

// The input stream that convert_piece reads a piece through: made once, and
// used for one piece after another.
InputStream make_piece_stream();

// Converts the piece bytes[0, size), which begins at a line start and ends
// just past an LF or at the end of the input; in_triangles tells whether a
// line before it opened the triangles section. Writes to output exactly what
// the whole pass writes for those bytes, up to a 0x1A if there is one. As
// convert_lines, it leaves what output still holds in its buffer: the caller
// flushes it.
PieceResult convert_piece(InputStream& stream, const char* bytes, std::size_t size, bool in_triangles,
                          InputFormat format, OutputStream& output);
// The same, also counting into counts, which it first sets to zero.
PieceResult convert_piece(InputStream& stream, const char* bytes, std::size_t size, bool in_triangles,
                          InputFormat format, OutputStream& output, PassCounts& counts);

// Adds the counts of one piece to those of the pieces before it.
inline void add_counts(PassCounts& total, const PassCounts& piece) {
    total.rewritten += piece.rewritten;
    total.blended += piece.blended;
    if (piece.max_dropped > total.max_dropped) total.max_dropped = piece.max_dropped;
}

}  // namespace quorvel
