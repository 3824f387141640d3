// find_flavour: which flavour a file is in, from its vertex lines of each
// flavour after the triangles gate, counted over the whole file: each count
// is the number of lines that the line pass rewrites from that flavour.
#include "flavour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_decimal.h"
#include "line_pass.h"
#include "flavour_names.h"
#include "memory_streams.h"

namespace quorvel {
namespace {

using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;
using testing::SplitMix64;

using testing::name_of;

struct FlavourRun {
    FlavourFound found;
    std::size_t failed_reads;  // reads the source refused
};

FlavourRun find(const std::string& input, std::size_t chunk, std::size_t fail_after = std::string::npos) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    source.fail_after = fail_after;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    FlavourFound found = find_flavour(in);
    return {found, source.failed_reads};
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

// The counts are the passes' own: the lines that -hl rewrites and those
// that -source rewrites, each counted by a whole pass.
void expect_passes_agree(const std::string& input, const FlavourFound& found) {
    EXPECT_EQ(found.hl1_lines, rewritten_by(input, InputFormat::Hl1)) << "HL1 vertex lines";
    EXPECT_EQ(found.source_lines, rewritten_by(input, InputFormat::Source)) << "Source vertex lines";
}

const std::string k8 = "0 1 2 3 4 5 6 7";
const std::string k9 = "0 1.5 -0.25 12 0 0 1 0.125 0.75";
const std::string k10 = k9 + " 0";
const std::string k11 = k10 + " 3";
const std::string k12 = k9 + " 1 3 1.000000";
const std::string k13 = k12 + " 5";
const std::string k14 = k9 + " 2 3 0.5 4 0.5";

constexpr char kWithNulText[] = "triangles\n0 1 2 3 4 5 6 7 8\0 9 10 11\n";
const std::string kWithNul(kWithNulText, sizeof kWithNulText - 1);

struct Case {
    const char* what;
    std::string input;
    Flavour flavour;
    std::uint64_t hl1_lines;
    std::uint64_t source_lines;
    std::uint64_t ten_number_lines;
};

const Case kCases[] = {
    {"empty", "", Flavour::NoTriangles, 0, 0, 0},
    {"no triangles line", "version 1\nnodes\n0 \"root\" -1\nend\n", Flavour::NoTriangles, 0, 0, 0},
    {"vertex lines but no gate", k9 + "\n" + k12 + "\n" + k10 + "\n", Flavour::NoTriangles, 0, 0, 0},
    {"t alone", "t\n" + k9 + "\n", Flavour::NoTriangles, 0, 0, 0},
    {"blank before triangles", "  triangles\n" + k9 + "\n", Flavour::NoTriangles, 0, 0, 0},
    {"capital T", "Triangles\n" + k12 + "\n", Flavour::NoTriangles, 0, 0, 0},
    {"triangles without its LF", "triangles", Flavour::Neither, 0, 0, 0},
    {"tr and end", "tr\nend\n", Flavour::Neither, 0, 0, 0},
    {"ten-number lines", "triangles\nmat\n" + k10 + "\n" + k10 + "\r\nend\n", Flavour::Neither, 0, 0, 2},
    {"ten before the gate not counted", k10 + "\ntriangles\n" + k10 + "\n", Flavour::Neither, 0, 0, 1},
    {"eight and eleven numbers", "triangles\n" + k8 + "\n" + k11 + "\n" + k11, Flavour::Neither, 0, 0, 0},
    {"0x1A ends the input", "triangles\n\x1a" + k9 + "\n", Flavour::Neither, 0, 0, 0},
    {"0x1A within the section", "triangles\n" + k9 + "\n\x1a" + k12 + "\n", Flavour::Hl1, 1, 0, 0},
    {"Hl1", "version 1\ntriangles\nmat\n" + k9 + "\n" + k9 + "\nend\n", Flavour::Hl1, 2, 0, 0},
    {"Source, one link", "version 1\ntriangles\nmat\n" + k12 + "\n", Flavour::Source, 0, 1, 0},
    {"Source, thirteen numbers", "triangles\n" + k13 + "\n", Flavour::Source, 0, 1, 0},
    {"Source, two links", "triangles\n" + k14 + "\nend\n", Flavour::Source, 0, 1, 0},
    {"Source, four links", "triangles\n" + k14 + " 5 0.1 6 0.2\nend\n", Flavour::Source, 0, 1, 0},
    {"lines before the gate never count", k9 + "\n" + k9 + "\ntriangles\n" + k12 + "\n", Flavour::Source, 0, 1, 0},
    {"Source lines, then one HL1 line: mixed", "triangles\n" + k12 + "\n" + k14 + "\n" + k9 + "\n", Flavour::Mixed, 1, 2, 0},
    {"HL1 lines, then Source lines: mixed", "triangles\n" + k9 + "\n" + k9 + "\n" + k13 + "\n", Flavour::Mixed, 2, 1, 0},
    {"ten, nine and twelve", "triangles\n" + k10 + "\n" + k9 + "\n" + k10 + "\n" + k12, Flavour::Mixed, 1, 1, 2},
    {"a second gate", "tr\n" + k10 + "\ntriangles\n" + k9 + "\nend\n", Flavour::Hl1, 1, 0, 1},
    {"CR LF", "triangles\r\nmat\r\n" + k10 + "\r\n" + k9 + "\r\nx\r\n", Flavour::Hl1, 1, 0, 1},
    {"CR LF after a blank", "triangles\r\n" + k12 + " \r\nx\r\n", Flavour::Source, 0, 1, 0},
    {"lone CRs are blanks", "triangles\n0\r1\r2\r3\r4\r5\r6\r7\r8\n", Flavour::Hl1, 1, 0, 0},
    {"last line without its LF", "triangles\n" + k10 + "\n" + k9, Flavour::Hl1, 1, 0, 1},
    {"a word after nine numbers", "triangles\n" + k9 + " word\n", Flavour::Hl1, 1, 0, 0},
    {"a real where a bone goes", "triangles\n2.5 1 2 3 0 0 1 0 0\n", Flavour::Neither, 0, 0, 1},
    {"exponents and signs", "triangles\n+0 1e0 -2E1 .5 5. +0.5 -.5 1e 1e+\n", Flavour::Hl1, 1, 0, 0},
    {"a NUL ends the numbers", kWithNul, Flavour::Hl1, 1, 0, 0},
};

TEST(Flavour, CountedOverTheWholeFileAsThePassesRewrite) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20}) {
            FlavourRun run = find(c.input, chunk);
            EXPECT_EQ(name_of(run.found.flavour), std::string(name_of(c.flavour))) << "chunk " << chunk;
            EXPECT_EQ(run.found.hl1_lines, c.hl1_lines) << "chunk " << chunk;
            EXPECT_EQ(run.found.source_lines, c.source_lines) << "chunk " << chunk;
            EXPECT_EQ(run.found.ten_number_lines, c.ten_number_lines) << "chunk " << chunk;
            EXPECT_FALSE(run.found.read_failed) << "chunk " << chunk;
        }
        expect_passes_agree(c.input, find(c.input, 1 << 20).found);
    }
}

