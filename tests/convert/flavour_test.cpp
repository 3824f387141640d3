// find_flavour: which flavour a file is in, decided by the first vertex line
// of either flavour after the triangles gate, read no further than that line,
// and in agreement with what the line pass rewrites.
#include "flavour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_decimal.h"
#include "line_pass.h"
#include "memory_streams.h"

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;
using testing::SplitMix64;

const char* name_of(Flavour flavour) {
    switch (flavour) {
        case Flavour::Hl1: return "Hl1";
        case Flavour::Source: return "Source";
        case Flavour::NoTriangles: return "NoTriangles";
        case Flavour::Neither: return "Neither";
    }
    return "?";
}

struct FlavourRun {
    FlavourFound found;
    std::size_t read;          // bytes the source handed out
    std::size_t failed_reads;  // reads the source refused
};

FlavourRun find(const std::string& input, std::size_t chunk, std::size_t fail_after = std::string::npos) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    source.fail_after = fail_after;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    FlavourFound found = find_flavour(in);
    return {found, source.offset, source.failed_reads};
}

// Lines rewritten by a whole pass over input.
std::uint64_t rewritten_by(const std::string& input, InputFormat format) {
    MemorySource source;
    source.data = input;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    PassCounts counts{0, 0, 0};
    EXPECT_EQ(convert_lines(in, out, format, counts), PassResult::Done);
    return counts.rewritten;
}

// The pass agrees with the flavour found: a file found Hl1 has a line that
// -hl rewrites, one found Source a line that -source rewrites, and the
// others have none that either rewrites. Over input cut after the deciding
// line (whole says so) the lines rewritten are that line alone.
void expect_pass_agrees(const std::string& input, Flavour flavour, bool whole) {
    std::uint64_t hl1 = rewritten_by(input, InputFormat::Hl1);
    std::uint64_t source = rewritten_by(input, InputFormat::Source);
    switch (flavour) {
        case Flavour::Hl1:
            EXPECT_GE(hl1, 1u);
            if (whole) {
                EXPECT_EQ(hl1, 1u);
                EXPECT_EQ(source, 0u);
            }
            break;
        case Flavour::Source:
            EXPECT_GE(source, 1u);
            if (whole) {
                EXPECT_EQ(source, 1u);
                EXPECT_EQ(hl1, 0u);
            }
            break;
        case Flavour::NoTriangles:
        case Flavour::Neither:
            EXPECT_EQ(hl1, 0u);
            EXPECT_EQ(source, 0u);
            break;
    }
}

const std::string k8 = "0 1 2 3 4 5 6 7";
const std::string k9 = "0 1.5 -0.25 12 0 0 1 0.125 0.75";
const std::string k10 = k9 + " 0";
const std::string k11 = k10 + " 3";
const std::string k12 = k9 + " 1 3 1.000000";
const std::string k13 = k12 + " 5";
const std::string k14 = k9 + " 2 3 0.5 4 0.5";

struct Case {
    const char* what;
    std::string head;  // the input up to the end of the line that decides, or all of it
    std::string tail;  // input after the deciding line, which must not be read
    Flavour flavour;
    std::uint64_t ten_number_lines;
};

