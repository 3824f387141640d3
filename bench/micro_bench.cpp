// Micro-benchmarks of the hot path: reading reals (short decimals, long digit
// runs, exponent forms), writing reals, rewriting vertex lines in each
// direction (the fast path over marked lines, and the general scan and
// write), and the whole line pass over a file in memory. Inputs are made up
// front from a fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "field_marks.h"
#include "line_pass.h"
#include "number_text.h"
#include "text_stream.h"
#include "vertex_fast.h"
#include "vertex_rewrite.h"

namespace {

using namespace quorvel;

constexpr std::size_t kItems = 4096;  // a power of two, for cheap wrapping

std::uint64_t next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A six-decimal real within range of zero, as exporters write it.
std::string six_decimals(std::uint64_t& state, std::int64_t range) {
    std::int64_t m = static_cast<std::int64_t>(next(state) % static_cast<std::uint64_t>(2 * range + 1)) - range;
    std::int64_t a = m < 0 ? -m : m;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%06lld", m < 0 ? "-" : "", static_cast<long long>(a / 1000000),
                  static_cast<long long>(a % 1000000));
    return text;
}

enum class RealKind { Short, LongDigits, Exponent };

std::vector<std::string> real_texts(RealKind kind) {
    std::uint64_t state = 7;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kItems; ++i) {
        if (kind == RealKind::Short) {
            texts.push_back(six_decimals(state, 100000000));
        } else if (kind == RealKind::LongDigits) {
            // 30 to 60 significant digits: the exact path.
            std::string t = std::to_string(next(state) % 1000) + ".";
            int n = 30 + static_cast<int>(next(state) % 31);
            for (int d = 0; d < n; ++d) t += static_cast<char>('0' + next(state) % 10);
            texts.push_back(t);
        } else {
            char text[48];
            std::snprintf(text, sizeof text, "%.7e",
                          static_cast<double>(next(state) % 100000000) * (next(state) % 2 ? 1e-12 : 1e12));
            texts.push_back(text);
        }
    }
    return texts;
}

void read_reals(benchmark::State& state, RealKind kind) {
    std::vector<std::string> texts = real_texts(kind);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& t = texts[i++ & (kItems - 1)];
        float value;
        benchmark::DoNotOptimize(read_real_field(t.data(), t.data() + t.size(), &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK_CAPTURE(read_reals, short_decimals, RealKind::Short);
BENCHMARK_CAPTURE(read_reals, long_digit_runs, RealKind::LongDigits);
BENCHMARK_CAPTURE(read_reals, exponent_forms, RealKind::Exponent);

void write_reals(benchmark::State& state) {
    std::vector<float> values;
    for (const std::string& t : real_texts(RealKind::Short)) {
        float v;
        read_real_field(t.data(), t.data() + t.size(), &v);
        values.push_back(v);
    }
    char out[kMaxRealText];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_real(out, values[i++ & (kItems - 1)]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(write_reals);

bool discard(void*, const char*, std::size_t) { return true; }

// Vertex lines of the flavour, as the benchmark's input files hold them.
std::vector<std::string> vertex_lines(InputFormat format) {
    std::uint64_t state = 11;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < kItems; ++i) {
        std::string l = format == InputFormat::Hl1 ? "  " + std::to_string(next(state) % 40) : "0";
        for (int k = 0; k < 8; ++k) {
            l += ' ';
            l += six_decimals(state, k < 3 ? 100000000 : 1000000);
        }
        if (format == InputFormat::Source) {
            int links = 1 + static_cast<int>(next(state) % 3);
            l += ' ' + std::to_string(links);
            for (int k = 0; k < links; ++k) {
                l += ' ' + std::to_string(next(state) % 40) + ' ' + six_decimals(state, 1000000);
            }
        }
        lines.push_back(l + "\r\n");
    }
    return lines;
}

// The fast path, on lines marked up front as the line pass marks a block.
void fast_lines(benchmark::State& state, InputFormat format) {
    std::vector<std::string> lines = vertex_lines(format);
    std::string text;
    std::vector<std::size_t> begins;
    for (const std::string& l : lines) {
        begins.push_back(text.size());
        text += l;
    }
    begins.push_back(text.size());
    std::size_t size = text.size();
    text.append(64, ' ');
    FieldMarks marks = make_field_marks(size);
    mark_fields(text.data(), 0, size, marks);
    OutputStream out = make_output_stream(ByteSink{nullptr, discard});
    std::size_t i = 0;
    for (auto _ : state) {
        std::size_t k = i++ & (kItems - 1);
        benchmark::DoNotOptimize(format == InputFormat::Hl1
                                     ? fast_hl1_vertex(text.data(), begins[k], begins[k + 1], marks, out)
                                     : fast_source_vertex(text.data(), begins[k], begins[k + 1], marks, out));
    }
}
BENCHMARK_CAPTURE(fast_lines, hl1_to_source, InputFormat::Hl1);
BENCHMARK_CAPTURE(fast_lines, source_to_hl1, InputFormat::Source);

// The general scan and write, which takes what the fast path leaves.
void general_lines(benchmark::State& state, InputFormat format) {
    std::vector<std::string> lines = vertex_lines(format);
    OutputStream out = make_output_stream(ByteSink{nullptr, discard});
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& l = lines[i++ & (kItems - 1)];
        benchmark::DoNotOptimize(rewrite_vertex_line(format, Piece{l.data(), l.size(), false}, true, out));
    }
}
BENCHMARK_CAPTURE(general_lines, hl1_to_source, InputFormat::Hl1);
BENCHMARK_CAPTURE(general_lines, source_to_hl1, InputFormat::Source);

// The whole pass over a file in memory: marking, finding the lines, the
// triangles gate, the rewrite and the copy; the time shown is per line.
struct MemoryFile {
    const std::string* data;
    std::size_t offset;
};

long long read_memory(void* context, char* buffer, std::size_t capacity) {
    auto& f = *static_cast<MemoryFile*>(context);
    std::size_t n = std::min(capacity, f.data->size() - f.offset);
    f.data->copy(buffer, n, f.offset);
    f.offset += n;
    return static_cast<long long>(n);
}

void whole_pass(benchmark::State& state, InputFormat format) {
    std::string file = "triangles\r\n";
    for (const std::string& l : vertex_lines(format)) file += l;
    for (auto _ : state) {
        MemoryFile source{&file, 0};
        InputStream in = make_input_stream(ByteSource{&source, read_memory}, kLinePrefixSize);
        OutputStream out = make_output_stream(ByteSink{nullptr, discard});
        benchmark::DoNotOptimize(convert_lines(in, out, format));
    }
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(kItems), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(whole_pass, hl1_to_source, InputFormat::Hl1);
BENCHMARK_CAPTURE(whole_pass, source_to_hl1, InputFormat::Source);

}  // namespace

BENCHMARK_MAIN();
