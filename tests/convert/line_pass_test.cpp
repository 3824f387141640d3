#include "line_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "exact_decimal.h"
#include "general_pass.h"
#include "memory_streams.h"

namespace quorvel {
namespace {

using testing::general_pass;
using testing::MemorySink;
using testing::MemorySource;
using testing::sink_of;
using testing::source_of;

struct PassOutcome {
    PassResult result;
    std::string written;
};

PassOutcome run_pass(const std::string& input, InputFormat format = InputFormat::Hl1, std::size_t chunk = 1 << 20) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    PassResult result = convert_lines(in, out, format);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    return {result, sink.data};
}

std::string convert(const std::string& input, InputFormat format = InputFormat::Hl1, std::size_t chunk = 1 << 20) {
    PassOutcome o = run_pass(input, format, chunk);
    EXPECT_EQ(o.result, PassResult::Done);
    return o.written;
}

struct CountedOutcome {
    PassResult result;
    std::string written;
    PassCounts counts;
};

// The pass that counts, on counts as the caller left them.
CountedOutcome run_counted(const std::string& input, InputFormat format, std::size_t chunk = 1 << 20,
                           PassCounts counts = PassCounts{0, 0, 0}) {
    MemorySource source;
    source.data = input;
    source.chunk = chunk;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    PassResult result = convert_lines(in, out, format, counts);
    if (result == PassResult::Done && !flush_output(out)) result = PassResult::WriteFailed;
    return {result, sink.data, counts};
}

const std::string kHl1Vertex = "  3 1.5 -0.25 12 0 0 1 0.125 0.75";
const std::string kSourceOut =
    " 0 1.500000 -0.250000 12.000000 0.000000 0.000000 1.000000 0.125000 0.750000 1 3 1.000000 \r\n";

TEST(LineEnds, ReadAndWrittenByTheTextRules) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\r\nc", "a\r\nb\r\nc"},
        {"a\rb\n", "a\rb\r\n"},        // a lone CR is a character
        {"a\r", "a\r"},                 // also as the last byte
        {"a\r\r\nb", "a\r\r\nb"},       // CR CR LF stays CR CR LF
        {"abc\x1a" "def\n", "abc"},     // 0x1A ends the input
        {"\x1a" "abc\n", ""},
        {"ab\r\x1a" "c", "ab\r"},
        {std::string("ab\0cd\nef\n", 9), std::string("ab\0cd\r\nef\r\n", 11)},  // NUL kept
    };
    for (const Case& c : cases) {
        // Every chunk size puts the CR LF pairs on every side of a read boundary.
        for (std::size_t chunk : {1, 2, 3, 7, 1 << 20}) {
            EXPECT_EQ(convert(c.in, InputFormat::Hl1, chunk), c.out) << "chunk " << chunk;
        }
    }
}

TEST(LineEnds, CrLfAcrossBlockBoundaries) {
    // Pairs that straddle the stream's own read blocks, not only the source's.
    std::string line(kReadBlockSize - 1, 'x');
    std::string in = line + "\r\n" + line + "\r\r\n";
    EXPECT_EQ(convert(in), in);
    std::string lf_only = line + "\n" + line + "\n";
    EXPECT_EQ(convert(lf_only), line + "\r\n" + line + "\r\n");
}

TEST(Gate, OpensAtFirstLineBeginningWithTr) {
    struct Case {
        std::string in;
        bool rewritten;
    } cases[] = {
        {kHl1Vertex + "\n", false},
        {"triangles\n" + kHl1Vertex + "\n", true},
        {"tr\n" + kHl1Vertex + "\n", true},
        {"trees\n" + kHl1Vertex + "\n", true},
        {"  triangles\n" + kHl1Vertex + "\n", false},
        {"Triangles\n" + kHl1Vertex + "\n", false},
        {"t\n" + kHl1Vertex + "\n", false},
        {std::string("t\0r\n", 4) + kHl1Vertex + "\n", false},
        {"triangles\nend\nnodes\n" + kHl1Vertex + "\n", true},  // never closes
    };
    for (const Case& c : cases) {
        std::string out = convert(c.in);
        EXPECT_EQ(out.find(kSourceOut) != std::string::npos, c.rewritten) << c.in;
    }
    // Vertex lines before the gate are copied unchanged.
    EXPECT_EQ(convert(kHl1Vertex + "\ntriangles\n" + kHl1Vertex),
              kHl1Vertex + "\r\ntriangles\r\n" + kSourceOut);
    EXPECT_EQ(convert("t"), "t");
}