const Case kCases[] = {
    {"empty", "", "", Flavour::NoTriangles, 0},
    {"no triangles line", "version 1\nnodes\n0 \"root\" -1\nend\n", "", Flavour::NoTriangles, 0},
    {"vertex lines but no gate", k9 + "\n" + k12 + "\n" + k10 + "\n", "", Flavour::NoTriangles, 0},
    {"t alone", "t\n" + k9 + "\n", "", Flavour::NoTriangles, 0},
    {"blank before triangles", "  triangles\n" + k9 + "\n", "", Flavour::NoTriangles, 0},
    {"capital T", "Triangles\n" + k12 + "\n", "", Flavour::NoTriangles, 0},
    {"triangles without its LF", "triangles", "", Flavour::Neither, 0},
    {"tr and end", "tr\nend\n", "", Flavour::Neither, 0},
    {"ten-number lines", "triangles\nmat\n" + k10 + "\n" + k10 + "\r\nend\n", "", Flavour::Neither, 2},
    {"ten before the gate not counted", k10 + "\ntriangles\n" + k10 + "\n", "", Flavour::Neither, 1},
    {"eight and eleven numbers", "triangles\n" + k8 + "\n" + k11 + "\n" + k11, "", Flavour::Neither, 0},
    {"0x1A ends the input", "triangles\n\x1a", k9 + "\n", Flavour::Neither, 0},
    {"Hl1", "version 1\ntriangles\nmat\n" + k9 + "\n", k12 + "\n", Flavour::Hl1, 0},
    {"Source, one link", "version 1\ntriangles\nmat\n" + k12 + "\n", k9 + "\n", Flavour::Source, 0},
    {"Source, thirteen numbers", "triangles\n" + k13 + "\n", k9 + "\n", Flavour::Source, 0},
    {"Source, two links", "triangles\n" + k14 + "\n", "end\n", Flavour::Source, 0},
    {"Source, four links", "triangles\n" + k14 + " 5 0.1 6 0.2\n", "end\n", Flavour::Source, 0},
    {"lines before the gate never decide", k9 + "\n" + k9 + "\ntriangles\n" + k12 + "\n", k9 + "\n", Flavour::Source,
     0},
    {"gate then Hl1", k12 + "\ntriangles\n" + k9 + "\n", k12 + "\n", Flavour::Hl1, 0},
    {"ten then nine", "triangles\n" + k10 + "\n" + k10 + "\n" + k9 + "\n", k10 + "\n", Flavour::Hl1, 2},
    {"ten then twelve", "triangles\n" + k10 + "\n" + k12 + "\n", k10 + "\n", Flavour::Source, 1},
    {"eleven then nine", "triangles\n" + k11 + "\n" + k9 + "\n", "end\n", Flavour::Hl1, 0},
    {"a second gate", "tr\n" + k10 + "\ntriangles\n" + k9 + "\n", "end\n", Flavour::Hl1, 1},
    {"CR LF", "triangles\r\nmat\r\n" + k10 + "\r\n" + k9 + "\r\n", "x\r\n", Flavour::Hl1, 1},
    {"CR LF after a blank", "triangles\r\n" + k12 + " \r\n", "x\r\n", Flavour::Source, 0},
    {"lone CRs are blanks", "triangles\n0\r1\r2\r3\r4\r5\r6\r7\r8\n", "x\n", Flavour::Hl1, 0},
    {"deciding line without its LF", "triangles\n" + k10 + "\n" + k9, "", Flavour::Hl1, 1},
};

TEST(Flavour, DecidedByTheFirstVertexLineAfterTheGate) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string input = c.head + c.tail;
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20}) {
            FlavourRun run = find(input, chunk);
            EXPECT_EQ(name_of(run.found.flavour), std::string(name_of(c.flavour))) << "chunk " << chunk;
            EXPECT_EQ(run.found.ten_number_lines, c.ten_number_lines) << "chunk " << chunk;
            EXPECT_FALSE(run.found.read_failed) << "chunk " << chunk;
        }
        expect_pass_agrees(c.head, c.flavour, true);
        expect_pass_agrees(input, c.flavour, false);
    }
}

// The source refuses every read from the end of the deciding line on: the
// answer must come without asking it, and with reads of one byte it has
// handed out the deciding line whole and nothing after it. One byte less
// and the answer cannot come.
TEST(Flavour, ReadsUpToTheDecidingLineAndNoFurther) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (!c.tail.empty()) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
                FlavourRun run = find(c.head + c.tail, chunk, c.head.size());
                EXPECT_FALSE(run.found.read_failed) << "chunk " << chunk;
                EXPECT_EQ(run.failed_reads, 0u) << "chunk " << chunk;
                EXPECT_EQ(name_of(run.found.flavour), std::string(name_of(c.flavour))) << "chunk " << chunk;
                EXPECT_EQ(run.found.ten_number_lines, c.ten_number_lines) << "chunk " << chunk;
                if (chunk == 1) {
                    EXPECT_EQ(run.read, c.head.size());
                }
            }
        }
        if (!c.head.empty()) {
            FlavourRun run = find(c.head + c.tail, 1, c.head.size() - 1);
            EXPECT_TRUE(run.found.read_failed);
            EXPECT_EQ(run.failed_reads, 1u) << "asked again after a failed read";
        }
    }
}