// A read that fails anywhere, even after the last vertex line, is told:
// the counts would be short.
TEST(Flavour, ReadFailureAnywhere) {
    const std::string input = "version 1\ntriangles\n" + k10 + "\n" + k9 + "\nend\n";
    for (std::size_t fail_at : {std::size_t{0}, std::size_t{5}, input.size() - 3}) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4}}) {
            // Where a read begins, so that no read hands out bytes past it.
            std::size_t fail_after = fail_at / chunk * chunk;
            FlavourRun run = find(input, chunk, fail_after);
            EXPECT_TRUE(run.found.read_failed) << "failing after " << fail_after << ", chunk " << chunk;
            EXPECT_EQ(run.failed_reads, 1u) << "asked again after a failed read";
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
    const Case cases[] = {
        {"a long word line whose rest holds triangles", std::string(kLinePrefixSize + 5, 'w') + "triangles\n" + k9 + "\n",
         Flavour::NoTriangles, 0, 0, 0},
        {"a long line whose rest starts with tr", x_then_blanks + "tr\n" + k9 + "\n", Flavour::NoTriangles, 0, 0, 0},
        {"a long triangles line", long_tr + "\n" + k9 + "\nend\n", Flavour::Hl1, 1, 0, 0},
        {"ten numbers settled on the prefix", "triangles\n" + k10 + " word" + blanks + "\n" + k12 + "\nend\n",
         Flavour::Source, 0, 1, 1},
        {"nine numbers then blanks past the prefix: undecided",
         "triangles\n" + k9 + blanks + "9\n" + k10 + "\n" + k12 + "\nend\n", Flavour::Source, 0, 1, 1},
        {"ten numbers then blanks past the prefix: not counted", "triangles\n" + k10 + blanks + "\n" + k9 + "\r\nend\n",
         Flavour::Hl1, 1, 0, 0},
        {"the rest of a long line is no vertex line",
         "triangles\n" + std::string(kLinePrefixSize, 'w') + k9 + "\n" + k12 + "\nend\n", Flavour::Source, 0, 1, 0},
        {"kLinePrefixSize - 1 characters then CR LF are held whole", "triangles\n" + padded10 + "\r\n" + k9 + "\nend\n",
         Flavour::Hl1, 1, 0, 1},
        {"kLinePrefixSize characters are not", "triangles\n" + padded10_long + "\r\n" + k9 + "\nend\n", Flavour::Hl1,
         1, 0, 0},
        {"decided on a long line", "triangles\n" + k9 + " word" + blanks + "more\nend\n", Flavour::Hl1, 1, 0, 0},
        {"decided on a long line without LF", "triangles\n" + k14 + " x" + blanks, Flavour::Source, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
            FlavourRun run = find(c.input, chunk);
            EXPECT_EQ(name_of(run.found.flavour), std::string(name_of(c.flavour))) << "chunk " << chunk;
            EXPECT_EQ(run.found.hl1_lines, c.hl1_lines) << "chunk " << chunk;
            EXPECT_EQ(run.found.source_lines, c.source_lines) << "chunk " << chunk;
            EXPECT_EQ(run.found.ten_number_lines, c.ten_number_lines) << "chunk " << chunk;
            EXPECT_FALSE(run.found.read_failed) << "chunk " << chunk;
        }
        expect_passes_agree(c.input, find(c.input, 1 << 20).found);
    }
    // A read that fails in the rest of a long line.
    std::string input = "triangles\n" + std::string(3 * kLinePrefixSize, 'w') + "\n" + k9 + "\n";
    FlavourRun run = find(input, 4096, 2 * kLinePrefixSize);
    EXPECT_TRUE(run.found.read_failed);
    EXPECT_EQ(run.failed_reads, 1u);
}