TEST(WholeLines, LongVertexLineIsOneLine) {
    // Far beyond the 255 characters of a classic line buffer.
    std::string spaced = "  3" + std::string(300, ' ') + "1.5 -0.25 12 0 0 1 0.125 0.75";
    EXPECT_EQ(convert("triangles\n" + spaced + "\nnext\n"), "triangles\r\n" + kSourceOut + "next\r\n");
    // A 300-character word line is copied whole, and a "tr" inside it arms nothing.
    std::string word(255, 'a');
    std::string in = word + "triangles\n" + kHl1Vertex + "\n";
    EXPECT_EQ(convert(in), word + "triangles\r\n" + kHl1Vertex + "\r\n");
}

TEST(WholeLines, PieceOfALongLineIsNotRewritten) {
    // Nine numbers followed by more numbers far out: the line has too many
    // fields, whatever its first 255 characters hold.
    std::string line = kHl1Vertex + std::string(400, ' ') + " 7 8 9";
    EXPECT_EQ(convert("triangles\n" + line + "\n"), "triangles\r\n" + line + "\r\n");
}

TEST(WholeLines, BeyondTheHeldPrefix) {
    std::string tail(3 * kLinePrefixSize, ' ');
    std::string sign_at_prefix_end = kHl1Vertex + std::string(kLinePrefixSize - 1 - kHl1Vertex.size(), ' ') + "-";
    struct Case {
        std::string line;
        std::string out;
    } cases[] = {
        // Settled inside the prefix at the word: rewritten, rest dropped.
        {kHl1Vertex + " word" + tail + "more\n", kSourceOut},
        // Blanks run to the end of the prefix: undecided, copied whole.
        {kHl1Vertex + tail + "9\n", kHl1Vertex + tail + "9\r\n"},
        // The prefix ends in the sign of a tenth field: undecided, copied.
        {sign_at_prefix_end + "5\n", sign_at_prefix_end + "5\r\n"},
        {kHl1Vertex + tail + "\n", kHl1Vertex + tail + "\r\n"},
        // A long word line, with and without a final line end.
        {std::string(2 * kLinePrefixSize + 5, 'w') + "\n", std::string(2 * kLinePrefixSize + 5, 'w') + "\r\n"},
        {std::string(kLinePrefixSize, 'w'), std::string(kLinePrefixSize, 'w')},
        {std::string(kLinePrefixSize - 1, 'w') + "\n", std::string(kLinePrefixSize - 1, 'w') + "\r\n"},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{4093}, std::size_t{1} << 20}) {
            std::string out = convert("triangles\n" + c.line + "next\n", InputFormat::Hl1, chunk);
            std::string expected = "triangles\r\n" + c.out + "next\r\n";
            EXPECT_EQ(out.size(), expected.size());
            EXPECT_TRUE(out == expected) << "line of " << c.line.size();
        }
    }
}

