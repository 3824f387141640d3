#include "fake_platform.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform.h"

namespace quorvel {
namespace fake {

Platform& platform() {
    static Platform p;
    return p;
}

namespace {

struct Open {
    std::string name;
    std::size_t offset = 0;
    bool output = false;
};

std::vector<Open>& handles() {
    static std::vector<Open> h;
    return h;
}

FileHandle add_handle(const std::string& name, bool output) {
    handles().push_back(Open{name, 0, output});
    ++platform().open_handles;
    return FileHandle{static_cast<std::intptr_t>(handles().size() - 1)};
}

Open& handle(FileHandle f) { return handles()[static_cast<std::size_t>(f.value)]; }

// Standard output's handle, which no file gets.
constexpr std::intptr_t kStdoutHandle = -1;

// Files are used by one thread of the run only.
void note_io_thread() {
    auto& p = platform();
    if (p.io_thread == std::thread::id{}) p.io_thread = std::this_thread::get_id();
    if (p.io_thread != std::this_thread::get_id()) p.io_on_other_thread = true;
}

}  // namespace
}  // namespace fake

OpenInput open_input_file(const char* name, FileHandle* file) {
    fake::note_io_thread();
    auto& files = fake::platform().files;
    auto it = files.find(name);
    if (it == files.end()) return OpenInput::Failed;
    if (it->second.directory) return OpenInput::IsDirectory;
    *file = fake::add_handle(name, false);
    return OpenInput::Opened;
}

bool is_same_file(FileHandle input, const char* name) { return fake::handle(input).name == name; }

bool open_output_file(const char* name, FileHandle* file) {
    fake::note_io_thread();
    auto& files = fake::platform().files;
    std::string n = name;
    if (n.find('/') != std::string::npos) return false;  // no folders here
    files[n] = fake::File{};
    *file = fake::add_handle(n, true);
    return true;
}

long long read_file(FileHandle file, char* buffer, std::size_t capacity) {
    fake::note_io_thread();
    auto& p = fake::platform();
    if (p.read_calls++ == p.fail_read_call) {
        p.writes_at_failed_read = p.write_calls;
        if (p.first_fault.empty()) p.first_fault = "read";
        return -1;
    }
    fake::Open& h = fake::handle(file);
    const std::string& data = p.files[h.name].data;
    std::size_t n = std::min({capacity, p.read_chunk, data.size() - h.offset});
    if (n == 0 && ++p.end_reads > fake::kRunawayCalls) {
        p.kept_reading_at_end = true;
        return -1;
    }
    std::memcpy(buffer, data.data() + h.offset, n);
    h.offset += n;
    p.bytes_read += n;
    return static_cast<long long>(n);
}

long long write_file(FileHandle file, const char* data, std::size_t size) {
    fake::note_io_thread();
    auto& p = fake::platform();
    bool to_stdout = file.value == fake::kStdoutHandle;
    std::size_t call = to_stdout ? p.stdout_write_calls++ : p.write_calls++;
    if (!to_stdout && call == p.fail_write_call) {
        p.reads_at_failed_write = p.read_calls;
        if (p.first_fault.empty()) p.first_fault = "write";
        return -1;
    }
    std::size_t stall_from = to_stdout ? p.stall_stdout_from : p.stall_writes_from;
    std::size_t limit = to_stdout ? p.stdout_write_limit : p.write_limit;
    std::size_t n = call >= stall_from ? 0 : std::min(size, limit);
    if (n == 0 && size > 0 && ++p.stalled_writes > fake::kRunawayCalls) {
        p.kept_writing_without_progress = true;
        return -1;
    }
    (to_stdout ? p.stdout_text : p.files[fake::handle(file).name].data).append(data, n);
    return static_cast<long long>(n);
}

bool close_file(FileHandle file) {
    fake::note_io_thread();
    auto& p = fake::platform();
    fake::Open& h = fake::handle(file);
    p.closed.push_back(h.name);
    --p.open_handles;
    return !(h.output && p.fail_output_close);
}

bool stdout_is_terminal() { return fake::platform().terminal; }

FileHandle standard_output() { return FileHandle{fake::kStdoutHandle}; }

void wait_for_key() { ++fake::platform().stdin_reads; }

// Real threads and locks of the standard library, started and made as the
// knobs allow.
unsigned hardware_threads() { return fake::platform().hardware_threads; }

struct Thread {
    std::thread thread;
};

Thread* start_thread(void (*body)(void*), void* context) {
    auto& p = fake::platform();
    if (p.thread_starts++ >= p.fail_thread_starts_from) return nullptr;
    ++p.threads_started;
    return new Thread{std::thread(body, context)};
}

void join_thread(Thread* thread) {
    thread->thread.join();
    ++fake::platform().threads_joined;
    delete thread;
}

struct Monitor {
    std::mutex lock;
    std::condition_variable woken;
};

Monitor* make_monitor() { return fake::platform().fail_monitor ? nullptr : new Monitor; }

void free_monitor(Monitor* monitor) { delete monitor; }

void enter_monitor(Monitor* monitor) { monitor->lock.lock(); }

void leave_monitor(Monitor* monitor) { monitor->lock.unlock(); }

void wait_monitor(Monitor* monitor) {
    std::unique_lock<std::mutex> held(monitor->lock, std::adopt_lock);
    monitor->woken.wait(held);
    held.release();
}

void wake_monitor(Monitor* monitor) { monitor->woken.notify_all(); }

}  // namespace quorvel
