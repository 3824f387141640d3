#include "line_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

std::string random_smd_line(testing::SplitMix64& rng) {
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
                line += integer ? std::to_string(rng.below(40)) : real(i >= 4);
            }
        }
    }
    const char* ends[] = {"\n", "\r\n", "\r\n", " \r\n"};
    return line + ends[rng.below(4)];
}

TEST(Pass, SameAsTheGeneralRewriteOnRandomFiles) {
    testing::SplitMix64 rng{31};
    for (int n = 0; n < 300; ++n) {
        std::string input;
        std::size_t lines = rng.below(3000);
        for (std::size_t i = 0; i < lines; ++i) input += random_smd_line(rng);
        if (rng.below(3) == 0 && !input.empty()) input.pop_back();  // a last line without its LF
        if (rng.below(10) == 0) input.insert(rng.below(input.size() + 1), "\x1a");
        std::size_t chunk = rng.below(2) ? 1 + rng.below(200) : 1 + rng.below(70000);
        for (InputFormat format : {InputFormat::Hl1, InputFormat::Source}) {
            ASSERT_EQ(convert(input, format, chunk), general_pass(input, format)) << "file " << n << " chunk " << chunk;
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