// A field may begin in the last bytes of the held prefix and go on past it:
// a sign there, or before a real field a point or a sign and a point, leaves
// the line undecided, so it is copied whole rather than rewritten on the
// fields before it. A point cannot begin the integer that would be the tenth
// field of an HL1 line: that line is settled at nine fields and rewritten.
TEST(WholeLines, FieldStartingAtPrefixEndIsUndecided) {
    struct Case {
        InputFormat format;
        std::string fields;  // a whole vertex line of the format
        std::string start;   // the last bytes of the prefix, before "9"
        bool rewritten;
    } cases[] = {
        {InputFormat::Hl1, kHl1Vertex, "-", false},
        {InputFormat::Hl1, kHl1Vertex, "+", false},
        {InputFormat::Hl1, kHl1Vertex, ".", true},
        {InputFormat::Source, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7", "-", false},
        {InputFormat::Source, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7", "+", false},
        {InputFormat::Source, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7", ".", false},
        {InputFormat::Source, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7", "-.", false},
        {InputFormat::Source, "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7", "+.", false},
    };
    for (const Case& c : cases) {
        std::string head = c.fields + std::string(kLinePrefixSize - c.start.size() - c.fields.size(), ' ') + c.start;
        std::string out = convert("triangles\n" + head + "9\n", c.format);
        EXPECT_EQ(out == "triangles\r\n" + head + "9\r\n", !c.rewritten) << c.fields << " then " << c.start;
    }
}

// A source that records where each of its reads ended.
struct RecordingSource {
    MemorySource memory;
    std::vector<std::size_t> read_ends;
};

long long record_read(void* context, char* buffer, std::size_t capacity) {
    auto& s = *static_cast<RecordingSource*>(context);
    long long n = testing::memory_read(&s.memory, buffer, capacity);
    if (n > 0) s.read_ends.push_back(s.memory.offset);
    return n;
}

// The rest of a long line streams through block by block, and a CR that ends
// one block belongs to the LF that begins the next. The stream reads
// kReadBlockSize bytes at a time when the source has them: the first two
// reads hold the prefix and the kReadBlockSize bytes after it, so the byte at
// 2 * kReadBlockSize - 1, the last of the second read, is where each case puts
// a CR. Sources that hand out 4096 bytes a read end a read there too; reads
// of 1000 bytes put the boundaries elsewhere.
TEST(WholeLines, LongLineWithCrLfEnds) {
    const std::size_t cr_at = 2 * kReadBlockSize - 1;
    std::string body(cr_at, 'z');
    std::string shorter(cr_at - 1, 'z');
    struct Case {
        std::string in, out;
    } cases[] = {
        {body + "\r\nok\r\n", body + "\r\nok\r\n"},     // the CR LF of the line
        {shorter + "\r\r\nok", shorter + "\r\r\nok"},    // CR CR LF stays CR CR LF
        {body + "\rok\n", body + "\rok\r\n"},              // a lone CR stays
        {body + "\r", body + "\r"},                        // also as the last byte
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.in[cr_at], '\r');
        for (std::size_t chunk : {std::size_t{4096}, std::size_t{1} << 20, std::size_t{1000}}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk) + ", ending " + std::to_string(c.in.size() - cr_at));
            RecordingSource source;
            source.memory.data = c.in;
            source.memory.chunk = chunk;
            MemorySink sink;
            InputStream in = make_input_stream(ByteSource{&source, record_read}, kLinePrefixSize);
            OutputStream out = make_output_stream(sink_of(sink));
            ASSERT_EQ(convert_lines(in, out, InputFormat::Hl1), PassResult::Done);
            ASSERT_TRUE(flush_output(out));
            EXPECT_TRUE(sink.data == c.out) << "wrote " << sink.data.size() << " bytes, expected " << c.out.size();
            if (chunk != 1000) {
                EXPECT_NE(std::find(source.read_ends.begin(), source.read_ends.end(), cr_at + 1), source.read_ends.end())
                    << "no read ends right after the CR";
            }
        }
    }
    // A bare LF that begins the third read gets its CR.
    std::string longer(cr_at + 1, 'z');
    EXPECT_EQ(convert(longer + "\nok\n"), longer + "\r\nok\r\n");
}

// The end of the input settles the last line: a sign, a point or a sign and
// a point at its very end begin no field, so the line is decided on the
// fields before them. Only the held prefix of a longer line leaves a field
// there undecided.
TEST(LastLine, EndingInTheStartOfANumberIsSettled) {
    const std::string source_fields = "0 1.5 -0.25 12 0 0 1 0.125 0.75 1 3 1.0 5";
    const std::string hl1_out = " 3 1.500000 -0.250000 12.000000 0.000000 0.000000 1.000000 0.125000 0.750000\r\n";
    struct Case {
        InputFormat format;
        std::string line;
        std::string out;
    } cases[] = {
        {InputFormat::Hl1, kHl1Vertex + " -", kSourceOut},
        {InputFormat::Hl1, kHl1Vertex + " +", kSourceOut},
        {InputFormat::Source, source_fields + " .", hl1_out},
        {InputFormat::Source, source_fields + " -.", hl1_out},
        {InputFormat::Source, source_fields + " +.", hl1_out},
        {InputFormat::Source, source_fields + " -", hl1_out},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            EXPECT_EQ(convert("triangles\n" + c.line, c.format, chunk), "triangles\r\n" + c.out)
                << "[" << c.line << "], chunk " << chunk;
        }
    }
}

