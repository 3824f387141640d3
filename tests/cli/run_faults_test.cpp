// The whole run in-process over a fake platform: faults that a real system
// makes hard to produce on demand (a read error in a chosen block, a failing
// close, short writes) must each end in the right message and status.
#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "run.h"

namespace quorvel {
namespace {

const std::string kHl1Line = "  3 1.5 -0.25 12 0 0 1 0.125 0.75\n";
const std::string kSourceLine =
    " 0 1.500000 -0.250000 12.000000 0.000000 0.000000 1.000000 0.125000 0.750000 1 3 1.000000 \r\n";

// About 1.3 MB of HL1 input, 21 blocks of 64 KiB.
std::string big_input() {
    std::string s = "triangles\n";
    for (int i = 0; i < 40000; ++i) s += kHl1Line;
    return s;
}

std::string expected_output() {
    std::string s = "triangles\r\n";
    for (int i = 0; i < 40000; ++i) s += kSourceLine;
    return s;
}

// A fresh platform holding in.smd; the caller then sets the faults and calls go().
void prepare(const std::string& input) {
    fake::platform() = fake::Platform{};
    fake::platform().files["in.smd"].data = input;
}

int go() {
    char arg0[] = "quorvel", arg1[] = "-hl", arg2[] = "in.smd", arg3[] = "out.smd";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    return run_tool(4, argv);
}

std::string stdout_after_banner() {
    const std::string& out = fake::platform().stdout_text;
    std::size_t rule = out.find("----\r\n\r\n");
    return rule == std::string::npos ? out : out.substr(rule + 8);
}

// The run ended at once with message, both files closed. The fake's guards
// against a looping run must not have been what ended it.
void expect_failure(const char* message) {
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
        expect_failure("ERROR: Could not read input file.\r\n\r\n");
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
        expect_failure("ERROR: Could not write output file.\r\n\r\n");
        EXPECT_EQ(fake::platform().write_calls, call + 1);
    }
}

TEST(Faults, FailingCloseOfTheOutput) {
    prepare(big_input());
    fake::platform().fail_output_close = true;
    EXPECT_EQ(go(), 1);
    expect_failure("ERROR: Could not write output file.\r\n\r\n");
}

TEST(Faults, ShortWritesStillWriteEverything) {
    const std::string expected = expected_output();
    for (std::size_t limit : {1000, 65535, 7}) {
        SCOPED_TRACE("writes of at most " + std::to_string(limit) + " bytes");
        prepare(big_input());
        fake::platform().write_limit = limit;
        EXPECT_EQ(go(), 0);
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
        expect_failure("ERROR: Could not write output file.\r\n\r\n");
        EXPECT_EQ(fake::platform().write_calls, c.stall_from + 1);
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

}  // namespace
}  // namespace quorvel
