// The seam to the operating system: files by name, the standard streams, the
// terminal test, file identity, and threads with a lock to share work. One
// implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
struct FileHandle {
    std::intptr_t value;
};

enum class OpenInput { Opened, Failed, IsDirectory };

// Opens an existing file for reading only, sharing it with other programs.
// A directory is reported (and left closed) as such.
OpenInput open_input_file(const char* name, FileHandle* file);

// True when name leads to an existing file that is the very file open as
// input (same device and file identity).
bool is_same_file(FileHandle input, const char* name);

// Creates or empties the file for writing only, sharing it with other programs.
bool open_output_file(const char* name, FileHandle* file);

// Reads up to capacity bytes: the count, 0 at the end, -1 on an error.
long long read_file(FileHandle file, char* buffer, std::size_t capacity);

// Writes up to size bytes: the count written (possibly fewer than size), or
// -1 on an error.
long long write_file(FileHandle file, const char* data, std::size_t size);

// Closes the file; false when closing reported an error.
bool close_file(FileHandle file);

// True when standard output is an interactive console.
bool stdout_is_terminal();

// Standard output, for write_file.
FileHandle standard_output();

// One read of up to 4096 bytes from standard input; over at once at its end
// or on an error. On a console it ends with the line the user enters.
void wait_for_key();

// The hardware threads this process may run on; at least 1.
unsigned hardware_threads();

// A thread of the process.
struct Thread;

// Starts a thread that runs body(context); nullptr when none can be started.
Thread* start_thread(void (*body)(void*), void* context);

// Waits for the thread to end, then frees it.
void join_thread(Thread* thread);

// A lock with one condition that the threads holding it wait on.
struct Monitor;

// nullptr when the system cannot make one.
Monitor* make_monitor();
void free_monitor(Monitor* monitor);
void enter_monitor(Monitor* monitor);
void leave_monitor(Monitor* monitor);
// Leaves the monitor, waits until woken, and enters it again. A wait may also
// end without a wake: the waiter tests its condition again.
void wait_monitor(Monitor* monitor);
// Wakes every thread waiting in the monitor.
void wake_monitor(Monitor* monitor);

}  // namespace quorvel
