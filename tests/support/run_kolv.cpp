/*
 * Runs kolv as a child process and returns its outputs with its exit status or signal. The single
 * run and the terminal run fork, connect the child's standard descriptors, exchange bytes with it
 * through a poll loop and then wait for it. The joint run gives each child its own files instead,
 * so the parent can start them all before it waits. Descriptors that a run does not use stay at
 * -1, and the exchange and the closing code skip them. Folders must be absolute paths, because
 * children open files under them after changing directory.
 */
#include "support/run_kolv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {

// The kolv under test: the one built beside the tests, unless KOLV_TEST_BINARY
// names another build of it (CI runs some tests against the release build).
const char* kolv_binary() {
    static const char* const chosen = [] {
        const char* named = std::getenv("KOLV_TEST_BINARY");
        // A variable that is set but empty counts as unset.
        return named != nullptr && *named != '\0' ? named : KOLV_BINARY;
    }();
    return chosen;
}

// For the child after fork. _Exit skips exit handlers and the flushing of buffers copied from the
// test process, and the parent sees status 127.
[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::_Exit(127);
}

void read_into(int fd, std::string& sink, bool& open) {
    char chunk[65536];
    // One read a call, so that the caller polls again between chunks and a busy stream does not
    // hold up the others. EINTR and EAGAIN leave the stream open for a later turn.
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
        sink.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;  // a pseudo-terminal reports EIO once the other side has gone
    }
}

