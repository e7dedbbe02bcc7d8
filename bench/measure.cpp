// Runs a command and reports what it cost the machine, from the kernel's
// accounting of the child: CPU time (user and system), peak resident size,
// and the wall time from fork to exit.
//   measure [--repeat N] [--input FILE] COMMAND [ARGUMENTS...]
// prints "cpu_seconds=S max_rss_kib=K wall_us=W" on standard error, the
// means over N runs (each run's standard input is FILE, or the inherited one;
// its standard output goes to /dev/null when repeated).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    const char* input = nullptr;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (std::strcmp(argv[first], "--repeat") == 0) repeat = std::atoi(argv[first + 1]);
        if (std::strcmp(argv[first], "--input") == 0) input = argv[first + 1];
        first += 2;
    }
    if (first >= argc || repeat < 1) {
        std::fputs("usage: measure [--repeat N] [--input FILE] COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    double cpu = 0.0;
    double wall = 0.0;
    long rss = 0;
    int status = 0;
    for (int run = 0; run < repeat; ++run) {
        const double start = now();
        const pid_t child = fork();
        if (child == 0) {
            if (input != nullptr) {
                const int fd = open(input, O_RDONLY);
                dup2(fd, 0);
                close(fd);
            }
            if (repeat > 1) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                close(null);
            }
            execv(argv[first], argv + first);
            _exit(127);
        }
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) < 0) return 2;
        wall += now() - start;
        cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        if (usage.ru_maxrss > rss) rss = usage.ru_maxrss;
    }
    std::fprintf(stderr, "cpu_seconds=%.6f max_rss_kib=%ld wall_us=%.1f\n", cpu / repeat, rss, wall / repeat * 1e6);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
