// Marks of where the fields of a text begin and end, worked out 64 bytes at
// a time for a whole block of input, so that the vertex line fast path can
// find every field of a line without reading it byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Bit i of word i / 64 stands for text[i]. A field is a run of bytes that
// are no white space (0x09 to 0x0D, 0x20).
struct FieldMarks {
    std::vector<std::uint64_t> line_feeds;
    std::vector<std::uint64_t> starts;            // the first byte of a field
    std::vector<std::uint64_t> ends;              // the white space right after a field
    std::vector<std::uint64_t> six_decimal_ends;  // ends of fields whose last seven bytes are "." and six digits
};

// Marks for texts of up to capacity bytes.
FieldMarks make_field_marks(std::size_t capacity);

// Marks text[from, size), where from is the start of a line (text[from - 1]
// is white space, or from is 0). Bytes from size on count as white space,
// and a line feed and a start are marked at size, so that a walk over either
// ends there. The 64 bytes after text + size must be readable.
void mark_fields(const char* text, std::size_t from, std::size_t size, FieldMarks& marks);

// A walk over the marks of one kind, in order.
struct MarkWalk {
    const std::uint64_t* words;
    std::size_t word;
    std::uint64_t bits;  // marks of that word not taken yet
};

// Begins a walk at text[at].
inline MarkWalk walk_from(const std::vector<std::uint64_t>& marks, std::size_t at) {
    std::size_t w = at / 64;
    return MarkWalk{marks.data(), w, marks[w] & ~((std::uint64_t{1} << (at % 64)) - 1)};
}

// The place of the next mark. A walk must not go past the last mark of its
// text, the one at its size.
inline std::size_t next_mark(MarkWalk& walk) {
    while (walk.bits == 0) walk.bits = walk.words[++walk.word];
    std::size_t at = 64 * walk.word + static_cast<std::size_t>(std::countr_zero(walk.bits));
    walk.bits &= walk.bits - 1;
    return at;
}

}  // namespace quorvel
