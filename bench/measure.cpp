// Runs a command with standard input on /dev/null and standard output on
// /dev/null (or on the file given with -o), and prints its exit status, wall
// time in seconds and peak resident memory in KiB:
//   measure [-o <file>] <command> [args...]  ->  "status seconds peak_kib"
// Spawned from this small process, the child's peak is its own, not that of
// a large parent it was forked from.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out_name = "/dev/null";
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "-o") == 0) {
        out_name = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: measure [-o <file>] <command> [args...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        int out = open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null_in < 0 || out < 0) _exit(126);
        dup2(null_in, 0);
        dup2(out, 1);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.4f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds,
                usage.ru_maxrss);
    return 0;
}
