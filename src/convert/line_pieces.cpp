/*
 * Lets one input be converted in pieces: find_cut and last_cut place cuts just past LFs,
 * find_triangles tells which piece holds the line that opens the triangles section, and
 * convert_piece runs the line pass over one piece. Each piece reaches a reused input stream
 * through a byte source that reads from memory, so the pass takes it as a whole input of its own.
 * A 0x1A byte ends the input, and the searches here stop at it.
 */
#include "line_pieces.h"

#include <cstring>

namespace quorvel {
namespace {

constexpr char kEndMark = '\x1a';

// A piece in memory as a byte source.
struct HeldBytes {
    const char* bytes;
    std::size_t size;
    std::size_t at;
};

// Gives out the next bytes of the piece, at most capacity of them, and 0 once all of them are
// given.
long long read_held(void* context, char* buffer, std::size_t capacity) {
    auto& held = *static_cast<HeldBytes*>(context);
    std::size_t n = held.size - held.at;
    if (n > capacity) n = capacity;
    if (n > 0) std::memcpy(buffer, held.bytes + held.at, n);
    held.at += n;
    return static_cast<long long>(n);
}

// Counts is either empty or one PassCounts, so one body serves both convert_piece overloads and
// picks the convert_rest overload with or without counts.
template <typename... Counts>
PieceResult piece(InputStream& stream, const char* bytes, std::size_t size, bool in_triangles, InputFormat format,
                  OutputStream& output, Counts&... counts) {
    HeldBytes held{bytes, size, 0};
    restart_input(stream, ByteSource{&held, read_held});
    PassResult result = convert_rest(stream, output, format, in_triangles, counts...);
    // The held bytes cannot fail to read, and the pass stops early only for a
    // failed write.
    return PieceResult{result, result == PassResult::Done && stream.end_mark};
}

}  // namespace

TrianglesFound find_triangles(const char* bytes, std::size_t size) {
    const void* mark = std::memchr(bytes, kEndMark, size);
    std::size_t end = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - bytes) : size;
    std::size_t line = 0;
    // Tests each line start before the 0x1A or size: for "ab\ntr" it tests 0, then 3, and reports
    // found at 3.
    while (line < end) {
        if (opens_triangles(bytes + line, end - line)) return TrianglesFound{true, false, line};
        const void* lf = std::memchr(bytes + line, '\n', end - line);
        if (lf == nullptr) break;
        line = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
    }
    return TrianglesFound{false, mark != nullptr, end};
}

CutSearch find_cut(const char* bytes, std::size_t size, std::size_t from) {
    // Starting one byte back lets a cut land at from itself: with from = 10 and an LF at 9, upto
    // is 0 and the cut is at 10.
    std::size_t begin = from - 1;
    std::size_t n = size - begin;
    if (n > kCutSearch) n = kCutSearch;
    const char* text = bytes + begin;
    const void* lf = std::memchr(text, '\n', n);
    std::size_t upto = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : n;
    // A 0x1A is looked for only before the LF, since one after it lies past the cut.
    const void* mark = std::memchr(text, kEndMark, upto);
    if (mark != nullptr) {
        return CutSearch{CutFound::EndMark, begin + static_cast<std::size_t>(static_cast<const char*>(mark) - text)};
    }
    if (lf == nullptr) return CutSearch{CutFound::None, begin + n};
    return CutSearch{CutFound::Cut, begin + upto + 1};
}

std::size_t last_cut(const char* bytes, std::size_t size) {
    // Scans back from the end: for "a\nb" the LF at 1 gives 2.
    for (std::size_t at = size; at > 0; --at) {
        if (bytes[at - 1] == '\n') return at;
    }
    return 0;
}

// This source holds no bytes; convert_piece gives each piece in through restart_input. The
// capacity is the held prefix that convert_rest requires.
InputStream make_piece_stream() { return make_input_stream(ByteSource{nullptr, read_held}, kLinePrefixSize); }

PieceResult convert_piece(InputStream& stream, const char* bytes, std::size_t size, bool in_triangles,
                          InputFormat format, OutputStream& output) {
    return piece(stream, bytes, size, in_triangles, format, output);
}

PieceResult convert_piece(InputStream& stream, const char* bytes, std::size_t size, bool in_triangles,
                          InputFormat format, OutputStream& output, PassCounts& counts) {
    return piece(stream, bytes, size, in_triangles, format, output, counts);
}

}  // namespace quorvel