TEST(Flavour, ReadFailureBeforeTheDecidingLine) {
    const std::string input = "version 1\ntriangles\n" + k10 + "\n" + k9 + "\n";
    for (std::size_t fail_at : {std::size_t{0}, std::size_t{5}, input.size() - 3}) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4}}) {
            // Where a read begins, so that no read hands out bytes past it.
            std::size_t fail_after = fail_at / chunk * chunk;
            FlavourRun run = find(input, chunk, fail_after);
            EXPECT_TRUE(run.found.read_failed) << "failing after " << fail_after << ", chunk " << chunk;
            EXPECT_EQ(run.failed_reads, 1u);
        }
    }
    // An empty input whose first read fails: not known to be empty.
    EXPECT_TRUE(find("", 1, 0).found.read_failed);
}

// Lines longer than the held prefix are taken as the pass takes them: decided
// on the prefix when the scan settles there, and their rest is no line of its
// own.
TEST(Flavour, LinesLongerThanTheHeldPrefix) {
    const std::string blanks(2 * kLinePrefixSize, ' ');
    const std::string padded10 = k10 + std::string(kLinePrefixSize - 1 - k10.size(), ' ');
    const std::string padded10_long = k10 + std::string(kLinePrefixSize - k10.size(), ' ');
    std::string x_then_blanks(kLinePrefixSize, ' ');  // a whole held prefix
    x_then_blanks[0] = 'x';
    std::string long_tr(kLinePrefixSize + 2, 'x');
    long_tr[0] = 't';
    long_tr[1] = 'r';
    struct LongCase {
        const char* what;
        std::string head;
        std::string tail;
        Flavour flavour;
        std::uint64_t ten_number_lines;
    } cases[] = {
        {"a long word line whose rest holds triangles",
         std::string(kLinePrefixSize + 5, 'w') + "triangles\n" + k9 + "\n", "", Flavour::NoTriangles, 0},
        {"a long line whose rest starts with tr", x_then_blanks + "tr\n" + k9 + "\n", "",
         Flavour::NoTriangles, 0},
        {"a long triangles line", long_tr + "\n" + k9 + "\n", "end\n", Flavour::Hl1, 0},
        {"ten numbers settled on the prefix",
         "triangles\n" + k10 + " word" + blanks + "\n" + k12 + "\n", "end\n", Flavour::Source, 1},
        {"nine numbers then blanks past the prefix: undecided",
         "triangles\n" + k9 + blanks + "9\n" + k10 + "\n" + k12 + "\n", "end\n", Flavour::Source, 1},
        {"ten numbers then blanks past the prefix: not counted",
         "triangles\n" + k10 + blanks + "\n" + k9 + "\r\n", "end\n", Flavour::Hl1, 0},
        {"the rest of a long line is no vertex line",
         "triangles\n" + std::string(kLinePrefixSize, 'w') + k9 + "\n" + k12 + "\n", "end\n", Flavour::Source, 0},
        {"kLinePrefixSize - 1 characters then CR LF are held whole",
         "triangles\n" + padded10 + "\r\n" + k9 + "\n", "end\n", Flavour::Hl1, 1},
        {"kLinePrefixSize characters are not", "triangles\n" + padded10_long + "\r\n" + k9 + "\n", "end\n",
         Flavour::Hl1, 0},
        {"decided on a long line", "triangles\n" + k9 + " word" + blanks + "more\n", "end\n", Flavour::Hl1, 0},
        {"decided on a long line without LF", "triangles\n" + k14 + " x" + blanks, "", Flavour::Source, 0},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string input = c.head + c.tail;
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
            std::size_t fail_after = c.tail.empty() ? std::string::npos : c.head.size();
            FlavourRun run = find(input, chunk, fail_after);
            EXPECT_EQ(name_of(run.found.flavour), std::string(name_of(c.flavour))) << "chunk " << chunk;
            EXPECT_EQ(run.found.ten_number_lines, c.ten_number_lines) << "chunk " << chunk;
            EXPECT_FALSE(run.found.read_failed) << "chunk " << chunk;
            EXPECT_EQ(run.failed_reads, 0u) << "chunk " << chunk;
        }
        expect_pass_agrees(c.head, c.flavour, true);
    }
    // A read that fails in the rest of a long line, before the deciding one.
    std::string input = "triangles\n" + std::string(3 * kLinePrefixSize, 'w') + "\n" + k9 + "\n";
    FlavourRun run = find(input, 4096, 2 * kLinePrefixSize);
    EXPECT_TRUE(run.found.read_failed);
    EXPECT_EQ(run.failed_reads, 1u);
}

