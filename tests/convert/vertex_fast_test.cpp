// The vertex line fast path against the general rewrite: whatever the fast
// path decides must be what the general scan and write give, byte for byte,
// and the lines that exporters write must be decided by the fast path.
#include "vertex_fast.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "exact_decimal.h"
#include "memory_streams.h"
#include "vertex_rewrite.h"

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::sink_of;
using testing::SplitMix64;

struct Outcome {
    FastLine fast;
    std::string written;
};

// Runs the fast path on line, marked inside a text that has other lines
// before and after it, as in the line pass, where a line that goes on to the
// next has a line feed and only the last line may lack one.
// pad fills the readable bytes after the text, which are not its own.
struct Marked {
    std::string text;
    FieldMarks marks;
};

Marked marked_text(const std::string& line, const std::string& before, const std::string& after, char pad) {
    bool whole = !line.empty() && line.back() == '\n';
    Marked m{before + line + (whole ? after : ""), {}};
    std::size_t size = m.text.size();
    m.text.append(64, pad);
    m.marks = make_field_marks(size);
    mark_fields(m.text.data(), 0, size, m.marks);
    return m;
}

Outcome run_fast(InputFormat format, const std::string& line, const std::string& before = "",
                 const std::string& after = "", char pad = '7') {
    Marked m = marked_text(line, before, after, pad);
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    std::size_t begin = before.size();
    std::size_t end = begin + line.size();
    FastLine fast = format == InputFormat::Hl1 ? fast_hl1_vertex(m.text.data(), begin, end, m.marks, out)
                                               : fast_source_vertex(m.text.data(), begin, end, m.marks, out);
    EXPECT_TRUE(flush_output(out));
    if (fast != FastLine::Rewritten) {
        EXPECT_EQ(sink.data, "") << "wrote although it did not rewrite";
    }
    return {fast, sink.data};
}

struct General {
    bool rewritten;
    std::string written;
};

General run_general(InputFormat format, const std::string& line) {
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    bool rewritten = rewrite_vertex_line(format, Piece{line.data(), line.size(), false}, true, out);
    EXPECT_TRUE(flush_output(out));
    return {rewritten, sink.data};
}

// The weighing fast path on a Source line, marked as run_fast marks it.
struct Weighed {
    FastLine fast;
    std::string written;
    DroppedWeight dropped;
};

Weighed run_fast_weighed(const std::string& line, const std::string& before, const std::string& after, char pad) {
    Marked m = marked_text(line, before, after, pad);
    MemorySink sink;
    OutputStream out = make_output_stream(sink_of(sink));
    DroppedWeight dropped{0, false};
    FastLine fast = fast_source_vertex_weighed(m.text.data(), before.size(), before.size() + line.size(), m.marks, out,
                                               dropped);
    EXPECT_TRUE(flush_output(out));
    return {fast, sink.data, dropped};
}

// Checks the fast path against the general one; returns what it decided. On
// Source input the weighing fast path must decide and write the same, and
// weigh what the general rewrite weighs.
FastLine expect_agrees(InputFormat format, const std::string& line, const std::string& before = "",
                       const std::string& after = "", char pad = '7') {
    Outcome fast = run_fast(format, line, before, after, pad);
    General general = run_general(format, line);
    if (fast.fast == FastLine::Rewritten) {
        EXPECT_TRUE(general.rewritten) << "[" << line << "]";
        EXPECT_EQ(fast.written, general.written) << "[" << line << "]";
    } else if (fast.fast == FastLine::NotVertex) {
        EXPECT_FALSE(general.rewritten) << "[" << line << "]";
    }
    if (format == InputFormat::Source) {
        Weighed weighed = run_fast_weighed(line, before, after, pad);
        EXPECT_EQ(weighed.fast, fast.fast) << "[" << line << "]";
        EXPECT_EQ(weighed.written, fast.written) << "[" << line << "]";
        if (weighed.fast == FastLine::Rewritten) {
            MemorySink sink;
            OutputStream out = make_output_stream(sink_of(sink));
            DroppedWeight dropped{0, false};
            convert_source_vertex_weighed(Piece{line.data(), line.size(), false}, true, out, dropped);
            EXPECT_EQ(weighed.dropped.any, dropped.any) << "[" << line << "]";
            EXPECT_EQ(weighed.dropped.total, dropped.total) << "[" << line << "]";
        } else {
            EXPECT_FALSE(weighed.dropped.any) << "[" << line << "]";
            EXPECT_EQ(weighed.dropped.total, 0) << "[" << line << "]";
        }
    }
    return fast.fast;
}