TEST(WholeLines, HeldPrefixLimitCountsCharactersNotTheLineEnd) {
    // A vertex line padded with blanks to length characters: it is whole, and
    // rewritten, while its characters fit in the held prefix, whichever way
    // it ends; from kLinePrefixSize characters on the blanks run to the end
    // of the prefix and the line is copied.
    for (std::size_t length : {kLinePrefixSize - 2, kLinePrefixSize - 1, kLinePrefixSize, kLinePrefixSize + 1}) {
        std::string line = kHl1Vertex + std::string(length - kHl1Vertex.size(), ' ');
        bool whole = length < kLinePrefixSize;
        for (std::string end : {"\n", "\r\n", ""}) {
            std::string expected = "triangles\r\n" + (whole ? kSourceOut : line + (end.empty() ? "" : "\r\n"));
            for (std::size_t chunk : {std::size_t{4093}, kLinePrefixSize - 1, kLinePrefixSize, kLinePrefixSize + 1,
                                      std::size_t{1} << 20}) {
                std::string out = convert("triangles\n" + line + end, InputFormat::Hl1, chunk);
                EXPECT_TRUE(out == expected) << "length " << length << ", end " << end.size() << ", chunk " << chunk;
            }
        }
    }
}

TEST(Nul, LineWithNulIsCopiedWholeAndScannedUpToIt) {
    std::string nul_line = std::string("ab\0cd", 5) + "\n";
    EXPECT_EQ(convert("triangles\n" + nul_line + "next\n"),
              "triangles\r\n" + std::string("ab\0cd", 5) + "\r\nnext\r\n");
    std::string vertex_then_nul = kHl1Vertex + std::string(" \0 x", 4) + "\n";
    EXPECT_EQ(convert("triangles\n" + vertex_then_nul), "triangles\r\n" + kSourceOut);
    std::string all_nul(50, '\0');
    EXPECT_EQ(convert(all_nul), all_nul);
}

TEST(Pass, SourceFileConvertedWithAllLinks) {
    std::string in =
        "version 1\r\ntriangles\r\nmat\r\n"
        "0 1 2 3 0 0 1 0.5 0.5 3 1 0.000000 2 0.000000 5 1.000000\r\n"
        "0 1 2 3 0 0 1 0.5 0.5 1 4 1.000000\r\n"
        "0 1 2 3 0 0 1 0.5 0.5 0\r\nend\r\n";
    EXPECT_EQ(convert(in, InputFormat::Source),
              "version 1\r\ntriangles\r\nmat\r\n"
              " 5 1.000000 2.000000 3.000000 0.000000 0.000000 1.000000 0.500000 0.500000\r\n"
              " 4 1.000000 2.000000 3.000000 0.000000 0.000000 1.000000 0.500000 0.500000\r\n"
              "0 1 2 3 0 0 1 0.5 0.5 0\r\nend\r\n");
}

const std::string kGeometry = "0 1.5 -0.25 12 0 0 1 0.125 0.75";