// Random files of known lines: the flavour, the ten-number lines and how far
// it reads follow from which lines come where, and the pass agrees.
TEST(Flavour, RandomFilesOfKnownLines) {
    struct Known {
        std::string text;
        int numbers;  // as a vertex line: 0 when it is none
    };
    const Known pool[] = {
        {"triangles", 0}, {"tr", 0},      {"end", 0},      {"mat.bmp", 0},       {"version 1", 0},
        {"  " + k9, 9},   {k8, 8},        {k9, 9},         {k9 + " word", 9},    {k10, 10},
        {k10 + " x", 10}, {k11, 11},      {k12, 12},       {k13, 13},            {k14, 14},
        {"", 0},          {"0 \"root\" -1", 0}, {"trees", 0}, {"time 0", 0},
    };
    const std::size_t pool_size = sizeof pool / sizeof pool[0];
    const char* ends[] = {"\n", "\r\n", " \n", "\t\r\n"};
    SplitMix64 rng{37};
    for (int n = 0; n < 5000; ++n) {
        std::string input;
        bool in_triangles = false;
        Flavour flavour = Flavour::NoTriangles;
        std::uint64_t tens = 0;
        std::size_t decided_at = std::string::npos;  // the end of the deciding line
        std::size_t lines = rng.below(12);
        for (std::size_t i = 0; i < lines; ++i) {
            const Known& known = pool[rng.below(pool_size)];
            input += known.text;
            bool last = i + 1 == lines;
            if (!last || rng.below(3) != 0) input += ends[rng.below(4)];
            if (decided_at != std::string::npos) continue;
            if (known.text.compare(0, 2, "tr") == 0) {
                in_triangles = true;
                flavour = Flavour::Neither;
            }
            if (!in_triangles) continue;
            if (known.numbers == 9 || known.numbers >= 12) {
                flavour = known.numbers == 9 ? Flavour::Hl1 : Flavour::Source;
                decided_at = input.size();
            }
            if (known.numbers == 10) ++tens;
        }
        std::size_t chunk = rng.below(2) ? 1 + rng.below(5) : std::size_t{1} << 20;
        bool ended = decided_at != std::string::npos && decided_at < input.size();
        FlavourRun run = find(input, chunk, ended ? decided_at : std::string::npos);
        SCOPED_TRACE("[" + input + "], chunk " + std::to_string(chunk));
        ASSERT_EQ(name_of(run.found.flavour), std::string(name_of(flavour)));
        ASSERT_EQ(run.found.ten_number_lines, tens);
        ASSERT_FALSE(run.found.read_failed);
        if (chunk == 1 && ended) {
            ASSERT_EQ(run.read, decided_at);
        }
        expect_pass_agrees(input, flavour, false);
        if (decided_at != std::string::npos) expect_pass_agrees(input.substr(0, decided_at), flavour, true);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace quorvel
