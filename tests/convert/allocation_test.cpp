// The pass allocates a fixed amount whatever the size of its input: nothing
// per line. Every allocation in this test program is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "line_pass.h"
#include "line_pieces.h"
#include "memory_streams.h"

namespace {

std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;

// Allocations made by one pass over lines copies of body after a header.
std::size_t pass_allocations(const std::string& body, int lines, InputFormat format) {
    MemorySource source;
    source.data = "version 1\ntriangles\n";
    for (int i = 0; i < lines; ++i) source.data += body;
    source.chunk = 4096;
    MemorySink sink;
    sink.data.reserve(source.data.size() * 4);  // the sink itself must not grow
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    std::size_t before = allocations;
    EXPECT_EQ(convert_lines(in, out, format), PassResult::Done);
    return allocations - before;
}

TEST(Allocation, NoneThatGrowsWithTheInput) {
    const std::string hl1 = "body.bmp\n  3 1.5 -0.25 12 0 0 1 0.125 0.75\n  3 1e5 -0.25 12 0 0 1 0.125 0.75\n";
    const std::string source = "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75\n0 1 2 3 4 5 6 7 8 1 2 1.0e0\n";
    for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
        const std::string& body = format == InputFormat::Hl1 ? hl1 : source;
        EXPECT_EQ(pass_allocations(body, 100000, format), pass_allocations(body, 10, format));
    }
}

// Allocations made by converting one piece of lines copies of body with a
// stream made before.
std::size_t piece_allocations(const std::string& body, int lines, InputFormat format) {
    std::string piece;
    for (int i = 0; i < lines; ++i) piece += body;
    InputStream stream = make_piece_stream();
    MemorySink sink;
    sink.data.reserve(piece.size() * 4);
    OutputStream out = make_output_stream(sink_of(sink));
    std::size_t before = allocations;
    EXPECT_EQ(convert_piece(stream, piece.data(), piece.size(), true, format, out).result, PassResult::Done);
    return allocations - before;
}

TEST(Allocation, NoneThatGrowsWithAPiece) {
    const std::string hl1 = "body.bmp\n  3 1.5 -0.25 12 0 0 1 0.125 0.75\n";
    const std::string source = "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75\n";
    for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
        const std::string& body = format == InputFormat::Hl1 ? hl1 : source;
        EXPECT_EQ(piece_allocations(body, 50000, format), piece_allocations(body, 10, format));
    }
}

}  // namespace
}  // namespace quorvel
