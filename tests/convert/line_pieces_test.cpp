// The pass in pieces: where the input may be cut, where the triangles section
// opens, and the pieces' outputs joined and counts added up against the whole
// pass, at every cut of small inputs, at cuts of random sizes, and over the
// real files of the folder that QUORVEL_CORPUS names.
#include "line_pieces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exact_decimal.h"
#include "piece_pass.h"

namespace quorvel {
namespace {

using testing::Converted;
using testing::find_cuts;
using testing::line_ends;
using testing::pass_at_cuts;
using testing::whole_pass;

const std::string kHl1Vertex = "  3 1.5 -0.25 12 0 0 1 0.125 0.75";
const std::string kSourceVertex = "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75";

const char* name_of(InputFormat format) { return format == InputFormat::Hl1 ? "-hl" : "-source"; }

// The pieces give the whole pass's bytes and counts.
::testing::AssertionResult same_as_whole(const std::string& input, InputFormat format,
                                         const std::vector<std::size_t>& cuts) {
    Converted whole = whole_pass(input, format);
    Converted pieces = pass_at_cuts(input, format, cuts);
    std::string where = name_of(format);
    where += ", cuts at";
    for (std::size_t cut : cuts) {
        where += ' ';
        where += std::to_string(cut);
    }
    if (whole.result != PassResult::Done || pieces.result != PassResult::Done) {
        return ::testing::AssertionFailure() << where << ": a pass failed";
    }
    if (pieces.written != whole.written) {
        std::size_t at = 0;
        while (at < pieces.written.size() && at < whole.written.size() && pieces.written[at] == whole.written[at]) ++at;
        return ::testing::AssertionFailure() << where << ": " << pieces.written.size() << " bytes against "
                                             << whole.written.size() << ", first difference at " << at;
    }
    if (pieces.counts.rewritten != whole.counts.rewritten || pieces.counts.blended != whole.counts.blended ||
        pieces.counts.max_dropped != whole.counts.max_dropped) {
        return ::testing::AssertionFailure() << where << ": counts " << pieces.counts.rewritten << "/"
                                             << pieces.counts.blended << "/" << pieces.counts.max_dropped
                                             << " against " << whole.counts.rewritten << "/" << whole.counts.blended
                                             << "/" << whole.counts.max_dropped;
    }
    return ::testing::AssertionSuccess();
}

TEST(FindCut, JustPastTheFirstLineEndWithinReach) {
    const std::string far(kCutSearch, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t from;
        CutFound found;
        std::size_t at;
    } cases[] = {
        {"an LF right before the place", "ab\ncd\n", 3, CutFound::Cut, 3},
        {"an LF at the place", "ab\ncd\n", 2, CutFound::Cut, 3},
        {"the next LF", "ab\ncd\nef\n", 4, CutFound::Cut, 6},
        {"a CR LF stays whole", "ab\r\ncd\n", 3, CutFound::Cut, 4},
        {"a lone CR is no line end", "ab\rcd\nef", 2, CutFound::Cut, 6},
        {"the last line without an LF", "ab\ncd", 4, CutFound::None, 5},
        {"a 0x1A before the LF", "ab\x1a" "cd\n", 1, CutFound::EndMark, 2},
        {"a 0x1A right at the place", "ab\n\x1a\n", 4, CutFound::EndMark, 3},
        {"a 0x1A after the LF", "ab\ncd\x1a", 1, CutFound::Cut, 3},
        {"an LF at the edge of reach", far.substr(1) + "\nab", 1, CutFound::Cut, kCutSearch},
        {"an LF beyond reach", far + "\nab", 1, CutFound::None, kCutSearch},
        {"a 0x1A beyond reach", far + "\x1a\n", 1, CutFound::None, kCutSearch},
    };
    for (const Case& c : cases) {
        CutSearch s = find_cut(c.bytes.data(), c.bytes.size(), c.from);
        EXPECT_EQ(s.found, c.found) << c.what;
        EXPECT_EQ(s.at, c.at) << c.what;
    }
    EXPECT_EQ(last_cut("ab\ncd\nef", 8), 6u);
    EXPECT_EQ(last_cut("ab\ncd\n", 6), 6u);
    EXPECT_EQ(last_cut("abcdef", 6), 0u);
    EXPECT_EQ(last_cut("\nabc", 4), 1u);
}

TEST(FindTriangles, FirstLineBeginningWithTr) {
    struct Case {
        std::string bytes;
        bool found, end_mark;
        std::size_t at;
    } cases[] = {
        {"triangles\n", true, false, 0},
        {"version 1\nnodes\ntr\nend\n", true, false, 16},
        {"version 1\n  triangles\nTriangles\n", false, false, 32},
        {"a triangles\nx\n", false, false, 14},
        {"end\nt", false, false, 5},                       // one letter at the end opens nothing
        {"end\nt\x1a" "r\n", false, true, 5},             // the input ends between the two letters
        {"end\n\x1a" "triangles\n", false, true, 4},      // a gate after the end is none
        {"end\ntr\x1a", true, false, 4},
        {std::string("t\0r\ntr\n", 7), true, false, 4},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        TrianglesFound f = find_triangles(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(f.found, c.found) << c.bytes;
        EXPECT_EQ(f.end_mark, c.end_mark) << c.bytes;
        EXPECT_EQ(f.at, c.at) << c.bytes;
    }
}

// Small inputs around every rule of the cut, each cut at every line end, at
// every pair of line ends, and at the cuts find_cut gives for pieces of sizes
// from one byte up (1, 2, 3, 5, 8 and on).
TEST(Pieces, EveryCutOfSmallInputs) {
    const std::string source_links = "0 1 1 1 1 1 1 1 1 3 1 0.25 2 0.5 3 0.25";
    const std::string inputs[] = {
        "",
        "\n",
        "version 1\nnodes\nend\n",
        "triangles\n" + kHl1Vertex + "\n" + kHl1Vertex + "\r\n" + kHl1Vertex,
        kHl1Vertex + "\ntriangles\nmat\n" + kHl1Vertex + "\nend\n",
        "a\nb\ntr\n" + kHl1Vertex + "\ntr\n" + kHl1Vertex + "\n",
        "triangles\n" + kSourceVertex + "\r\n" + source_links + "\n" + kSourceVertex,
        "triangles\r\n" + kSourceVertex + "\r\r\n" + kHl1Vertex + "\rx\n\r\n\r",
        "t\nr\ntr",
        "triangles\n" + kHl1Vertex + "\n" + kHl1Vertex + "\x1a" + "\n" + kHl1Vertex + "\ntr\n",
        "nodes\n\x1a" "triangles\n" + kHl1Vertex + "\n",
        "triangles\n" + kHl1Vertex + "\n\x1a",
        "triangles\n" + std::string("ab\0cd", 5) + "\n" + kHl1Vertex + std::string(" \0 x", 4) + "\n",
    };
    for (const std::string& input : inputs) {
        for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
            std::vector<std::size_t> ends = line_ends(input);
            EXPECT_TRUE(same_as_whole(input, format, {}));
            for (std::size_t i = 0; i < ends.size(); ++i) {
                EXPECT_TRUE(same_as_whole(input, format, {ends[i]}));
                for (std::size_t j = i + 1; j < ends.size(); ++j) {
                    EXPECT_TRUE(same_as_whole(input, format, {ends[i], ends[j]}));
                }
            }
            for (std::size_t size = 1, next = 2; size <= input.size(); next += size, size = next - size) {
                EXPECT_TRUE(same_as_whole(input, format, find_cuts(input, std::vector<std::size_t>(input.size(), size))));
            }
        }
    }
}

// Lines longer than the held prefix, whole in their pieces, at every cut.
TEST(Pieces, LongLinesAtEveryCut) {
    const std::string blanks(kLinePrefixSize + 100, ' ');
    const std::string lines[] = {
        "version 1",
        kHl1Vertex + blanks,                   // before the gate: copied
        "tr" + std::string(2 * kLinePrefixSize, 'x'),  // a long gate line
        kHl1Vertex + " word" + blanks + "9",   // settled in its prefix: rewritten
        kHl1Vertex + blanks + "9",             // undecided: copied
        kSourceVertex + blanks + "\r",         // a CR at its very end
        std::string(kLinePrefixSize, 'w'),     // exactly the prefix, then a bare LF
        std::string(kLinePrefixSize - 1, 'w') + "\r",
        kHl1Vertex,
    };
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    input += std::string(kLinePrefixSize + 3, 'z');  // a last line without an LF
    for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
        std::vector<std::size_t> ends = line_ends(input);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            EXPECT_TRUE(same_as_whole(input, format, {ends[i]}));
            if (i + 2 < ends.size()) {
                EXPECT_TRUE(same_as_whole(input, format, {ends[i], ends[i + 2]}));
            }
        }
        EXPECT_TRUE(same_as_whole(input, format, ends));
        // Wished places inside every long line: find_cut passes them over.
        for (std::size_t size : {std::size_t{1000}, kLinePrefixSize, kCutSearch + 1}) {
            EXPECT_TRUE(same_as_whole(input, format, find_cuts(input, std::vector<std::size_t>(100, size))));
        }
    }
}

