// The converter as the page's worker calls it: one pass of convert_lines, or
// the search for a file's flavour, over bytes that the worker hands in and
// takes out through two functions of its own (platform.js), so that the
// page's output, and what it says of a file, are the console tool's by
// construction.
#include <cstddef>

#include "flavour.h"
#include "line_pass.h"

extern "C" {
// Provided by the worker. Places up to capacity bytes of the input at buffer
// and returns their number, 0 at the end of the input, -1 if it cannot be read.
int quorvel_web_read(char* buffer, std::size_t capacity);
// Takes size bytes of output; returns 0 if they could not be kept.
int quorvel_web_write(const char* data, std::size_t size);
}

namespace {

long long read_input(void*, char* buffer, std::size_t capacity) {
    return quorvel_web_read(buffer, capacity);
}

bool write_output(void*, const char* data, std::size_t size) {
    return quorvel_web_write(data, size) != 0;
}

quorvel::InputStream make_input() {
    return quorvel::make_input_stream(quorvel::ByteSource{nullptr, read_input}, quorvel::kLinePrefixSize);
}

// What the last pass did, and what the last search found, for the worker to
// read back.
quorvel::PassCounts last_counts{};
quorvel::FlavourFound last_flavour{};

}  // namespace

// Converts the worker's current file: source_input is 0 for -hl (HL1 in) and
// 1 for -source (Source in). Returns 0 when the whole output was handed to
// the worker, 1 after a read failure and 2 after a write failure; the output
// is then incomplete and must not be offered.
extern "C" int quorvel_convert(int source_input) {
    using namespace quorvel;
    InputFormat format = source_input != 0 ? InputFormat::Source : InputFormat::Hl1;
    InputStream in = make_input();
    OutputStream out = make_output_stream(ByteSink{nullptr, write_output});
    last_counts = PassCounts{};
    PassResult result = convert_lines(in, out, format, last_counts);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    switch (result) {
        case PassResult::Done: return 0;
        case PassResult::ReadFailed: return 1;
        case PassResult::WriteFailed: return 2;
    }
    return 2;
}

// The counts of the last pass: 0 the vertex lines rewritten, 1 the rewritten
// vertices that lost weight on other bones, 2 the most weight one of them
// lost. Doubles, which hold every count a file can give exactly.
extern "C" double quorvel_pass_count(int which) {
    switch (which) {
        case 0: return static_cast<double>(last_counts.rewritten);
        case 1: return static_cast<double>(last_counts.blended);
        case 2: return last_counts.max_dropped;
    }
    return 0;
}

// Finds the flavour of the worker's current file, reading only as much of it
// as that takes: 0 HL1, 1 Source, 2 no triangles, 3 neither, -1 when the file
// could not be read.
extern "C" int quorvel_find_flavour() {
    using namespace quorvel;
    InputStream in = make_input();
    last_flavour = find_flavour(in);
    if (last_flavour.read_failed) return -1;
    switch (last_flavour.flavour) {
        case Flavour::Hl1: return 0;
        case Flavour::Source: return 1;
        case Flavour::NoTriangles: return 2;
        case Flavour::Neither: return 3;
    }
    return 3;
}

// The lines of the triangles section that the last search found with exactly
// ten numbers: Source vertex lines without their links.
extern "C" double quorvel_ten_number_lines() { return static_cast<double>(last_flavour.ten_number_lines); }
