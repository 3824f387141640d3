// The whole run in-process over a fake platform: faults that a real system
// makes hard to produce on demand (a read error in a chosen block, a failing
// close, short writes) must each end in the right message and status.
#include <gtest/gtest.h>

#include <string>

#include "../convert/memory_streams.h"
#include "fake_platform.h"
#include "line_pass.h"
#include "parallel_pass.h"
#include "run.h"
#include "text_stream.h"

namespace quorvel {
namespace {

const std::string kHl1Line = "  3 1.5 -0.25 12 0 0 1 0.125 0.75\n";
const std::string kSourceLine =
    " 0 1.500000 -0.250000 12.000000 0.000000 0.000000 1.000000 0.125000 0.750000 1 3 1.000000 \r\n";
const std::string kGateLine = "triangles\n";
const std::string kGateLineOut = "triangles\r\n";
const std::string kReadError = "ERROR: Could not read input file.\r\n\r\n";
const std::string kWriteError = "ERROR: Could not write output file.\r\n\r\n";

// About 1.3 MB of HL1 input, 21 blocks of 64 KiB.
std::string big_input() {
    std::string s = kGateLine;
    for (int i = 0; i < 40000; ++i) s += kHl1Line;
    return s;
}

std::string expected_output() {
    std::string s = kGateLineOut;
    for (int i = 0; i < 40000; ++i) s += kSourceLine;
    return s;
}

// The size of the converted text of the whole lines of big_input's first
// bytes_read bytes.
std::size_t converted_size(std::size_t bytes_read) {
    if (bytes_read < kGateLine.size()) return 0;
    std::size_t lines = (bytes_read - kGateLine.size()) / kHl1Line.size();
    return kGateLineOut.size() + lines * kSourceLine.size();
}

// A fresh platform holding in.smd; the caller then sets the faults and calls go().
void prepare(const std::string& input) {
    fake::platform() = fake::Platform{};
    fake::platform().files["in.smd"].data = input;
}

int go(const char* switch_text = "-hl") {
    char arg0[] = "quorvel", arg2[] = "in.smd", arg3[] = "out.smd";
    std::string arg1 = switch_text;
    char* argv[] = {arg0, arg1.data(), arg2, arg3, nullptr};
    return run_tool(4, argv);
}

std::string stdout_after_banner() {
    const std::string& out = fake::platform().stdout_text;
    std::size_t rule = out.find("----\r\n\r\n");
    return rule == std::string::npos ? out : out.substr(rule + 8);
}

// The run ended at once with message, both files closed. The fake's guards
// against a looping run must not have been what ended it.
void expect_failure(const std::string& message) {
    EXPECT_FALSE(fake::platform().kept_reading_at_end) << "kept reading at the end of the input";
    EXPECT_FALSE(fake::platform().kept_writing_without_progress) << "kept retrying writes that made no progress";
    EXPECT_EQ(stdout_after_banner(), message);
    EXPECT_EQ(fake::platform().stdin_reads, 0u);
    EXPECT_EQ(fake::platform().open_handles, 0);
    ASSERT_EQ(fake::platform().closed.size(), 2u);
    EXPECT_EQ(fake::platform().closed[0], "in.smd");
    EXPECT_EQ(fake::platform().closed[1], "out.smd");
}

// The reads and the writes of a run over input without faults, so that a
// fault can be put on the last of them whatever the block sizes are.
struct Calls {
    std::size_t reads;
    std::size_t writes;
};

Calls calls_without_faults(const std::string& input) {
    prepare(input);
    EXPECT_EQ(go(), 0);
    return {fake::platform().read_calls, fake::platform().write_calls};
}

// After a read error of big_input the run stops where it is: the output file
// holds the blocks written out before the error, which are the converted
// text of the lines read before it less what the output still held (under
// one block), and nothing is written after the error, not even that rest.
void expect_output_up_to_read_error() {
    const fake::Platform& p = fake::platform();
    EXPECT_EQ(p.write_calls, p.writes_at_failed_read) << "wrote after the read error";
    const std::string& written = p.files.at("out.smd").data;
    std::size_t converted = converted_size(p.bytes_read);
    EXPECT_LE(written.size(), converted);
    EXPECT_GT(written.size() + kWriteBlockSize, converted) << "more than the last block was lost";
    EXPECT_TRUE(expected_output().compare(0, written.size(), written) == 0)
        << "the output is no beginning of the converted text";
}

TEST(Faults, ReadErrorInFirstMiddleAndLastBlock) {
    const std::string input = big_input();
    Calls clean = calls_without_faults(input);
    ASSERT_GT(clean.reads, 9u);
    // The last read is the one that reports the end; the one before it
    // reads the last block.
    for (std::size_t call : {std::size_t{0}, std::size_t{7}, clean.reads - 2, clean.reads - 1}) {
        SCOPED_TRACE("read call " + std::to_string(call));
        prepare(input);
        fake::platform().fail_read_call = call;
        EXPECT_EQ(go(), 1);
        expect_failure(kReadError);
        expect_output_up_to_read_error();
        if (call == 0) {
            EXPECT_EQ(fake::platform().files["out.smd"].data, "");
        }
    }
}

// The writes of a run with a read error at read_call alone.
std::size_t writes_with_read_error(const std::string& input, std::size_t read_call) {
    prepare(input);
    fake::platform().fail_read_call = read_call;
    EXPECT_EQ(go(), 1);
    return fake::platform().write_calls;
}

// The reads of a run with a write error at write_call alone.
std::size_t reads_with_write_error(const std::string& input, std::size_t write_call) {
    prepare(input);
    fake::platform().fail_write_call = write_call;
    EXPECT_EQ(go(), 1);
    return fake::platform().read_calls;
}

// Two faults in one run: the first decides the message, and the run stops at
// it, so that the second is never met. The second is put on the very call
// the run would make next, found by a run with the first fault alone, on a
// read far past the first fault, or on the close of the output.
TEST(Faults, FirstOfTwoFaultsDecidesTheMessage) {
    const std::string input = big_input();
    Calls clean = calls_without_faults(input);
    const std::size_t middle_read = 7;
    const std::size_t last_read = clean.reads - 1;
    const std::size_t middle_write = 3;
    const std::size_t final_flush = clean.writes - 1;
    // A read error at the end leaves exactly the final flush unwritten.
    EXPECT_EQ(writes_with_read_error(input, last_read), final_flush);
    struct Case {
        const char* name;
        std::size_t fail_read_call;
        std::size_t fail_write_call;
        bool fail_output_close;
        const std::string& message;
    } cases[] = {
        {"read error, then a write error", middle_read, writes_with_read_error(input, middle_read), false, kReadError},
        {"read error at the end, then a failing final flush", last_read, final_flush, false, kReadError},
        {"read error, then a failing close", middle_read, fake::kNever, true, kReadError},
        {"read error at the end, then a failing flush and close", last_read, final_flush, true, kReadError},
        {"write error, then a read error", reads_with_write_error(input, middle_write), middle_write, false, kWriteError},
        {"write error, then a read error in the last block", clean.reads - 2, middle_write, false, kWriteError},
        {"write error, then a failing close", fake::kNever, middle_write, true, kWriteError},
        {"failing final flush, then a failing close", fake::kNever, final_flush, true, kWriteError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(input);
        fake::platform().fail_read_call = c.fail_read_call;
        fake::platform().fail_write_call = c.fail_write_call;
        fake::platform().fail_output_close = c.fail_output_close;
        EXPECT_EQ(go(), 1);
        expect_failure(c.message);
        if (&c.message == &kReadError) {
            expect_output_up_to_read_error();
        } else {
            EXPECT_EQ(fake::platform().write_calls, c.fail_write_call + 1);
            EXPECT_EQ(fake::platform().writes_at_failed_read, fake::kNever) << "read on after the write error";
        }
    }
}

TEST(Faults, WriteErrorOnFirstMiddleAndFinalFlush) {
    const std::string input = big_input();
    Calls clean = calls_without_faults(input);
    ASSERT_GT(clean.writes, 9u);
    // The last write is the flush after the pass.
    for (std::size_t call : {std::size_t{0}, std::size_t{7}, clean.writes - 1}) {
        SCOPED_TRACE("write call " + std::to_string(call));
        prepare(input);
        fake::platform().fail_write_call = call;
        EXPECT_EQ(go(), 1);
        expect_failure(kWriteError);
        EXPECT_EQ(fake::platform().write_calls, call + 1);
    }
}

TEST(Faults, FailingCloseOfTheOutput) {
    prepare(big_input());
    fake::platform().fail_output_close = true;
    EXPECT_EQ(go(), 1);
    expect_failure(kWriteError);
}

TEST(Faults, ShortWritesStillWriteEverything) {
    const std::string expected = expected_output();
    for (std::size_t limit : {1000, 65535, 7}) {
        SCOPED_TRACE("writes of at most " + std::to_string(limit) + " bytes");
        prepare(big_input());
        fake::platform().write_limit = limit;
        fake::platform().stdout_write_limit = limit;
        EXPECT_EQ(go(), 0);
        EXPECT_EQ(fake::platform().stdout_text.rfind("\r\n\r\nQuorvel 0.1b - ", 0), 0u) << "the banner is cut";
        // Compared as a whole: the difference of two files this size, as a
        // failure message, would take minutes and gigabytes to work out.
        const std::string& written = fake::platform().files["out.smd"].data;
        EXPECT_TRUE(written == expected) << "wrote " << written.size() << " of " << expected.size() << " bytes";
        EXPECT_EQ(stdout_after_banner(), "Done...\r\n\r\nPress any key to continue...\r\n\r\n");
        EXPECT_EQ(fake::platform().stdin_reads, 1u);
    }
}

TEST(Faults, WriteThatMakesNoProgressIsAnError) {
    // From a chosen call on every write returns 0: on the first block, in
    // the middle of a block going out in short writes, and on the flush
    // after the pass. A run that retried would loop; the fake ends such a
    // loop with an error and records it, which expect_failure rejects.
    const std::string input = big_input();
    Calls clean = calls_without_faults(input);
    struct Case {
        std::size_t stall_from;
        std::size_t write_limit;
    } cases[] = {
        {0, fake::kNever},
        {5, 1000},
        {clean.writes - 1, fake::kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("writes stall from call " + std::to_string(c.stall_from));
        prepare(input);
        fake::platform().stall_writes_from = c.stall_from;
        fake::platform().write_limit = c.write_limit;
        EXPECT_EQ(go(), 1);
        expect_failure(kWriteError);
        EXPECT_EQ(fake::platform().write_calls, c.stall_from + 1);
    }
    // Standard output that takes nothing, from its first write or after a
    // few short ones: nothing can be reported there, so the run goes on and
    // ends as it would, having tried each text once. On a terminal the two
    // texts of the banner and the completion message are written one by one,
    // elsewhere all together at the end.
    for (bool terminal : {false, true}) {
        for (std::size_t stall_from : {0, 3}) {
            SCOPED_TRACE(std::string(terminal ? "terminal" : "file") + ", standard output stalls from call " +
                         std::to_string(stall_from));
            prepare(input);
            fake::platform().terminal = terminal;
            fake::platform().stdout_write_limit = 5;
            fake::platform().stall_stdout_from = stall_from;
            EXPECT_EQ(go(), 0);
            EXPECT_FALSE(fake::platform().kept_writing_without_progress) << "kept retrying standard output";
            std::size_t texts = terminal ? 3 : 1;
            EXPECT_EQ(fake::platform().stdout_write_calls, stall_from + texts);
            EXPECT_EQ(fake::platform().stdout_text.size(), 5 * stall_from);
            EXPECT_EQ(fake::platform().stdin_reads, 1u);
            EXPECT_TRUE(fake::platform().files["out.smd"].data == expected_output());
        }
    }
}

TEST(Run, SmallReadsGiveTheSameFile) {
    for (std::size_t chunk : {1, 3, 4096}) {
        prepare("tr\r\n" + std::string("  3 1.5 -0.25 12 0 0 1 0.125 0.75\r\n"));
        fake::platform().read_chunk = chunk;
        EXPECT_EQ(go(), 0);
        EXPECT_EQ(fake::platform().files["out.smd"].data, "tr\r\n" + kSourceLine);
    }
}

TEST(Run, TerminalGetsEachMessageAtOnce) {
    prepare("");
    fake::platform().terminal = true;
    EXPECT_EQ(go(), 0);
    EXPECT_EQ(stdout_after_banner(), "Done...\r\n\r\nPress any key to continue...\r\n\r\n");
}

// ---------------------------------------------------------------------------
// The pass on several workers: the platform reports more than one hardware
// thread, and the run converts in pieces on real threads.

// What the single pass gives for input, worked out by the library.
std::string single_pass_output(const std::string& input, InputFormat format) {
    testing::MemorySource source;
    source.data = input;
    testing::MemorySink sink;
    InputStream in = make_input_stream(testing::source_of(source), kLinePrefixSize);
    OutputStream out = make_output_stream(testing::sink_of(sink));
    EXPECT_EQ(convert_lines(in, out, format), PassResult::Done);
    EXPECT_TRUE(flush_output(out));
    return sink.data;
}

std::string repeated(const std::string& s, std::size_t bytes) {
    std::string r;
    while (r.size() < bytes) r += s;
    return r;
}

const std::string kSourceVertexLine = "0 1.5 -0.25 12 0 0 1 0.125 0.75 2 4 0.25 7 0.75\r\n";

struct Whole {
    const char* name;
    const char* switch_text;
    std::string input;
    bool pieces;  // the input is cut into pieces, on threads
};

std::vector<Whole> whole_files() {
    const std::string vertices = repeated(kHl1Line, 3 * kPieceSize);
    return {
        {"HL1 file of many pieces", "-hl", big_input(), true},
        {"Source file with CR LF", "-source", "version 1\r\ntriangles\r\n" + repeated(kSourceVertexLine, 2 * kPieceSize), true},
        {"gate in a later piece", "-hl", "nodes\n" + repeated("0 1 2 3 4 5 6 7 8\n", kPieceSize + 1000) + "tr\n" + vertices, true},
        {"no gate at all", "-hl", repeated("0 1 2 3 4 5 6 7 8\n", 3 * kPieceSize), true},
        {"a line longer than the held prefix inside", "-hl",
         kGateLine + vertices + kHl1Line.substr(0, 20) + std::string(kLinePrefixSize + 7, ' ') + "9\n" + vertices, true},
        {"a line longer than a piece: the rest in one pass", "-hl",
         kGateLine + vertices + std::string(kPieceSize + 5, 'w') + "\r\n" + vertices, true},
        {"a line longer than a piece first: one pass", "-hl", std::string(kPieceSize + 5, 'w') + "\n" + vertices, false},
        {"a 0x1A in a later piece", "-hl", kGateLine + vertices + "12 1\x1a" + vertices, true},
        {"a last line without LF", "-hl", kGateLine + vertices + kHl1Line.substr(0, kHl1Line.size() - 1), true},
        {"a CR LF at the end of a piece", "-hl", repeated("ab\r\n", kPieceSize) + vertices, true},
        {"less than one piece", "-hl", repeated("x\n", kPieceSize - 2), false},
        // Only a read past the piece tells that the input has ended.
        {"exactly one piece", "-hl", repeated("x\n", kPieceSize), true},
        {"one piece and a byte", "-hl", repeated("x\n", kPieceSize) + "y", true},
        {"small", "-hl", kGateLine + kHl1Line, false},
        {"empty", "-hl", "", false},
    };
}

// Every file, on every number of hardware threads (on one no thread starts,
// beyond 8 only 8 workers do), read in blocks of two sizes: the single pass's
// bytes, the completion message, every thread joined, and every read and
// write on the run's own thread.
TEST(Pieces, SameFileOnAnyNumberOfWorkers) {
    for (const Whole& w : whole_files()) {
        InputFormat format = w.switch_text == std::string("-hl") ? InputFormat::Hl1 : InputFormat::Source;
        const std::string expected = single_pass_output(w.input, format);
        for (unsigned threads : {1u, 2u, 3u, 8u, 12u}) {
            for (std::size_t chunk : {std::size_t{65536}, std::size_t{1000}}) {
                SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(threads) + " hardware threads, reads of " +
                             std::to_string(chunk));
                prepare(w.input);
                fake::platform().hardware_threads = threads;
                fake::platform().read_chunk = chunk;
                EXPECT_EQ(go(w.switch_text), 0);
                const fake::Platform& p = fake::platform();
                EXPECT_TRUE(p.files.at("out.smd").data == expected)
                    << "wrote " << p.files.at("out.smd").data.size() << " of " << expected.size() << " bytes";
                EXPECT_EQ(stdout_after_banner(), "Done...\r\n\r\nPress any key to continue...\r\n\r\n");
                EXPECT_EQ(p.stdin_reads, 1u);
                EXPECT_EQ(p.threads_started, w.pieces && threads > 1 ? std::min(threads, kMostWorkers) : 0u);
                EXPECT_EQ(p.thread_starts, p.threads_started) << "a start asked for and refused";
                EXPECT_EQ(p.threads_joined, p.threads_started);
                EXPECT_FALSE(p.io_on_other_thread) << "a file was read or written off the run's thread";
                EXPECT_EQ(p.open_handles, 0);
                EXPECT_FALSE(p.kept_reading_at_end);
            }
        }
    }
}

// A thread that cannot be started means fewer workers; with none, or without
// a monitor, the single pass. Never a failure.
TEST(Pieces, ThreadsThatCannotStartMeanFewerWorkers) {
    const std::string input = big_input();
    const std::string expected = expected_output();
    struct Case {
        std::size_t fail_from;
        bool fail_monitor;
        std::size_t started;
    } cases[] = {{0, false, 0}, {1, false, 1}, {3, false, 3}, {fake::kNever, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("starts fail from " + std::to_string(c.fail_from) + (c.fail_monitor ? ", no monitor" : ""));
        prepare(input);
        fake::platform().hardware_threads = 4;
        fake::platform().fail_thread_starts_from = c.fail_from;
        fake::platform().fail_monitor = c.fail_monitor;
        EXPECT_EQ(go(), 0);
        const fake::Platform& p = fake::platform();
        EXPECT_TRUE(p.files.at("out.smd").data == expected);
        EXPECT_EQ(stdout_after_banner(), "Done...\r\n\r\nPress any key to continue...\r\n\r\n");
        EXPECT_EQ(p.threads_started, c.started);
        EXPECT_EQ(p.threads_joined, c.started);
        EXPECT_EQ(p.open_handles, 0);
    }
}

// The faults of the single pass, on workers. The run stops at the first
// read or write that fails, which decides the message: nothing is read or
// written after it, both files are closed, and what the output holds is a
// beginning of the converted text. Which calls the run makes, and in which
// order, depends on how fast the workers are, so a fault is put on a call
// that every run makes, and with two faults the one the run met first must
// decide.
TEST(Pieces, FirstFailingReadOrWriteDecides) {
    const std::string input = big_input();
    const std::string expected = expected_output();
    // In reads of 64 KiB, the 21 blocks of big_input take 21 reads and one
    // that finds the end; the 1.6 MB of output takes at least 5 writes.
    struct Case {
        std::size_t fail_read_call;
        std::size_t fail_write_call;
        bool fail_output_close;
    } cases[] = {
        {0, fake::kNever, false},  {3, fake::kNever, false}, {4, fake::kNever, false},
        {12, fake::kNever, false}, {20, fake::kNever, false}, {21, fake::kNever, false},
        {fake::kNever, 0, false},  {fake::kNever, 2, false}, {fake::kNever, 4, false},
        {fake::kNever, fake::kNever, true},
        {4, 0, false},  {8, 1, false}, {12, 2, false}, {16, 2, false}, {20, 4, false},
        {21, 3, true},  {8, fake::kNever, true},
    };
    for (unsigned threads : {2u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(threads) + " hardware threads, read fault " +
                         std::to_string(static_cast<long long>(c.fail_read_call)) + ", write fault " +
                         std::to_string(static_cast<long long>(c.fail_write_call)) +
                         (c.fail_output_close ? ", failing close" : ""));
            prepare(input);
            fake::platform().hardware_threads = threads;
            fake::platform().fail_read_call = c.fail_read_call;
            fake::platform().fail_write_call = c.fail_write_call;
            fake::platform().fail_output_close = c.fail_output_close;
            EXPECT_EQ(go(), 1);
            const fake::Platform& p = fake::platform();
            bool read_first = p.first_fault == "read";
            bool write_first = p.first_fault == "write";
            EXPECT_TRUE(read_first || write_first || c.fail_output_close) << "no fault met";
            expect_failure(read_first ? kReadError : kWriteError);
            if (read_first) {
                EXPECT_EQ(p.write_calls, p.writes_at_failed_read) << "wrote after the read error";
            }
            if (write_first) {
                EXPECT_EQ(p.write_calls, c.fail_write_call + 1) << "wrote after the write error";
                EXPECT_EQ(p.read_calls, p.reads_at_failed_write) << "read after the write error";
            }
            const std::string& written = p.files.at("out.smd").data;
            EXPECT_LE(written.size(), converted_size(p.bytes_read));
            EXPECT_TRUE(expected.compare(0, written.size(), written) == 0)
                << "the output is no beginning of the converted text";
            EXPECT_EQ(p.threads_joined, p.threads_started);
            EXPECT_FALSE(p.io_on_other_thread);
        }
    }
}

// Short writes and writes that take nothing, on workers.
TEST(Pieces, ShortAndStalledWrites) {
    const std::string input = big_input();
    const std::string expected = expected_output();
    for (std::size_t limit : {std::size_t{7}, std::size_t{65535}}) {
        SCOPED_TRACE("writes of at most " + std::to_string(limit) + " bytes");
        prepare(input);
        fake::platform().hardware_threads = 2;
        fake::platform().write_limit = limit;
        EXPECT_EQ(go(), 0);
        EXPECT_TRUE(fake::platform().files.at("out.smd").data == expected);
    }
    for (std::size_t stall_from : {0, 3}) {
        SCOPED_TRACE("writes stall from call " + std::to_string(stall_from));
        prepare(input);
        fake::platform().hardware_threads = 2;
        fake::platform().write_limit = 100000;
        fake::platform().stall_writes_from = stall_from;
        EXPECT_EQ(go(), 1);
        expect_failure(kWriteError);
        EXPECT_EQ(fake::platform().write_calls, stall_from + 1);
    }
}

}  // namespace
}  // namespace quorvel