// Feeds `input` to `to_child` (when >= 0) while collecting both outputs.
void exchange(int to_child, std::string_view input, int out_fd, std::string& out, int err_fd, std::string& err) {
    bool out_open = out_fd >= 0;
    bool err_open = err_fd >= 0;
    std::size_t sent = 0;
    // With nothing to send, closing at once gives the child its end of file.
    if (to_child >= 0 && input.empty()) {
        close(to_child);
        to_child = -1;
    }
    while (out_open || err_open || to_child >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        // The array is packed afresh each turn, so a stream's place in it varies; -1 means not
        // polled this turn. With output closed, for example, standard error is at 0 and input at
        // 1.
        int out_index = -1, err_index = -1, in_index = -1;
        if (out_open) {
            out_index = static_cast<int>(count);
            fds[count++] = {out_fd, POLLIN, 0};
        }
        if (err_open) {
            err_index = static_cast<int>(count);
            fds[count++] = {err_fd, POLLIN, 0};
        }
        if (to_child >= 0) {
            in_index = static_cast<int>(count);
            fds[count++] = {to_child, POLLOUT, 0};
        }
        // The 20 seconds run anew with each wait, so they limit silence and not the length of the
        // run.
        if (poll(fds, count, 20000) <= 0) break;  // a hung child fails the test, it does not hang it
        if (out_index >= 0 && fds[out_index].revents != 0) read_into(out_fd, out, out_open);
        if (err_index >= 0 && fds[err_index].revents != 0) read_into(err_fd, err, err_open);
        if (in_index >= 0 && fds[in_index].revents != 0) {
            const ssize_t put = write(to_child, input.data() + sent, input.size() - sent);
            // A write may be partial: if 4096 of 10000 bytes go, the next turn offers the
            // remaining 5904.
            if (put > 0) sent += static_cast<std::size_t>(put);
            // Closing after the last byte is the child's end of file. A failed write, as when the
            // child has closed its input, drops the rest.
            if (put < 0 || sent == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    if (to_child >= 0) close(to_child);
}

Run finish(pid_t child, Run run) {
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; the child must be reaped before its
    // status can be read.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace

std::string banner_lines() {
    return "************************************************\n"
           "*                                              *\n"
           "*      Q E L   WATER RESOURCES UTILITIES       *\n"
           "*                                              *\n"
           "*                  K O L V                     *\n"
           "*                                              *\n"
           "*     U N I X   VERSION AS ON 17-02-92         *\n"
           "*                                              *\n"
           "*                                              *\n"
           "*   To rank monthly streamflow data            *\n"
           "*                                              *\n"
           "*                                              *\n"
           "************************************************\n";
}

Run run_kolv(const std::filesystem::path& folder,
             std::string_view input,
             Options options,
             const Surroundings& surroundings) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    const std::filesystem::path input_file = folder / ".stdin";
    const std::filesystem::path output_file = folder / ".stdout";
    if (options.input == Input::pipe && pipe(in_pipe) != 0) throw std::runtime_error("pipe");
    if (options.input == Input::file) write_file(input_file, input);
    const bool output_pipe = options.output == Output::pipe || options.output == Output::broken_pipe;
    if (output_pipe && pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    // Closed before the fork, so that no process holds a read end and the child's writes to
    // standard output fail with EPIPE or raise SIGPIPE.
    if (options.output == Output::broken_pipe) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    if (pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    if (surroundings.non_blocking) {
        // The flags belong to the pipe, which kolv shares.
        if (in_pipe[0] >= 0) fcntl(in_pipe[0], F_SETFL, fcntl(in_pipe[0], F_GETFL) | O_NONBLOCK);
        if (out_pipe[1] >= 0) {
            fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
            // A small pipe fills after little output, so that a non-blocking write can meet EAGAIN
            // while the parent sleeps through delay_ms.
            fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);
        }
    }

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) fail("chdir");
        switch (options.input) {
        case Input::pipe: dup2(in_pipe[0], 0); break;
        case Input::file: {
            const int fd = open(input_file.c_str(), O_RDONLY);
            dup2(fd, 0);
            close(fd);
            break;
        }
        case Input::directory: {
            const int fd = open("/", O_RDONLY | O_DIRECTORY);
            dup2(fd, 0);
            close(fd);
            break;
        }
        case Input::closed: close(0); break;
        }
        switch (options.output) {
        case Output::pipe:
        case Output::broken_pipe: dup2(out_pipe[1], 1); break;
        case Output::file: {
            const int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            close(fd);
            break;
        }
        case Output::closed: close(1); break;
        }
        if (surroundings.error_path.empty()) {
            dup2(err_pipe[1], 2);
        } else {
            const int fd = open(surroundings.error_path.c_str(), O_WRONLY);
            if (fd < 0) fail("open standard error");
            dup2(fd, 2);
            close(fd);
        }
        // The child must drop its copy of the input pipe's write end, or it would not see end of
        // file on its own input. The test above 2 spares the standard descriptors just set up and
        // skips the -1 entries.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            if (fd > 2) close(fd);
        }
        // Zero is a real limit, and a negative value means none. The limit survives the exec.
        if (surroundings.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(surroundings.file_size_limit),
                               static_cast<rlim_t>(surroundings.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail("setrlimit");
        }
        std::vector<char*> argv{const_cast<char*>("kolv")};
        // `options` is this function's own copy, so its strings can supply the writable pointers
        // that execv wants; a null pointer ends the list.
        for (std::string& argument : options.arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(kolv_binary(), argv.data());
        fail("execl");
    }
    // The parent gives up the child's ends. If it kept a write end, reading that pipe would not
    // come to end of file after the child exits.
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    close(err_pipe[1]);
    // A kolv that ends before reading all its input must fail the test, not
    // kill it.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    Run run;
    if (surroundings.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(surroundings.delay_ms));
    exchange(in_pipe[1], input, out_pipe[0], run.out, err_pipe[0], run.err);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    run = finish(child, run);
    // Read after the wait, when the child has finished writing.
    if (options.output == Output::file) run.out = read_file(output_file);
    return run;
}

std::vector<Run> run_kolv_together(const std::filesystem::path& folder, const std::vector<std::string>& inputs) {
    std::vector<pid_t> children;
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        // The number keeps the runs' files apart in the shared folder.
        const std::string stem = (folder / (".run" + std::to_string(n))).string();
        write_file(stem + ".in", inputs[n]);
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork");
        if (child == 0) {
            if (chdir(folder.c_str()) != 0) fail("chdir");
            const int in = open((stem + ".in").c_str(), O_RDONLY);
            const int out = open((stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) fail("open");
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execl(kolv_binary(), "kolv", static_cast<char*>(nullptr));
            fail("execl");
        }
        children.push_back(child);
    }
    std::vector<Run> runs;
    // Waiting starts once all are forked, so the runs can overlap. Results come in the order of
    // the inputs, whichever child ends first.
    for (std::size_t n = 0; n < children.size(); ++n) {
        Run run = finish(children[n], Run{});
        const std::string stem = (folder / (".run" + std::to_string(n))).string();
        run.out = read_file(stem + ".out");
        run.err = read_file(stem + ".err");
        // Leaves the folder without the helper files, so that a test listing it does not find
        // them.
        for (const char* suffix : {".in", ".out", ".err"}) std::filesystem::remove(stem + suffix);
        runs.push_back(run);
    }
    return runs;
}

Run run_kolv_at_terminal(const std::filesystem::path& folder, std::string_view typed, bool error_at_terminal) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("posix_openpt");
    const std::string slave_name = ptsname(master);
    int err_pipe[2] = {-1, -1};
    if (!error_at_terminal && pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    // Set the terminal up before anything is typed: no output processing, no
    // echo, and Ctrl-Z reaches kolv as a character instead of a signal.
    const int configured = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (configured < 0) throw std::runtime_error("open slave");
    termios mode{};
    tcgetattr(configured, &mode);
    // With OPOST on, newlines could reach the master as carriage return and newline, and the
    // output would differ from that of a pipe.
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG);
    tcsetattr(configured, TCSANOW, &mode);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // A new session has no controlling terminal, so the open that follows, without O_NOCTTY,
        // can make this one the child's.
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0) fail("open slave");
        if (chdir(folder.c_str()) != 0) fail("chdir");
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(error_at_terminal ? slave : err_pipe[1], 2);
        if (slave > 2) close(slave);
        close(master);
        close(configured);
        if (err_pipe[0] >= 0) {
            close(err_pipe[0]);
            close(err_pipe[1]);
        }
        execl(kolv_binary(), "kolv", static_cast<char*>(nullptr));
        fail("execl");
    }
    // The child inherited this descriptor and closes it after opening its own, so the slave side
    // stays open throughout and the master does not report EIO too early.
    close(configured);
    if (err_pipe[1] >= 0) close(err_pipe[1]);
    // Typed lines wait in the terminal's line discipline until kolv reads.
    std::size_t sent = 0;
    while (sent < typed.size()) {
        const ssize_t put = write(master, typed.data() + sent, typed.size() - sent);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
    }
    Run run;
    // Input was written above, hence -1. With errors at the terminal the error descriptor is -1
    // too, and both streams arrive in run.out.
    exchange(-1, {}, master, run.out, err_pipe[0], run.err);
    // Closing the master before the wait hangs up the terminal for a child that is still running.
    close(master);
    if (err_pipe[0] >= 0) close(err_pipe[0]);
    return finish(child, run);
}

}  // namespace test_support