// Vertex lines are counted once each, in both directions and on every path:
// the fast one, the general one where the fast one cannot decide, and a line
// longer than the held prefix. Lines before the gate and lines of the other
// flavour are not; lines of HL1 input drop no weight. Counting changes no
// byte of the output.
TEST(Counts, RewrittenLinesInEachDirection) {
    const std::string blanks(2 * kLinePrefixSize, ' ');
    const std::string lines[] = {
        "version 1", "nodes", "0 \"root\" -1", "end",
        kGeometry, kGeometry + " 2 3 0.5 4 0.5",  // before the gate
        "triangles", "mat",
        kGeometry, kGeometry + "\r", kGeometry,  // HL1 on the fast path
        "+3 1 1 1 1 1 1 1 1",                   // HL1 left to the general path
        kGeometry + " word" + blanks,           // HL1 longer than the held prefix
        kGeometry + " 1 3 1.000000",            // Source, one link
        kGeometry + " 2 3 0.5 4 0.5",           // Source, drops 0.5
        "0 1 1 1 1 1 1 1 1 2 +3 0.25 4 0.75",   // Source on the general path, drops 0.25
        kGeometry + " 3 3 0.125 4 0.75 5 0.625 x" + blanks,  // Source, long, drops 0.75
        "end",
    };
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    struct Case {
        InputFormat format;
        std::uint64_t rewritten, blended;
        double max_dropped;
    } cases[] = {
        {InputFormat::Hl1, 5, 0, 0},
        {InputFormat::Source, 4, 3, double{0.125f} + double{0.625f}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{4093}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.format == InputFormat::Hl1 ? "-hl" : "-source") + ", chunk " +
                         std::to_string(chunk));
            CountedOutcome o = run_counted(input, c.format, chunk);
            ASSERT_EQ(o.result, PassResult::Done);
            EXPECT_EQ(o.counts.rewritten, c.rewritten);
            EXPECT_EQ(o.counts.blended, c.blended);
            EXPECT_EQ(o.counts.max_dropped, c.max_dropped);
            EXPECT_TRUE(o.written == convert(input, c.format, chunk)) << "counting changed the output";
        }
    }
}

// The weight that one Source vertex loses: the positive weights of its links
// on bones other than the one kept, which is the bone of the heaviest link
// (the larger bone on equal weights), every link counted, weights as read.
// Through the pass (fast path where it decides) and the general rewrite.
TEST(Counts, WeightDroppedFromOneSourceVertex) {
    struct Case {
        const char* what;
        std::string links;  // the fields after the eight reals
        bool blended;
        double dropped;
    } cases[] = {
        {"one link of weight 1", "1 5 1.000000", false, 0},
        {"one link of weight 0.5", "1 5 0.5", false, 0},
        {"two links", "2 5 0.6 7 0.4", true, double{0.4f}},
        {"the second heavier", "2 5 0.4 7 0.6", true, double{0.4f}},
        {"equal weights keep the larger bone", "3 5 0.5 7 0.5 5 0.25", true, double{0.5f} + double{0.25f}},
        {"equal weights, larger bone first", "3 7 0.5 5 0.5 5 0.25", true, double{0.5f} + double{0.25f}},
        {"one bone twice", "2 3 0.5 3 0.5", false, 0},
        {"one bone twice, wrapped", "2 5 0.6 4294967301 0.4", false, 0},
        {"the heaviest link, not the heaviest bone", "3 3 0.3 3 0.3 4 0.4", true, double{0.3f} + double{0.3f}},
        {"zero on another bone", "2 5 1 7 0", false, 0},
        {"negative zero on another bone", "2 5 1 7 -0.000000", false, 0},
        {"zero on both: the larger bone kept", "2 5 0 7 0", false, 0},
        {"negative on another bone", "2 5 1 7 -0.25", false, 0},
        {"all negative", "2 5 -0.5 7 -0.25", false, 0},
        {"weights over 1", "2 5 2.0 7 1.5", true, double{1.5f}},
        {"weights under 1 in all", "3 1 0.2 2 0.2 3 0.2", true, double{0.2f} + double{0.2f}},
        {"summed in link order", "4 1 0.1 2 0.2 3 0.3 4 0.4", true, double{0.1f} + double{0.2f} + double{0.3f}},
        {"the heaviest among the later links", "4 1 0.3 2 -1 3 0.7 1 0.05", true, double{0.3f} + double{0.05f}},
        {"one pair and a lone bone", "2 5 1.0 7", false, 0},
        {"a lone bone after two pairs", "2 5 0.6 7 0.4 9", true, double{0.4f}},
        {"a word ends the links", "2 5 0.6 7 0.4 x 9 0.9", true, double{0.4f}},
        {"the link count not consulted", "1 5 0.6 7 0.4", true, double{0.4f}},
        {"negative bones", "2 -1 0.6 -2 0.4", true, double{0.4f}},
        {"other number forms", "2 5 6e-1 7 +4e-1", true, double{0.4f}},
        {"seven decimals", "2 5 0.6000000 7 0.4000000", true, double{0.4f}},
        {"a weight that reads as infinity kept", "2 5 1e39 7 0.5", true, double{0.5f}},
        {"a weight that reads as infinity dropped", "2 5 1e39 7 1e39", true, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = kGeometry + " " + c.links + "\n";
        std::string input = "triangles\n" + line;
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
            CountedOutcome o = run_counted(input, InputFormat::Source, chunk);
            ASSERT_EQ(o.result, PassResult::Done);
            EXPECT_EQ(o.counts.rewritten, 1u) << "chunk " << chunk;
            EXPECT_EQ(o.counts.blended, c.blended ? 1u : 0u) << "chunk " << chunk;
            EXPECT_EQ(o.counts.max_dropped, c.dropped) << "chunk " << chunk;
            EXPECT_TRUE(o.written == convert(input, InputFormat::Source, chunk)) << "counting changed the output";
        }
        MemorySink sink;
        OutputStream out = make_output_stream(sink_of(sink));
        DroppedWeight dropped{0, false};
        EXPECT_TRUE(convert_source_vertex_weighed(Piece{line.data(), line.size(), false}, true, out, dropped));
        EXPECT_EQ(dropped.any, c.blended);
        EXPECT_EQ(dropped.total, c.dropped);
        // Nothing weighed where nothing is written.
        DroppedWeight outside{0, false};
        EXPECT_FALSE(convert_source_vertex_weighed(Piece{line.data(), line.size(), false}, false, out, outside));
        EXPECT_FALSE(outside.any);
        EXPECT_EQ(outside.total, 0);
    }
}

