// POSIX implementation of the platform calls.
#include "recordio/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace recordio::platform {
namespace {

// Wraps POSIX calls so that callers get a plain value or an errno number back and never touch
// errno themselves. Operations that can be made to fail ask the fault hook first, then make the
// system call, retrying or waiting where an interruption or a descriptor that is not ready would
// otherwise surface as an error. Two bits of process-wide state steer this: the hook with its
// context, and the record of standard descriptors found closed, which prepare_process fills and
// the stream calls consult. prepare_process therefore has to run before any file is opened, since
// a closed standard number would be handed to the next open.
FaultHook fault_hook = nullptr;
void* fault_context = nullptr;

// Standard descriptors that were closed when the process started. They are
// held open on /dev/null so that no file lands on them, and behave as the
// closed streams they are.
bool closed_at_start[3] = {false, false, false};

// Zero means the real call goes ahead, and that is also the answer when no hook is set. Calls that
// work on a name pass -1 as the handle, and calls that work on a handle pass a null name.
int injected(Call call, const char* name, int handle) noexcept {
    return fault_hook == nullptr ? 0 : fault_hook(call, name, handle, fault_context);
}

// The range test comes first because it guards the array index: handles from 3 up, and negative
// ones, are never looked up.
bool is_closed_stream(int handle) noexcept { return handle >= 0 && handle <= 2 && closed_at_start[handle]; }

Result failure(int error) noexcept { return {0, error}; }
Result success(std::int64_t value) noexcept { return {value, 0}; }

// strerror_r comes in two shapes; accept either.
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) noexcept {
    // The int-returning strerror_r fills the buffer and reports 0. Any other result leaves no text
    // to trust, so null stands for "no description".
    return result == 0 ? buffer : nullptr;
}
// The pointer-returning strerror_r may hand back a string of its own and leave the buffer
// untouched, so its result is used rather than the buffer. Overload resolution picks the shape at
// compile time, which leaves the other one unused.
[[maybe_unused]] const char* chosen_text(const char* result, const char* /*buffer*/) noexcept { return result; }

