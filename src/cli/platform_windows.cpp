// The platform seam on Windows: raw handles, so that no C runtime text mode
// touches the bytes (the tool writes its own CR LF), and names through the
// wide calls only, so that no ANSI code page changes them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <process.h>

#include <bit>
#include <cstdint>
#include <new>
#include <string>

#include "platform.h"
#include "same_file_windows.h"
#include "windows_names.h"

namespace quorvel {
namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

WindowsFileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::wstring wide_from(std::u16string_view units) { return std::wstring(units.begin(), units.end()); }

std::u16string units_from(const wchar_t* text, std::size_t size) { return std::u16string(text, text + size); }

// The name as it goes to CreateFileW: its UTF-16 units as given, or, when its
// full path reaches MAX_PATH, that full path in the \\?\ form.
std::wstring system_name(const char* name) {
    std::u16string units = utf16_from_wtf8(name);
    std::wstring wide = wide_from(units);
    std::wstring full(kMaxPath, L'\0');
    DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size >= full.size()) {
        full.assign(size, L'\0');
        size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (size >= full.size()) size = 0;
    }
    return wide_from(path_for_system(units, units_from(full.data(), size)));
}

}  // namespace

OpenInput open_input_file(const char* name, FileHandle* file) {
    // Backup semantics let a directory be opened, so it can be told apart.
    HANDLE h = CreateFileW(system_name(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return OpenInput::Failed;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        CloseHandle(h);
        return OpenInput::Failed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(h);
        return OpenInput::IsDirectory;
    }
    file->value = reinterpret_cast<std::intptr_t>(h);
    return OpenInput::Opened;
}

bool is_same_file(FileHandle input, const char* name) {
    BY_HANDLE_FILE_INFORMATION in_info;
    if (!GetFileInformationByHandle(handle_of(input), &in_info)) return false;
    HANDLE h = CreateFileW(system_name(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION out_info;
    bool same = GetFileInformationByHandle(h, &out_info) && same_windows_file(identity_of(in_info), identity_of(out_info));
    CloseHandle(h);
    return same;
}

bool open_output_file(const char* name, FileHandle* file) {
    HANDLE h = CreateFileW(system_name(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    file->value = reinterpret_cast<std::intptr_t>(h);
    return true;
}

long long read_file(FileHandle file, char* buffer, std::size_t capacity) {
    DWORD got = 0;
    DWORD want = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
    if (!ReadFile(handle_of(file), buffer, want, &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long long>(got);
}

long long write_file(FileHandle file, const char* data, std::size_t size) {
    DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(handle_of(file), data, want, &done, nullptr)) return -1;
    return static_cast<long long>(done);
}

bool close_file(FileHandle file) { return CloseHandle(handle_of(file)) != 0; }

bool stdout_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

FileHandle standard_output() { return FileHandle{reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE))}; }

void wait_for_key() {
    char buffer[4096];
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr);
}

// The threads and the lock are the system's own (the C runtime starts the
// threads, so that it keeps what it needs for each): the standard library's
// threads are missing from mingw-w64 builds with the win32 thread model.
unsigned hardware_threads() {
    // The processors this process may run on, in its processor group.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

struct Thread {
    HANDLE handle;
    void (*body)(void*);
    void* context;
};

namespace {

unsigned __stdcall thread_entry(void* raw) {
    auto* thread = static_cast<Thread*>(raw);
    thread->body(thread->context);
    return 0;
}

}  // namespace

Thread* start_thread(void (*body)(void*), void* context) {
    auto* thread = new (std::nothrow) Thread{nullptr, body, context};
    if (thread == nullptr) return nullptr;
    std::uintptr_t handle = _beginthreadex(nullptr, 0, thread_entry, thread, 0, nullptr);
    if (handle == 0) {
        delete thread;
        return nullptr;
    }
    thread->handle = reinterpret_cast<HANDLE>(handle);
    return thread;
}

void join_thread(Thread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

struct Monitor {
    SRWLOCK lock;
    CONDITION_VARIABLE woken;
};

Monitor* make_monitor() {
    auto* monitor = new (std::nothrow) Monitor;
    if (monitor == nullptr) return nullptr;
    InitializeSRWLock(&monitor->lock);
    InitializeConditionVariable(&monitor->woken);
    return monitor;
}

void free_monitor(Monitor* monitor) { delete monitor; }

void enter_monitor(Monitor* monitor) { AcquireSRWLockExclusive(&monitor->lock); }

void leave_monitor(Monitor* monitor) { ReleaseSRWLockExclusive(&monitor->lock); }

void wait_monitor(Monitor* monitor) { SleepConditionVariableSRW(&monitor->woken, &monitor->lock, INFINITE, 0); }

void wake_monitor(Monitor* monitor) { WakeAllConditionVariable(&monitor->woken); }

}  // namespace quorvel