// Over a file: blended vertices counted one each, the most weight dropped
// from any one of them (not added up over vertices), nothing from lines
// before the gate or lines not rewritten.
TEST(Counts, BlendedVerticesAndTheMostDroppedOverAFile) {
    const std::string input = "nodes\n" + kGeometry + " 2 1 0.1 2 0.9\ntriangles\nmat\n" + kGeometry +
                              " 2 1 0.25 2 0.75\n" + kGeometry + " 1 1 1\n" + kGeometry + " 2 1 0.375 2 0.625\n" +
                              kGeometry + " 2 1 0.5 1 0.5\n" + kGeometry + " 2 1 0.75 2 0.25\r\n" + kGeometry +
                              " 0 1 0.45 2 0.45\n" + kGeometry + " 0\nend\n";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        CountedOutcome o = run_counted(input, InputFormat::Source, chunk);
        ASSERT_EQ(o.result, PassResult::Done);
        EXPECT_EQ(o.counts.rewritten, 6u) << "chunk " << chunk;
        EXPECT_EQ(o.counts.blended, 4u) << "chunk " << chunk;
        EXPECT_EQ(o.counts.max_dropped, double{0.45f}) << "chunk " << chunk;
    }
}

// Each call sets the counts to zero first, whatever they held, and whether
// or not the pass ends well.
TEST(Counts, SetToZeroAtTheStartOfEachCall) {
    const std::string blended = "triangles\n" + kGeometry + " 2 1 0.5 2 0.25\n";
    PassCounts counts{0, 0, 0};
    CountedOutcome o = run_counted("version 1\nend\n", InputFormat::Source, 1 << 20, PassCounts{7, 5, 2.5});
    EXPECT_EQ(o.counts.rewritten, 0u);
    EXPECT_EQ(o.counts.blended, 0u);
    EXPECT_EQ(o.counts.max_dropped, 0);
    o = run_counted(blended, InputFormat::Source, 1 << 20, o.counts);
    EXPECT_EQ(o.counts.rewritten, 1u);
    EXPECT_EQ(o.counts.blended, 1u);
    EXPECT_EQ(o.counts.max_dropped, 0.25);
    counts = o.counts;
    o = run_counted("triangles\n" + kGeometry + "\n", InputFormat::Hl1, 1 << 20, counts);
    EXPECT_EQ(o.counts.rewritten, 1u);
    EXPECT_EQ(o.counts.blended, 0u);
    EXPECT_EQ(o.counts.max_dropped, 0);
    o = run_counted("triangles\n" + kGeometry + " 2 1 0.125 2 0.875\n", InputFormat::Source, 1 << 20,
                    PassCounts{1, 1, 0.75});
    EXPECT_EQ(o.counts.blended, 1u);
    EXPECT_EQ(o.counts.max_dropped, 0.125);
    // A pass whose first read fails.
    MemorySource source;
    source.data = blended;
    source.fail_after = 0;
    MemorySink sink;
    InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(sink_of(sink));
    counts = PassCounts{3, 2, 1.0};
    EXPECT_EQ(convert_lines(in, out, InputFormat::Source, counts), PassResult::ReadFailed);
    EXPECT_EQ(counts.rewritten, 0u);
    EXPECT_EQ(counts.blended, 0u);
    EXPECT_EQ(counts.max_dropped, 0);
}