bool not_ready(int error) noexcept {
#if EAGAIN == EWOULDBLOCK
    return error == EAGAIN;
#else
    // Compiled only where the two numbers differ; where they are equal, the second comparison
    // would repeat the first.
    return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

// A non-blocking descriptor that has nothing for us yet: wait until it has.
void wait_until_ready(int handle, short events) noexcept {
    // The timeout of -1 waits without limit. Only an interrupted poll is repeated; after any other
    // outcome the caller tries its read or write again, and that call reports a real error.
    pollfd watched{handle, events, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

void prepare_process() noexcept {
    static_cast<void>(signal(SIGPIPE, SIG_IGN));  // cannot fail for a valid signal
    static_cast<void>(signal(SIGXFSZ, SIG_IGN));
    for (int handle = 0; handle <= 2; ++handle) {
        // Only EBADF shows that the descriptor is closed; one that is open is left alone.
        if (fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free number. As the loop goes upwards, the lower descriptors are
        // already taken, so with only 1 closed the result is 1 and matches `handle`.
        const int reserved = open("/dev/null", O_RDWR | O_NOCTTY);
        if (reserved == handle) {
            closed_at_start[handle] = true;
        } else if (reserved >= 0) {
            close(reserved);
        }
    }
}

namespace {

void (*termination_cleanup)() noexcept = nullptr;

// The signal stays blocked while its handler runs, so the raised copy is delivered on return and
// then meets the default action that SA_RESETHAND restored.
extern "C" void run_termination_cleanup(int signal_number) {
    if (termination_cleanup != nullptr) termination_cleanup();
    // The handler was reset on entry: the signal, raised again, ends the
    // process as it would have.
    static_cast<void>(raise(signal_number));
}

}  // namespace

void on_termination_signal(void (*cleanup)() noexcept) noexcept {
    // A later call only swaps the function; the handlers installed by the first one read the
    // pointer when a signal arrives. The pointer is set before any handler is installed, so an
    // early signal already finds it.
    const bool installed = termination_cleanup != nullptr;
    termination_cleanup = cleanup;
    if (installed) return;
    constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    for (const int signal_number : ending_signals) {
        struct sigaction current {};
        // A signal inherited as ignored, as under nohup, must not start ending the process.
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handled {};
        handled.sa_handler = run_termination_cleanup;
        handled.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&handled.sa_mask);
        sigaction(signal_number, &handled, nullptr);
    }
}

void set_floating_point_environment() noexcept {
    // Loading the default environment replaces the rounding mode too, so the rounding call has to
    // come second. Both settings belong to the calling thread.
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(FE_TONEAREST);
}

// Skips atexit handlers, static destructors and the flushing of stdio buffers, so anything still
// buffered must be written beforehand.
void exit_process(int status) noexcept { _exit(status); }

EntryStatus entry_status(const char* name) noexcept {
    if (injected(Call::entry_status, name, -1) != 0) return {};
    struct stat info {};
    // stat follows symbolic links, so a dangling link counts as absent, as does any name whose
    // lookup fails for another reason.
    if (stat(name, &info) != 0) return {};
    return {true, S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

Result create_empty_file(const char* name) noexcept {
    if (const int error = injected(Call::create_empty_file, name, -1)) return failure(error);
    // With neither O_EXCL nor O_TRUNC, a file that is already there opens with its contents
    // intact.
    const int handle = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0664);
    if (handle < 0) return failure(errno);
    close(handle);
    return success(0);
}

Result open_file(const char* name, Access access) noexcept {
    if (const int error = injected(Call::open_file, name, -1)) return failure(error);
    // Indexed by the value of Access, so the order must match the enum: read_only is 1 and picks
    // O_RDONLY.
    static constexpr int flags[] = {O_RDWR, O_RDONLY, O_WRONLY};
    const int handle = open(name, flags[static_cast<int>(access)] | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) return failure(errno);
    return success(handle);
}

Result copy_handle(int handle) noexcept {
    if (is_closed_stream(handle)) return failure(EBADF);
    // The 3 asks for the lowest free descriptor from 3 up, so a copy never lands on a standard
    // stream. The copy shares its file position with the original.
    const int copy = fcntl(handle, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return failure(errno);
    return success(copy);
}

HandleStatus handle_status(int handle) noexcept {
    if (is_closed_stream(handle)) return {};
    struct stat info {};
    if (fstat(handle, &info) != 0) return {};
    HandleStatus status;
    status.directory = S_ISDIR(info.st_mode);
    // Mode 0444 has none of the three write bits and gives true; 0644 has the owner's and gives
    // false.
    status.grants_no_write = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Moving by 0 from the current position changes nothing and fails on pipes, FIFOs and sockets.
    status.positionable = lseek(handle, 0, SEEK_CUR) >= 0;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    status.mode = static_cast<unsigned>(info.st_mode & 07777);
    status.owner = static_cast<unsigned>(info.st_uid);
    status.group = static_cast<unsigned>(info.st_gid);
    if (S_ISREG(info.st_mode)) {
        status.device = DeviceKind::regular_file;
    } else if (S_ISFIFO(info.st_mode)) {
        status.device = DeviceKind::pipe;
    } else if (isatty(handle) == 1) {
        status.device = DeviceKind::terminal;
    }
    return status;
}

DeviceKind device_kind(int handle) noexcept { return handle_status(handle).device; }

Result read_at(int handle, char* bytes, std::size_t count, std::uint64_t offset) noexcept {
    if (const int error = injected(Call::read_at, nullptr, handle)) return failure(error);
    for (;;) {
        const ssize_t got = pread(handle, bytes, count, static_cast<off_t>(offset));
        // May be fewer bytes than asked for; 0 means the offset is at or past the end of the file.
        if (got >= 0) return success(got);
        if (errno != EINTR) return failure(errno);
    }
}

Result write_at(int handle, const char* bytes, std::size_t count, std::uint64_t offset) noexcept {
    if (const int error = injected(Call::write_at, nullptr, handle)) return failure(error);
    std::size_t done = 0;
    while (done < count) {
        // Resumes after a partial write: of 100 bytes at offset 500, if 60 go out, the next call
        // writes 40 at 560.
        const ssize_t put = pwrite(handle, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return failure(errno);
        // A write that makes no progress becomes EIO, since looping on it might never end.
        if (put == 0) return failure(EIO);
        done += static_cast<std::size_t>(put);
    }
    return success(static_cast<std::int64_t>(done));
}

Result file_size(int handle) noexcept {
    if (const int error = injected(Call::file_size, nullptr, handle)) return failure(error);
    // Leaves the file position at the end. read_at and write_at carry their own offsets and are
    // not affected.
    const off_t end = lseek(handle, 0, SEEK_END);
    if (end < 0) return failure(errno);
    return success(end);
}

Result cut_file(int handle, std::uint64_t length) noexcept {
    if (const int error = injected(Call::cut_file, nullptr, handle)) return failure(error);
    // A length beyond the current end extends the file with zero bytes instead of cutting it.
    while (ftruncate(handle, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return failure(errno);
    }
    return success(0);
}

Result close_file(int handle) noexcept {
    if (const int error = injected(Call::close_file, nullptr, handle)) {
        close(handle);  // the descriptor is released whatever is reported
        return failure(error);
    }
    // An interrupted close has released the descriptor all the same on Linux;
    // retrying could close a descriptor opened since.
    if (close(handle) != 0 && errno != EINTR) return failure(errno);
    return success(0);
}

Result lock_file(int handle) noexcept {
    if (const int error = injected(Call::lock_file, nullptr, handle)) return failure(error);
    while (flock(handle, LOCK_EX) != 0) {
        // These errors mean that locking is not available here, so the caller goes on as if it
        // held the lock.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return success(0);
        if (errno != EINTR) return failure(errno);
    }
    return success(0);
}

static_assert(PATH_MAX <= 4096, "realpath writes at most PATH_MAX bytes");

void resolve_name(const char* name, char (&path)[path_capacity]) noexcept {
    if (realpath(name, path) != nullptr) return;
    // After a failed realpath the contents of `path` are unspecified, so the name is copied over
    // them, up to 4111 bytes plus the NUL.
    const std::size_t length = std::min(std::strlen(name), sizeof path - 1);
    std::memcpy(path, name, length);
    path[length] = '\0';
}

Result create_file_beside(const char* path, char (&created)[path_capacity]) noexcept {
    if (const int error = injected(Call::create_file_beside, path, -1)) return failure(error);
    constexpr char suffix[] = ".XXXXXX";
    const std::size_t length = std::strlen(path);
    // sizeof suffix is 8 with its NUL, so the longest path that fits in 4112 bytes has 4104
    // characters.
    if (length + sizeof suffix > sizeof created) return failure(ENAMETOOLONG);
    std::memcpy(created, path, length);
    std::memcpy(created + length, suffix, sizeof suffix);
    // Replaces the six X's in `created` with characters that make the name unique, so the caller
    // reads the final path there.
    const int handle = mkostemp(created, O_CLOEXEC);
    if (handle < 0) return failure(errno);
    return success(handle);
}

Result set_mode(int handle, unsigned mode) noexcept {
    if (const int error = injected(Call::set_mode, nullptr, handle)) return failure(error);
    if (fchmod(handle, static_cast<mode_t>(mode)) != 0) return failure(errno);
    return success(0);
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so a caller restoring both
// applies set_mode afterwards.
Result set_owner(int handle, unsigned owner, unsigned group) noexcept {
    if (const int error = injected(Call::set_owner, nullptr, handle)) return failure(error);
    if (fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) return failure(errno);
    return success(0);
}

Result sync_file(int handle) noexcept {
    if (const int error = injected(Call::sync_file, nullptr, handle)) return failure(error);
    while (fsync(handle) != 0) {
        if (errno != EINTR) return failure(errno);
    }
    return success(0);
}

Result rename_file(const char* from, const char* to) noexcept {
    if (const int error = injected(Call::rename_file, from, -1)) return failure(error);
    // Works only within one file system, which a file made by create_file_beside in the target's
    // folder satisfies.
    if (std::rename(from, to) != 0) return failure(errno);
    return success(0);
}

Result remove_file(const char* name) noexcept {
    if (const int error = injected(Call::remove_file, name, -1)) return failure(error);
    if (unlink(name) != 0) return failure(errno);
    return success(0);
}

Result read_stream(int handle, char* bytes, std::size_t count) noexcept {
    if (const int error = injected(Call::read_stream, nullptr, handle)) return failure(error);
    // The descriptor is really open on /dev/null, where a read would look like an ordinary end of
    // file; EBADF keeps it behaving as closed.
    if (is_closed_stream(handle)) return failure(EBADF);
    for (;;) {
        const ssize_t got = read(handle, bytes, count);
        if (got >= 0) return success(got);
        if (not_ready(errno)) {
            wait_until_ready(handle, POLLIN);
        } else if (errno != EINTR) {
            return failure(errno);
        }
    }
}

Result write_stream(int handle, const char* bytes, std::size_t count) noexcept {
    if (const int error = injected(Call::write_stream, nullptr, handle)) return failure(error);
    // Without this test, /dev/null would swallow the bytes and the write would count as done.
    if (is_closed_stream(handle)) return failure(EBADF);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = write(handle, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && not_ready(errno)) {
            wait_until_ready(handle, POLLOUT);
            continue;
        }
        if (put < 0) return failure(errno);
        if (put == 0) return failure(EIO);
        done += static_cast<std::size_t>(put);
    }
    return success(static_cast<std::int64_t>(done));
}

int too_many_files_error() noexcept { return EMFILE; }
int bad_handle_error() noexcept { return EBADF; }

void describe_error(int error, char* text, std::size_t capacity) noexcept {
    if (capacity == 0) return;
    char scratch[256] = {};
    const char* found = chosen_text(strerror_r(error, scratch, sizeof scratch), scratch);
    if (found == nullptr || *found == '\0') found = "Unknown error";
    std::size_t length = std::strlen(found);
    // Strips every trailing full stop and line end, in whatever order they come.
    while (length > 0 && (found[length - 1] == '\n' || found[length - 1] == '\r' || found[length - 1] == '.')) {
        --length;
    }
    // Leaves room for the NUL: with a capacity of 8, "Permission denied" becomes "Permiss".
    if (length >= capacity) length = capacity - 1;
    std::memcpy(text, found, length);
    text[length] = '\0';
}

// A null hook turns injection off. The context is handed back unchanged on each call, so what it
// points to must outlive the hook's use.
void set_fault_hook(FaultHook hook, void* context) noexcept {
    fault_hook = hook;
    fault_context = context;
}

}  // namespace recordio::platform