// Files of random lines of every kind, in pieces of random sizes.
TEST(Pieces, RandomFilesInRandomPieces) {
    testing::SplitMix64 rng{77};
    const std::string kinds[] = {
        kHl1Vertex, kSourceVertex, "0 1 1 1 1 1 1 1 1 2 5 0.5 6 0.5", "mat", "triangles", "tr", "end", "", "t",
        "0 1e39 -2.5 3 4 5 6 7 8", std::string("1 2\0 3", 6), "  9 8 7 6 5 4 3 2 1 1 4 0.75 2 0.125 3 0.125",
    };
    const char* ends[] = {"\n", "\r\n", "\r\r\n", " \n"};
    for (int n = 0; n < 120; ++n) {
        std::string input;
        std::size_t lines = rng.below(400);
        for (std::size_t i = 0; i < lines; ++i) input += kinds[rng.below(std::size(kinds))] + ends[rng.below(4)];
        if (rng.below(3) == 0 && !input.empty()) input.pop_back();
        if (rng.below(8) == 0) input.insert(rng.below(input.size() + 1), 1, '\x1a');
        std::vector<std::size_t> sizes;
        for (int i = 0; i < 30; ++i) sizes.push_back(1 + rng.below(rng.below(2) ? 40 : 4000));
        for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
            SCOPED_TRACE("file " + std::to_string(n));
            EXPECT_TRUE(same_as_whole(input, format, find_cuts(input, sizes)));
        }
    }
}

