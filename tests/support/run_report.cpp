/*
 * Runs a program in a forked child with its standard streams wired as the options ask, and gathers
 * its output, errors and exit status. Terminals, pipes and sockets are made before the fork so
 * that both processes hold them; each then closes the ends it does not use. The parent sends all
 * the input first and only then waits. Output and errors pass through files in the folder, read
 * back after the child has ended, while terminal output is drained as the child runs.
 */
#include "support/run_report.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/files.h"

namespace test_support {
namespace {

// For the child only: _Exit leaves without running the exit handlers or flushing the stdio buffers
// inherited from the test process. The caller sees status 127.
[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::_Exit(127);
}

void redirect(int target, const char* path, int flags) {
    const int fd = open(path, flags, 0644);
    if (fd < 0) fail(path);
    // open may return `target` itself when that descriptor was free; closing it then would undo
    // the redirection.
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}

// Everything the child writes to the terminal until it ends. The parent
// holds the terminal open too, so that the other side is never seen gone
// before the child has opened it.
std::string drain(int master, pid_t child, int& status) {
    std::string bytes;
    char chunk[4096];
    // Once the child is reaped, the loop keeps reading without waiting until nothing is left, so
    // its last bytes are not lost.
    bool ended = false;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, ended ? 0 : 50) > 0) {
            const ssize_t got = read(master, chunk, sizeof chunk);
            if (got > 0) {
                bytes.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (ended) return bytes;
        // This reaps the child, so run_program must not wait for it again; at a terminal peak_kib
        // therefore stays 0.
        ended = waitpid(child, &status, WNOHANG) == child;
    }
}

}  // namespace

ReportRun run_program(const std::filesystem::path& program,
                      const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments,
                      const ReportOptions& options) {
    const std::filesystem::path out_file = folder / ".report-out";
    const std::filesystem::path err_file = folder / ".report-err";
    int master = -1;
    int held = -1;
    std::string slave_name;
    if (options.output == ReportOutput::terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("posix_openpt");
        slave_name = ptsname(master);
        held = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        // The bytes as written: no line-end processing by the terminal.
        termios mode{};
        tcgetattr(held, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(held, TCSANOW, &mode);
    }
    int feed[2] = {-1, -1};
    if (options.input == ReportInput::pipe && pipe(feed) != 0) throw std::runtime_error("pipe");
    if (options.input == ReportInput::socket && socketpair(AF_UNIX, SOCK_STREAM, 0, feed) != 0) {
        throw std::runtime_error("socketpair");
    }
    int unread[2] = {-1, -1};
    if (options.output == ReportOutput::broken_pipe) {
        if (pipe(unread) != 0) throw std::runtime_error("pipe");
        // Closed before the fork, so no process holds a reading end and the child's writes fail as
        // on a broken pipe.
        close(unread[0]);
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // Paths used from here on resolve against `folder`. out_file and err_file already contain
        // it, so `folder` must be absolute.
        if (chdir(folder.c_str()) != 0) fail("chdir");
        switch (options.input) {
        case ReportInput::none: redirect(0, "/dev/null", O_RDONLY); break;
        case ReportInput::file:
            redirect(0, options.input_file.c_str(), O_RDONLY);
            if (lseek(0, options.input_offset, SEEK_SET) < 0) fail("lseek");
            break;
        case ReportInput::socket:
        case ReportInput::pipe:
            // If the child kept this writing end, it would never see the end of its own input.
            close(feed[1]);
            if (dup2(feed[0], 0) < 0) fail("dup2");
            close(feed[0]);
            break;
        case ReportInput::closed: close(0); break;
        }
        switch (options.output) {
        case ReportOutput::file: redirect(1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC); break;
        case ReportOutput::closed: close(1); break;
        case ReportOutput::broken_pipe:
            dup2(unread[1], 1);
            close(unread[1]);
            break;
        case ReportOutput::terminal:
            // A new session has no controlling terminal; on Linux, opening the slave side without
            // O_NOCTTY then makes it the controlling one.
            setsid();
            close(master);
            close(held);
            redirect(1, slave_name.c_str(), O_RDWR);
            break;
        }
        redirect(2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        // Done after the redirections, so the files are opened with the caller's rights. Groups go
        // first and setuid last, because after it the process may no longer change groups.
        if (options.user >= 0) {
            const auto id = static_cast<uid_t>(options.user);
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) fail("setuid");
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        fail("execv");
    }
    if (unread[1] >= 0) close(unread[1]);
    if (options.input == ReportInput::pipe || options.input == ReportInput::socket) {
        // The program may stop reading early: a write it no longer takes ends the feed.
        close(feed[0]);
        const std::string bytes = test_support::read_file(options.input_file);
        // Ignored only after the fork: an ignored signal stays ignored across execv, and the child
        // should meet SIGPIPE as usual.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t put = write(feed[1], bytes.data() + sent, bytes.size() - sent);
            if (put <= 0) break;
            sent += static_cast<std::size_t>(put);
        }
        std::signal(SIGPIPE, previous);
        // Closing the last writing end is what gives the program its end of input.
        close(feed[1]);
    }
    ReportRun run;
    int status = 0;
    rusage usage{};
    if (master >= 0) {
        run.out = drain(master, child, status);
        close(held);
        close(master);
    } else {
        // A signal can interrupt the wait, so it is repeated on EINTR. wait4 also fills in the
        // resource usage that gives the peak size.
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        run.peak_kib = usage.ru_maxrss;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (options.output == ReportOutput::file) run.out = test_support::read_file(out_file);
    run.err = test_support::read_file(err_file);
    return run;
}

}  // namespace test_support
