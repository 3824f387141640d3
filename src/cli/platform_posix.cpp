// The platform seam on POSIX systems.
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "same_file_posix.h"

namespace quorvel {
namespace {

int fd_of(FileHandle file) { return static_cast<int>(file.value); }

}  // namespace

OpenInput open_input_file(const char* name, FileHandle* file) {
    int fd;
    do {
        fd = ::open(name, O_RDONLY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return OpenInput::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return OpenInput::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return OpenInput::IsDirectory;
    }
    file->value = fd;
    return OpenInput::Opened;
}

bool is_same_file(FileHandle input, const char* name) {
    struct stat in_st;
    struct stat out_st;
    if (::fstat(fd_of(input), &in_st) != 0) return false;
    if (::stat(name, &out_st) != 0) return false;
    return same_file_identity(in_st, out_st);
}

bool open_output_file(const char* name, FileHandle* file) {
    int fd;
    do {
        fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    file->value = fd;
    return true;
}

long long read_file(FileHandle file, char* buffer, std::size_t capacity) {
    for (;;) {
        ssize_t n = ::read(fd_of(file), buffer, capacity);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

long long write_file(FileHandle file, const char* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::write(fd_of(file), data, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool close_file(FileHandle file) { return ::close(fd_of(file)) == 0; }

bool stdout_is_terminal() { return ::isatty(1) == 1; }

FileHandle standard_output() { return FileHandle{1}; }

void wait_for_key() {
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(0, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
}

unsigned hardware_threads() {
#ifdef __linux__
    // The processors this process is allowed on, which a container or
    // taskset may make fewer than the machine's.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int n = CPU_COUNT(&allowed);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

struct Thread {
    pthread_t id;
    void (*body)(void*);
    void* context;
};

namespace {

void* thread_entry(void* raw) {
    auto* thread = static_cast<Thread*>(raw);
    thread->body(thread->context);
    return nullptr;
}

}  // namespace

Thread* start_thread(void (*body)(void*), void* context) {
    auto* thread = new (std::nothrow) Thread{{}, body, context};
    if (thread == nullptr) return nullptr;
    if (::pthread_create(&thread->id, nullptr, thread_entry, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void join_thread(Thread* thread) {
    ::pthread_join(thread->id, nullptr);
    delete thread;
}

struct Monitor {
    pthread_mutex_t lock;
    pthread_cond_t woken;
};

Monitor* make_monitor() {
    auto* monitor = new (std::nothrow) Monitor;
    if (monitor == nullptr) return nullptr;
    if (::pthread_mutex_init(&monitor->lock, nullptr) != 0) {
        delete monitor;
        return nullptr;
    }
    if (::pthread_cond_init(&monitor->woken, nullptr) != 0) {
        ::pthread_mutex_destroy(&monitor->lock);
        delete monitor;
        return nullptr;
    }
    return monitor;
}

void free_monitor(Monitor* monitor) {
    ::pthread_cond_destroy(&monitor->woken);
    ::pthread_mutex_destroy(&monitor->lock);
    delete monitor;
}

void enter_monitor(Monitor* monitor) { ::pthread_mutex_lock(&monitor->lock); }

void leave_monitor(Monitor* monitor) { ::pthread_mutex_unlock(&monitor->lock); }

void wait_monitor(Monitor* monitor) { ::pthread_cond_wait(&monitor->woken, &monitor->lock); }

void wake_monitor(Monitor* monitor) { ::pthread_cond_broadcast(&monitor->woken); }

}  // namespace quorvel
