// The Windows platform seam called directly, on real files and pipes: built
// by the Windows build and run under Wine (or on Windows). A plain program,
// since the cross build's thread model has none of the locks GoogleTest
// needs: it names each check that fails and exits with 1.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform.h"
#include "windows_names.h"

namespace quorvel {
namespace {

int failures = 0;

void check(bool ok, const char* test, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s (%s)\n", test, what, detail.c_str());
    ++failures;
}

std::string wtf8_from_wide(const std::wstring& wide) {
    return wtf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// A file with the given bytes in a folder of its own under the temporary
// folder; both removed at the end.
struct TempFile {
    std::wstring folder;
    std::wstring path;
};

bool make_temp_file(TempFile* file, const std::string& bytes) {
    static unsigned serial = 0;
    wchar_t temp[MAX_PATH + 1];
    DWORD size = GetTempPathW(MAX_PATH + 1, temp);
    if (size == 0 || size > MAX_PATH) return false;
    file->folder = std::wstring(temp, size) + L"quorvel-seam-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(++serial);
    if (!CreateDirectoryW(file->folder.c_str(), nullptr)) return false;
    file->path = file->folder + L"\\input.smd";
    HANDLE h = CreateFileW(file->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool written = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    return CloseHandle(h) && written;
}

void remove_temp_file(const TempFile& file) {
    DeleteFileW(file.path.c_str());
    RemoveDirectoryW(file.folder.c_str());
}

// Reads to the end; false on a read error before it.
bool read_all(FileHandle file, std::string* got) {
    char buffer[64];
    for (;;) {
        long long n = read_file(file, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        got->append(buffer, static_cast<std::size_t>(n));
    }
}

// Another program that holds the input open, to write, delete or rename it,
// must not keep the tool from reading it: the input is opened for reading
// only and shared for reading, writing and deleting alike.
void opens_an_input_that_another_program_holds_open() {
    const char* test = "OpensAnInputThatAnotherProgramHoldsOpen";
    struct Case {
        const char* holder;
        DWORD access;
        DWORD share;
    } cases[] = {
        {"held for writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"held for deleting", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"held for reading and writing, shared for reading only", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
    };
    const std::string bytes = "triangles\r\nend\r\n";
    for (const Case& c : cases) {
        TempFile input;
        if (!make_temp_file(&input, bytes)) {
            check(false, test, "could not make the input", c.holder);
            remove_temp_file(input);
            continue;
        }
        HANDLE holder = CreateFileW(input.path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        check(holder != INVALID_HANDLE_VALUE, test, "the other program could not open the input", c.holder);
        FileHandle file{};
        OpenInput opened = open_input_file(wtf8_from_wide(input.path).c_str(), &file);
        check(opened == OpenInput::Opened, test, "the input did not open", c.holder);
        if (opened == OpenInput::Opened) {
            std::string got;
            check(read_all(file, &got), test, "a read error", c.holder);
            check(got == bytes, test, "the bytes read differ", c.holder);
            check(close_file(file), test, "closing failed", c.holder);
        }
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        remove_temp_file(input);
    }
}

// A pipe whose writer has closed it reports a broken pipe: for the reader
// that is the end of the input, not an error.
void pipe_ends_when_its_writer_closes() {
    const char* test = "PipeEndsWhenItsWriterCloses";
    const std::string contents[] = {"", "v", std::string(200, 'x')};
    for (const std::string& bytes : contents) {
        std::string detail = std::to_string(bytes.size()) + " bytes";
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader, &writer, nullptr, 4096)) {
            check(false, test, "could not make the pipe", detail);
            continue;
        }
        DWORD done = 0;
        check(bytes.empty() || WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr), test,
              "could not write to the pipe", detail);
        CloseHandle(writer);
        FileHandle file{reinterpret_cast<std::intptr_t>(reader)};
        std::string got;
        check(read_all(file, &got), test, "a read error instead of the end", detail);
        check(got == bytes, test, "the bytes read differ", detail);
        char buffer[8];
        check(read_file(file, buffer, sizeof buffer) == 0, test, "a read after the end is not the end again", detail);
        check(close_file(file), test, "closing failed", detail);
    }
}

// Numbers handed one at a time through one place to threads that take them,
// each wait and wake through the monitor: every number taken once, every
// thread joined.
struct Handover {
    Monitor* monitor;
    unsigned long long number;  // waiting to be taken, 0 when none
    bool done;
    unsigned long long taken;
    unsigned long long sum;
};

void take_numbers(void* context) {
    Handover& h = *static_cast<Handover*>(context);
    enter_monitor(h.monitor);
    for (;;) {
        while (h.number == 0 && !h.done) wait_monitor(h.monitor);
        if (h.number == 0) break;
        h.sum += h.number;
        ++h.taken;
        h.number = 0;
        wake_monitor(h.monitor);
    }
    leave_monitor(h.monitor);
}

void threads_take_turns_through_the_monitor() {
    const char* test = "ThreadsTakeTurnsThroughTheMonitor";
    check(hardware_threads() >= 1, test, "no hardware thread", std::to_string(hardware_threads()));
    Handover h{make_monitor(), 0, false, 0, 0};
    if (h.monitor == nullptr) {
        check(false, test, "no monitor", "");
        return;
    }
    Thread* threads[4] = {};
    for (Thread*& thread : threads) {
        thread = start_thread(take_numbers, &h);
        check(thread != nullptr, test, "a thread did not start", "");
    }
    const unsigned long long count = 20000;
    enter_monitor(h.monitor);
    for (unsigned long long n = 1; n <= count; ++n) {
        while (h.number != 0) wait_monitor(h.monitor);
        h.number = n;
        wake_monitor(h.monitor);
    }
    while (h.number != 0) wait_monitor(h.monitor);
    h.done = true;
    wake_monitor(h.monitor);
    leave_monitor(h.monitor);
    for (Thread* thread : threads) {
        if (thread != nullptr) join_thread(thread);
    }
    free_monitor(h.monitor);
    check(h.taken == count, test, "numbers taken", std::to_string(h.taken));
    check(h.sum == count * (count + 1) / 2, test, "their sum", std::to_string(h.sum));
}

}  // namespace
}  // namespace quorvel

int main() {
    quorvel::opens_an_input_that_another_program_holds_open();
    quorvel::pipe_ends_when_its_writer_closes();
    quorvel::threads_take_turns_through_the_monitor();
    if (quorvel::failures != 0) {
        std::fprintf(stderr, "%d checks failed\n", quorvel::failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
