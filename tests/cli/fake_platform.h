// An in-memory stand-in for the platform seam, with knobs that make reads,
// writes and closes fail, so that the whole run can be driven in-process.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::fake {

struct File {
    std::string data;
    bool directory = false;
};

// A call index no run reaches: the knob is off.
constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// Reads at the end of the input, or writes that make no progress, beyond
// which the run is taken to be looping: the fake records it and fails the
// call, so that a looping run ends at once instead of hanging the test.
constexpr std::size_t kRunawayCalls = 1000;

struct Platform {
    std::map<std::string, File> files;
    bool terminal = false;
    std::string stdout_text;
    std::size_t stdin_reads = 0;
    // Faults, counted over the calls on the input or output file (0 = first).
    std::size_t read_chunk = 65536;
    std::size_t fail_read_call = kNever;     // that one read returns -1
    std::size_t fail_write_call = kNever;    // that one write returns -1
    std::size_t write_limit = kNever;        // short writes: at most this many bytes a call
    std::size_t stall_writes_from = kNever;  // from that write on, every write returns 0
    bool fail_output_close = false;
    // Threads: the hardware threads reported (1: the tool starts none), and
    // from which start on (counted from 0) every start fails.
    unsigned hardware_threads = 1;
    std::size_t fail_thread_starts_from = kNever;
    bool fail_monitor = false;  // no monitor can be made
    // The same for standard output, counted over its own writes.
    std::size_t stdout_write_limit = kNever;
    std::size_t stall_stdout_from = kNever;
    // What happened.
    std::size_t read_calls = 0;
    std::size_t write_calls = 0;         // on the output file
    std::size_t stdout_write_calls = 0;
    std::size_t bytes_read = 0;
    std::size_t writes_at_failed_read = kNever;  // write_calls when the read of fail_read_call failed
    std::size_t reads_at_failed_write = kNever;  // read_calls when the write of fail_write_call failed
    std::string first_fault;                     // "read" or "write": the first of the two faults met
    std::size_t end_reads = 0;       // reads that handed out nothing
    std::size_t stalled_writes = 0;  // writes asked for some bytes that wrote none
    bool kept_reading_at_end = false;            // end_reads passed kRunawayCalls
    bool kept_writing_without_progress = false;  // stalled_writes passed kRunawayCalls
    int open_handles = 0;
    std::vector<std::string> closed;  // file names, in closing order
    std::size_t thread_starts = 0;    // asked for, failed ones included
    std::size_t threads_started = 0;
    std::size_t threads_joined = 0;
    // The thread of the first call on a file; whether a later call on a file
    // came from another.
    std::thread::id io_thread;
    bool io_on_other_thread = false;
};

// The platform the seam's functions act on; reset before each run.
Platform& platform();

}  // namespace quorvel::fake