const InputFormat H = InputFormat::Hl1;

std::uint64_t power_of_ten(int n) {
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
const InputFormat S = InputFormat::Source;

// Lines as exporters write them: the fast path takes each.
TEST(FastPath, DecidesExporterLines) {
    struct Case {
        InputFormat format;
        std::string line;
        FastLine decision;
    } cases[] = {
        {H, "  12 -14.693584 -1.731461 -7.235858 -0.236645 0.997514 -0.409724 0.903971 0.160055\r\n", FastLine::Rewritten},
        {H, "0  21.570000 -18.559999 82.570000  -0.000017 -0.995129 0.098587  0.416667 0.092593\n", FastLine::Rewritten},
        {H, " 36 8.3339 -0.4517 29.3694 0.9766 0.2048 0.0663 0.3594 0.3164\r\n", FastLine::Rewritten},
        {H, "3 1.5 -0.25 12 0 0 1 0.125 0.75", FastLine::Rewritten},  // a last line without its end
        {H, "-1 0 0 0 0 0 1 0 0\n", FastLine::Rewritten},
        {H, "0 -0.000000 0.000000 -0.000000 0 0 1 0.5 0.5\n", FastLine::Rewritten},
        {H, "0 15.999999 16.000000 -15.999999 -16.000000 1 1 1 1\n", FastLine::Rewritten},
        {H, "0 8388607.999999 -8388607.5 262144.015625 0.000001 -0.000001 0 0 0\n", FastLine::Rewritten},
        {H, "0 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 x\n", FastLine::Rewritten},  // text after the ninth field
        {H, "0 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 .5\n", FastLine::Rewritten},  // .5 is no integer field
        {H, "triangles\n", FastLine::NotVertex},
        {H, "body.bmp\r\n", FastLine::NotVertex},
        {H, "\r\n", FastLine::NotVertex},
        {H, "0 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 1 2 1.0\n", FastLine::NotVertex},  // a Source line
        {S, "0 -14.693584 -1.731461 -7.235858 -0.236645 0.997514 -0.409724 0.903971 0.160055 3 37 0.404707 34 0.123559 26 0.471734\r\n", FastLine::Rewritten},
        {S, "0  9.263522 -0.076520 49.370003  0.607837 -0.518448 0.601428  0.321616 0.740087 1 3 1.000000\r\n", FastLine::Rewritten},
        {S, "0 -2.247535 -24.994196 58.578285 0.127825 -0.430910 0.893296 0.665491 0.924264 1 1 1.000000 \n", FastLine::Rewritten},
        {S, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75\n", FastLine::Rewritten},
        {S, "0 2 4 -8 0 1 0 0.5 0.5 2 4 0.5 9 0.5\n", FastLine::Rewritten},      // equal weights: larger bone
        {S, "0 0 0 0 0 0 1 0 0 3 4 0.25 7 0.25 9 0.5\n", FastLine::Rewritten},    // the heaviest of all links
        {S, "0 0 0 0 0 0 1 0 0 2 -1 0.5 2 0.50\n", FastLine::Rewritten},          // bones compared signed
        {S, "0 0 0 0 0 0 1 0 0 2 6 0 8 -0.000000\n", FastLine::Rewritten},        // 0 and -0 weigh the same
        {S, "0 0 0 0 0 0 1 0 0 2 6 -0.5 8 0\n", FastLine::Rewritten},
        {S, "0 0 0 0 0 0 1 0 0 1 5 1 x\n", FastLine::Rewritten},
        // Weights of other texts that read as the same single weigh the same.
        {S, "0 0 0 0 0 0 1 0 0 2 5 4194304.1 3 4194304.2\n", FastLine::Rewritten},
        {S, "0 0 0 0 0 0 1 0 0 2 5 8388607.4 3 8388607.3\n", FastLine::Rewritten},
        {S, "0 0 0 0 0 0 1 0 0 2 3 16.000002 5 16.000001\n", FastLine::Rewritten},
        {S, "0 0 0 0 0 0 1 0 0 2 3 -100.000001 5 -100.000000\n", FastLine::Rewritten},
        {S, "version 1\n", FastLine::NotVertex},
        {S, "end", FastLine::NotVertex},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expect_agrees(c.format, c.line), c.decision) << "[" << c.line << "]";
        EXPECT_EQ(expect_agrees(c.format, c.line, "end\n", "0 1 2 3 4 5 6 7 8 9 10 11 12\n"), c.decision);
    }
}

// Lines the fast path must leave alone or get right: other number forms,
// odd bytes, fields that are no fields.
TEST(FastPath, AgreesOnUnusualLines) {
    const std::string lines[] = {
        "0 1e5 0 0 0 0 0 0 0\n", "0 1.5E3 0 0 0 0 0 0 0\n", "0 +1.0 0 0 0 0 0 0 0\n", "+3 1 1 1 1 1 1 1 1\n",
        "0 .5 5. -.5 0 0 0 0 0\n", "0 1.2.3 0 0 0 0 0 0 0\n", "0 1-2 0 0 0 0 0 0\n", "0 1e 2 0 0 0 0 0 0\n",
        "0 1e- 2 0 0 0 0 0 0\n", "2.5 0 0 0 0 0 0 0 0\n", "0 0 0 0 0 0 0 0\n", "0 0 0 0 0 0 0 0 0 0\n",
        "0 0 0 0 0 0 0 0 0 -1\n", "0 0 0 0 0 0 0 0 0 +1\n", "0 0 0 0 0 0 0 0 0 -x\n",
        "0 1.2345678 0 0 0 0 0 0 0\n", "0 12345678.5 0 0 0 0 0 0 0\n", "0 8388608.0 0 0 0 0 0 0 0\n",
        "0 16777217 0 0 0 0 0 0 0\n", "2147483648 0 0 0 0 0 0 0 0\n", "4294967297 0 0 0 0 0 0 0 0\n",
        "12345678 0 0 0 0 0 0 0 0\n", "00 007.500000 0 0 0 0 0 0 0\n", "0 3.4e38 0 0 0 0 0 0 0\n", "0 1e39 0 0 0 0 0 0 0\n",
        std::string("0 1 2 3 4 5 6 7 8\0 9\n", 22), std::string("0 1 2 3\0 4 5 6 7 8\n", 20),
        std::string("0 1 2 3 4 5 6 7 8\x01 9\n", 22), "0 1 2 3 4 5 6 7 8\x01\n", "\t0\t1\t2\t3\t4\t5\t6\t7\t8\t\n",
        "0 1 2 3 4 5 6 7 8\v9\n", "0\r1\r2\r3\r4\r5\r6\r7\r8\r\n", "0 1 2 3 4 5 6 7 \x80\n",
        "0 0 0 0 0 0 1 0 0 2.0 4 0.5\n", "0 0 0 0 0 0 1 0 0 2 4 0.5 7\n", "0 0 0 0 0 0 1 0 0 2 4\n",
        "0 0 0 0 0 0 1 0 0 2 4 0.5 7 0.5 9\n", "0 0 0 0 0 0 1 0 0 0\n", "0 0 0 0 0 0 1 0 0 -1 4 0.5\n",
        "0 0 0 0 0 0 1 0 0 1 +4 0.5\n", "0 0 0 0 0 0 1 0 0 1 4 +0.5\n", "0 0 0 0 0 0 1 0 0 1 4 1e0\n",
        "0 0 0 0 0 0 1 0 0 1 4 0.5 5 1.5e0\n", "0 0 0 0 0 0 1 0 0 1 4 100.25 5 100.250000\n",
        "0 0 0 0 0 0 1 0 0 1 4 16777217 5 16777216\n", "0 0 0 0 0 0 1 0 0 2 4 0.0000001 5 0.0000002\n",
        // Point, six bytes, but not six digits after it: no six-decimal field.
        "0 1.x12345 0 0 0 0 0 0 0\n", "0 123.x12345 0 0 0 0 0 0 0\n", "0 1.12345x 0 0 0 0 0 0 0\n",
        "0 1.123-45 0 0 0 0 0 0 0\n", "0 1x123456 0 0 0 0 0 0 0\n", "0 0 0 0 0 0 1 0 0 2 4 0.5 7 0.x12345\n",
    };
    for (const std::string& line : lines) {
        expect_agrees(H, line);
        expect_agrees(S, line);
    }
}

// Whatever stands before the line in its block and after the end of the
// data: fields end where the line does, not where the bytes beyond suggest.
TEST(FastPath, AgreesWhateverLiesAroundTheLine) {
    const std::string lines[] = {"0 1 2 3 4 5 6 7 8", "0 1 2 3 4 5 6 7 8.5", "0 1 2 3 4 5 6 7 8.123456",
                                 "0 1 2 3 4 5 6 7 -8", "0 1 2 3 4 5 6 7 8 9", "0 1 2 3 4 5 6 7 8 1 2 1",
                                 "0 1 2 3 4 5 6 7 8 1 2 1.5", "0 1 2 3 4 5 6 7 8 2 3 0.5 4"};
    for (const std::string& line : lines) {
        for (std::size_t before = 0; before <= 68; before += before < 60 ? 30 : 1) {
            std::string text_before = before == 0 ? "" : std::string(before - 1, 'a') + "\n";
            for (char pad : {'7', '.', ' ', '\n', '\0', '-', 'e'}) {
                for (const std::string& end : {std::string(""), std::string("\n")}) {
                    expect_agrees(H, line + end, text_before, "", pad);
                    expect_agrees(S, line + end, text_before, "", pad);
                }
            }
        }
    }
}

// Pairs of weights a few singles apart, or reading as the same single.
TEST(FastPath, AgreesOnCloseWeights) {
    SplitMix64 rng{29};
    char line[160];
    for (int n = 0; n < 100000; ++n) {
        int e = static_cast<int>(rng.below(24));
        double base = static_cast<double>(std::uint64_t{1} << e) * (1 + static_cast<double>(rng.below(1000)) / 1000);
        int decimals = static_cast<int>(rng.below(7));
        double step = 1.0 / static_cast<double>(power_of_ten(decimals));
        double a = base + static_cast<double>(rng.below(5)) * step;
        double b = base + static_cast<double>(rng.below(5)) * step;
        std::snprintf(line, sizeof line, "0 0 0 0 0 0 1 0 0 2 %d %.*f %d %.*f\n", static_cast<int>(rng.below(9)) - 1,
                      decimals, rng.below(4) == 0 ? -a : a, static_cast<int>(rng.below(9)) - 1, decimals,
                      rng.below(4) == 0 ? -b : b);
        expect_agrees(S, line);
        if (::testing::Test::HasFailure()) return;
    }
}

// Random fields: in the forms that exporters write (tidy), or in any form.
std::string random_field(SplitMix64& rng, bool tidy) {
    char text[64];
    std::int64_t millionths = static_cast<std::int64_t>(rng.below(2000000000)) - 1000000000;
    switch (rng.below(tidy ? 6 : 14)) {
        case 0: std::snprintf(text, sizeof text, "%.6f", static_cast<double>(millionths) / 1e6); return text;
        case 1: std::snprintf(text, sizeof text, "%.6f", static_cast<double>(millionths % 16000000) / 1e6); return text;
        case 2: std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng.below(7)), static_cast<double>(millionths) / 1e5); return text;
        case 3: return rng.below(2) ? "-0.000000" : "0.000000";
        case 4: std::snprintf(text, sizeof text, "%.6f", static_cast<double>(rng.below(16)) + (rng.below(2) != 0 ? 0.999999 : 0.0)); return text;
        case 5: std::snprintf(text, sizeof text, "%.6f", static_cast<double>(millionths % 300000) / 1e6 + 16.0); return text;
        case 6: return std::to_string(static_cast<std::int64_t>(rng.below(200)) - 20);
        case 7: std::snprintf(text, sizeof text, "%.6f", static_cast<double>(rng.below(9000000)) + 0.015625); return text;
        case 8: std::snprintf(text, sizeof text, "%.3e", static_cast<double>(millionths)); return text;
        case 9: return std::to_string(rng.next() % 10000000000ull);
        case 10: return rng.below(2) ? ".5" : "5.";
        case 11: return rng.below(2) ? "+1.5" : "-.25";
        case 12: return rng.below(2) ? "x" : "1.5x";
        default: std::snprintf(text, sizeof text, "%.8f", static_cast<double>(millionths) / 1e8); return text;
    }
}