// The count told from plain fields is the scan's own, up to the twelve that
// decide; where the line holds anything else, the general scan tells. Lines
// of random fields from a pool of plain and tricky ones.
TEST(Flavour, PlainFieldCountIsTheScansOwn) {
    const char* pool[] = {"0", "7", "-3", "+4", "12", "1.5", "-0.25", "5.", ".5", "-.5", "+0.5", "007", "-0",
                          "1e5", "1e", "2.5", "0x10", "1.2.3", "-", "+", ".", "word", "\"name\"", "1-2", "3a"};
    const char* blanks[] = {" ", "  ", "\t", " \r", "\r", " \t "};
    SplitMix64 rng{71};
    int told = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string line = rng.below(4) == 0 ? blanks[rng.below(6)] : "";
        std::size_t fields = rng.below(16);
        bool plain = rng.below(2) == 0;  // mostly numbers of the plain kind, so that most lines are told
        for (std::size_t i = 0; i < fields; ++i) {
            if (i > 0) line += blanks[rng.below(6)];
            line += pool[plain ? rng.below(7) : rng.below(sizeof pool / sizeof pool[0])];
        }
        if (rng.below(3) != 0) line += "\n";
        int fast = plain_field_count(line.data(), line.size());
        if (fast == kScanUnsettled) continue;
        ++told;
        VertexFields scanned;
        int count = scan_vertex_fields(Piece{line.data(), line.size(), false}, kVertexScanTwoLinks, scanned);
        ASSERT_EQ(fast, count < 12 ? count : 12) << "[" << line << "]";
    }
    EXPECT_GT(told, 50000);
}

}  // namespace
}  // namespace quorvel