// link_bones: how many bone numbers the links draw from; few give links that
// share a bone.
std::string random_smd_line(testing::SplitMix64& rng, std::uint64_t link_bones = 40) {
    char text[48];
    auto real = [&](bool small) {
        std::int64_t m = static_cast<std::int64_t>(rng.below(small ? 2000000 : 200000000)) - (small ? 1000000 : 100000000);
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng.below(8) == 0 ? rng.below(8) : 6),
                      static_cast<double>(m) / 1e6);
        return std::string(text);
    };
    std::string line;
    switch (rng.below(10)) {
        case 0: line = rng.below(2) ? "body.bmp" : "end"; break;
        case 1: line = rng.below(3) == 0 ? "triangles" : "time 0"; break;
        case 2: line = std::string("0 1 2 3 4 5 6 7 8\0 9", 21); break;
        case 3: line = rng.below(2) ? "0 1e5 0 0 0 0 0 0 0" : "0 1 2 3 4 5 6 7 8 9"; break;
        default: {
            int fields = rng.below(2) ? 9 : 10 + 2 * static_cast<int>(rng.below(4));
            line = rng.below(2) ? "  " : "";
            for (int i = 0; i < fields; ++i) {
                if (i > 0) line += rng.below(5) == 0 ? "  " : " ";
                bool integer = i == 0 || i == 9 || (i >= 10 && i % 2 == 0);
                line += integer ? std::to_string(rng.below(i >= 10 ? link_bones : 40)) : real(i >= 4);
            }
        }
    }
    const char* ends[] = {"\n", "\r\n", "\r\n", " \r\n"};
    return line + ends[rng.below(4)];
}

// The fast path and the general one give the same bytes and the same
// counts; the pass that counts writes what the one that does not writes.
TEST(Pass, SameAsTheGeneralRewriteOnRandomFiles) {
    testing::SplitMix64 rng{31};
    for (int n = 0; n < 300; ++n) {
        std::string input;
        std::size_t lines = rng.below(3000);
        // Every other file has links on three bones only, so that links often share one.
        std::uint64_t link_bones = n % 2 == 0 ? 40 : 3;
        for (std::size_t i = 0; i < lines; ++i) input += random_smd_line(rng, link_bones);
        if (rng.below(3) == 0 && !input.empty()) input.pop_back();  // a last line without its LF
        if (rng.below(10) == 0) input.insert(rng.below(input.size() + 1), "\x1a");
        std::size_t chunk = rng.below(2) ? 1 + rng.below(200) : 1 + rng.below(70000);
        for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
            SCOPED_TRACE("file " + std::to_string(n) + " chunk " + std::to_string(chunk) +
                         (format == InputFormat::Hl1 ? " -hl" : " -source"));
            PassCounts expected;
            std::string reference = general_pass(input, format, &expected);
            ASSERT_EQ(convert(input, format, chunk), reference);
            CountedOutcome counted = run_counted(input, format, chunk, PassCounts{9, 9, 9.0});
            ASSERT_EQ(counted.result, PassResult::Done);
            ASSERT_EQ(counted.written, reference);
            ASSERT_EQ(counted.counts.rewritten, expected.rewritten);
            ASSERT_EQ(counted.counts.blended, expected.blended);
            ASSERT_EQ(counted.counts.max_dropped, expected.max_dropped);
            if (format == InputFormat::Hl1) {
                ASSERT_EQ(expected.blended, 0u);
            }
        }
    }
}

