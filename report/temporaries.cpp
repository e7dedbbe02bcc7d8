#include "report/temporaries.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kolv::report {
namespace {

// Read by the handler only while `held` is set, and changed only while it is not.
std::string held_path;
volatile sig_atomic_t held = 0;

constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void remove_held_temporary(int signal_number) {
    if (held != 0) static_cast<void>(unlink(held_path.c_str()));
    // The handler was reset on entry: raised again, the signal ends the run as it would have.
    static_cast<void>(raise(signal_number));
}

// Once, at the first temporary; a signal the run was started ignoring stays ignored.
void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal_number : ending_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handled {};
        handled.sa_handler = remove_held_temporary;
        handled.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&handled.sa_mask);
        static_cast<void>(sigaction(signal_number, &handled, nullptr));
    }
}

}  // namespace

int make_temporary(const std::string& folder, std::string& path) {
    install_handlers();
    path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(".kolv-XXXXXX");
    // No signal between its making and its being held.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int handle = mkstemp(path.data());
    const int error = errno;
    if (handle >= 0) {
        held_path = path;
        held = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return handle;
}

void release_temporary() noexcept { held = 0; }

unsigned creation_mask() noexcept {
    static const mode_t mask = [] {
        const mode_t read = umask(0);
        umask(read);
        return read;
    }();
    return mask;
}

}  // namespace kolv::report
