// The converter as the page's worker calls it: one pass of convert_lines over
// bytes that the worker hands in and takes out through two functions of its
// own (platform.js), so that the page's output is the console tool's by
// construction.
#include <cstddef>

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

}  // namespace

// Converts the worker's current file: source_input is 0 for -hl (HL1 in) and
// 1 for -source (Source in). Returns 0 when the whole output was handed to
// the worker, 1 after a read failure and 2 after a write failure; the output
// is then incomplete and must not be offered.
extern "C" int quorvel_convert(int source_input) {
    using namespace quorvel;
    InputFormat format = source_input != 0 ? InputFormat::Source : InputFormat::Hl1;
    InputStream in = make_input_stream(ByteSource{nullptr, read_input}, kLinePrefixSize);
    OutputStream out = make_output_stream(ByteSink{nullptr, write_output});
    PassResult result = convert_lines(in, out, format);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    switch (result) {
        case PassResult::Done: return 0;
        case PassResult::ReadFailed: return 1;
        case PassResult::WriteFailed: return 2;
    }
    return 2;
}