// Reads ask for whole blocks and the output goes out in large blocks,
// however short the lines: no system call per line.
struct CountingSink {
    std::vector<std::size_t> writes;
};

bool count_write(void* context, const char*, std::size_t size) {
    static_cast<CountingSink*>(context)->writes.push_back(size);
    return true;
}

struct CountingSource {
    MemorySource memory;
    std::vector<std::size_t> asked;
};

long long count_read(void* context, char* buffer, std::size_t capacity) {
    auto& s = *static_cast<CountingSource*>(context);
    s.asked.push_back(capacity);
    return testing::memory_read(&s.memory, buffer, capacity);
}

TEST(Pass, ReadsAndWritesInLargeBlocks) {
    CountingSource source;
    source.memory.data = "triangles\n";
    for (int i = 0; i < 50000; ++i) source.memory.data += "0 1.5 -0.25 12 0 0 1 0.125 0.75\nm\n1e5 0 0 0 0 0 0 0 0\n";
    CountingSink sink;
    InputStream in = make_input_stream(ByteSource{&source, count_read}, kLinePrefixSize);
    OutputStream out = make_output_stream(ByteSink{&sink, count_write});
    ASSERT_EQ(convert_lines(in, out, InputFormat::Hl1), PassResult::Done);
    ASSERT_TRUE(flush_output(out));
    for (std::size_t capacity : source.asked) EXPECT_EQ(capacity, kReadBlockSize);
    ASSERT_GT(sink.writes.size(), 10u);
    for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i) EXPECT_GE(sink.writes[i], kWriteBlockSize - kMaxVertexLine);
}

TEST(Failures, ReadErrorStopsThePass) {
    // One long line, where the error comes while the pass looks for the end
    // of the line or while it streams the rest through; and vertex lines in
    // the triangles section, where it comes between whole lines. The source
    // fails every read from its fault on: the pass must ask it once and stop.
    std::string vertices = "triangles\n";
    while (vertices.size() < 200000) vertices += kHl1Vertex + "\n";
    for (const std::string& input : {std::string(200000, 'a'), vertices}) {
        for (std::size_t fail_after : {0, 10, 100000}) {
            SCOPED_TRACE("input of " + std::string(1, input[0]) + ", failing after " + std::to_string(fail_after));
            MemorySource source;
            source.data = input;
            source.chunk = 4096;
            source.fail_after = fail_after;
            MemorySink sink;
            InputStream in = make_input_stream(source_of(source), kLinePrefixSize);
            OutputStream out = make_output_stream(sink_of(sink));
            EXPECT_EQ(convert_lines(in, out, InputFormat::Hl1), PassResult::ReadFailed);
            EXPECT_EQ(source.failed_reads, 1u);
        }
    }
}

TEST(Failures, WriteErrorStopsThePass) {
    std::string in;
    for (int i = 0; i < 20000; ++i) in += "line of text\n";
    const std::size_t out_size = in.size() + 20000;  // every LF goes out as CR LF
    ASSERT_NE(out_size % kWriteBlockSize, 0u);
    struct Case {
        std::size_t capacity;
        bool in_pass;  // the refused write is one of the pass's, not the final flush
    } cases[] = {
        {0, true},
        {1000, true},
        {out_size / 2, true},
        {out_size - 1, false},  // every full block fits, the rest does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        MemorySource source;
        source.data = in;
        MemorySink sink;
        sink.capacity = c.capacity;
        InputStream in_stream = make_input_stream(source_of(source), kLinePrefixSize);
        OutputStream out = make_output_stream(sink_of(sink));
        EXPECT_EQ(convert_lines(in_stream, out, InputFormat::Hl1), c.in_pass ? PassResult::WriteFailed : PassResult::Done);
        EXPECT_FALSE(flush_output(out));
        // Stopped at the refusal: the sink is not asked again, and the rest
        // of the input is left unread.
        EXPECT_EQ(sink.refused_writes, 1u);
        if (c.in_pass) {
            EXPECT_LT(source.offset, in.size());
        }
        EXPECT_LE(sink.data.size(), c.capacity);
    }
}

}  // namespace
}  // namespace quorvel