// A 0x1A ends the input in the piece that holds it: that piece says so, and
// the pieces after it are no part of the file.
TEST(Pieces, EndMarkEndsThePieceThatHoldsIt) {
    const std::string input = "triangles\n" + kHl1Vertex + "\nab\x1a" "cd\n" + kHl1Vertex + "\n";
    InputStream stream = make_piece_stream();
    testing::MemorySink sink;
    OutputStream out = make_output_stream(testing::sink_of(sink));
    PieceResult first = convert_piece(stream, input.data(), 10, false, InputFormat::Hl1, out);
    EXPECT_EQ(first.result, PassResult::Done);
    EXPECT_FALSE(first.end_mark);
    PieceResult second = convert_piece(stream, input.data() + 10, input.size() - 10, true, InputFormat::Hl1, out);
    EXPECT_EQ(second.result, PassResult::Done);
    EXPECT_TRUE(second.end_mark);
    flush_output(out);
    EXPECT_EQ(sink.data, "triangles\r\n"
                         " 0 1.500000 -0.250000 12.000000 0.000000 0.000000 1.000000 0.125000 0.750000 1 3 1.000000 \r\n"
                         "ab");
}

// A piece whose sink fails stops there and says so.
TEST(Pieces, FailedWriteEndsThePiece) {
    std::string input;
    while (input.size() < 4 * kWriteBlockSize) input += kHl1Vertex + "\n";
    InputStream stream = make_piece_stream();
    testing::MemorySink sink;
    sink.capacity = kWriteBlockSize;
    OutputStream out = make_output_stream(testing::sink_of(sink));
    PieceResult r = convert_piece(stream, input.data(), input.size(), true, InputFormat::Hl1, out);
    EXPECT_EQ(r.result, PassResult::WriteFailed);
    EXPECT_EQ(sink.refused_writes, 1u);
}

// The real files of a folder given from outside, cut at pieces of many sizes
// and at each line end around the line that opens the triangles, both ways.
TEST(Pieces, RealFiles) {
    const char* folder = std::getenv("QUORVEL_CORPUS");
    if (folder == nullptr || *folder == '\0' || !std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "QUORVEL_CORPUS names no folder of .smd files";
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".smd") continue;
        ++files;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
            for (std::size_t size : {std::size_t{1000}, std::size_t{4096}, std::size_t{65536}, std::size_t{262144}}) {
                std::vector<std::size_t> sizes(input.size() / size + 1, size);
                EXPECT_TRUE(same_as_whole(input, format, find_cuts(input, sizes)));
            }
            // Cuts at the line ends around the line that opens the triangles.
            std::vector<std::size_t> ends = line_ends(input);
            std::size_t gate = find_triangles(input.data(), input.size()).at;
            std::size_t around = 0;
            while (around < ends.size() && ends[around] <= gate) ++around;
            for (std::size_t i = around >= 3 ? around - 3 : 0; i < ends.size() && i < around + 3; ++i) {
                EXPECT_TRUE(same_as_whole(input, format, {ends[i]}));
            }
        }
    }
    EXPECT_GT(files, 0u) << "no .smd file in " << folder;
}

}  // namespace
}  // namespace quorvel