// A random line of fields: a vertex line of either flavour (with integers
// where those have them) or one of any number of fields.
std::string random_line(SplitMix64& rng, bool tidy, InputFormat format) {
    const char* gaps[] = {" ", " ", "  ", "\t", " \r", "\v", "   "};
    const char* ends[] = {"\n", "\r\n", " \n", "", " x\n", "\t\r\n"};
    std::size_t gap_kinds = tidy ? 3 : sizeof gaps / sizeof gaps[0];
    std::size_t end_kinds = tidy ? 3 : sizeof ends / sizeof ends[0];
    int fields = format == InputFormat::Hl1 ? 9 : 10 + 2 * (1 + static_cast<int>(rng.below(5)));
    if (!tidy && rng.below(4) == 0) fields = static_cast<int>(rng.below(20));
    std::string line = rng.below(3) == 0 ? "  " : "";
    for (int i = 0; i < fields; ++i) {
        if (i > 0) line += gaps[rng.below(gap_kinds)];
        bool integer = i == 0 || i == 9 || (i >= 10 && i % 2 == 0);
        if (integer && (tidy || rng.below(8) != 0)) {
            line += std::to_string(static_cast<std::int64_t>(rng.below(60)) - (tidy ? 0 : 5));
        } else {
            line += random_field(rng, tidy);
        }
    }
    return line + ends[rng.below(end_kinds)];
}

TEST(FastPath, DecidesRandomExporterLines) {
    SplitMix64 rng{19};
    for (int n = 0; n < 50000; ++n) {
        for (InputFormat format : {H, S}) {
            std::string line = random_line(rng, true, format);
            ASSERT_EQ(expect_agrees(format, line), FastLine::Rewritten) << "[" << line << "]";
        }
    }
}

TEST(FastPath, AgreesOnRandomLines) {
    SplitMix64 rng{21};
    for (int n = 0; n < 100000; ++n) {
        for (InputFormat format : {H, S}) {
            std::string line = random_line(rng, false, format);
            expect_agrees(H, line);
            expect_agrees(S, line);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// The single of a six-decimal field and its written text, worked out in
// integer arithmetic, against reading and writing: every millionth near each
// power of two from 16 to 2^23, where the spacing of the singles changes,
// and random ones in between.
TEST(FastPath, WrittenRealsAgreeWithReadingAndWriting) {
    SplitMix64 rng{23};
    auto check = [](std::int64_t a[8]) {
        std::string line = "0";
        char text[32];
        for (int i = 0; i < 8; ++i) {
            std::int64_t m = a[i] < 0 ? -a[i] : a[i];
            std::snprintf(text, sizeof text, " %s%lld.%06lld", a[i] < 0 ? "-" : "", static_cast<long long>(m / 1000000),
                          static_cast<long long>(m % 1000000));
            line += text;
        }
        line += "\n";
        ASSERT_EQ(expect_agrees(InputFormat::Hl1, line), FastLine::Rewritten) << line;
    };
    std::int64_t batch[8];
    int filled = 0;
    auto add = [&](std::int64_t millionths) {
        batch[filled++] = millionths;
        if (filled == 8) {
            check(batch);
            filled = 0;
        }
    };
    for (int e = 4; e <= 23; ++e) {
        std::int64_t power = std::int64_t{1000000} << e;
        for (std::int64_t d = -20000; d < 20000 && power + d < (std::int64_t{1000000} << 23); ++d) {
            add(power + d);
            add(-(power + d));
        }
    }
    for (int n = 0; n < 400000; ++n) {
        std::int64_t m = static_cast<std::int64_t>(rng.below(std::uint64_t{1000000} << 23));
        add(rng.below(2) ? m : -m);
    }
    if (::testing::Test::HasFailure()) return;
}

}  // namespace
}  // namespace quorvel
