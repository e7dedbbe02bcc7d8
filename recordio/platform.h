// The platform beneath the record I/O layer: the only place that makes
// operating-system calls. Everything else in recordio is plain logic.
//
// Each call returns its result and, on failure, the platform's error number;
// nothing here raises diagnostics or decides outcomes. A fault hook lets
// tests make any call fail (or run a side effect first) without touching the
// file system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recordio/device_kind.h"

namespace recordio::platform {

// The result of a call: `value` (a count, a descriptor, a size) when `error`
// is 0, else the platform's error number.
struct Result {
    std::int64_t value = 0;
    int error = 0;
    constexpr bool failed() const { return error != 0; }
};

struct EntryStatus {
    bool exists = false;
    bool directory = false;
    bool regular = false;  // a regular file, which can be positioned
};

enum class Access : std::uint8_t { read_write, read_only, write_only };

// Standard descriptors.
inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Process set-up: SIGPIPE and SIGXFSZ ignored (a closed pipe and a write past
// the file-size limit become write errors, EPIPE and EFBIG),
// standard descriptors that are closed are reserved so that no file can be
// opened on them, and reads and writes on them fail as on a closed stream.
void prepare_process() noexcept;

// `cleanup` runs when a signal that ends the process (hang-up, interrupt,
// quit, terminate) arrives, before the signal takes its course; it must only
// make calls that are safe in a signal handler. Signals that were ignored at
// start stay ignored.
void on_termination_signal(void (*cleanup)() noexcept) noexcept;

// The floating-point environment: no traps, round to nearest.
void set_floating_point_environment() noexcept;

[[noreturn]] void exit_process(int status) noexcept;

// --- names
EntryStatus entry_status(const char* name) noexcept;
Result create_empty_file(const char* name) noexcept;  // 0664 before the umask; an existing file is kept

// --- files
Result open_file(const char* name, Access access) noexcept;  // value: handle
Result copy_handle(int handle) noexcept;                     // value: a new handle on the same open file
// Which file a descriptor is open on: two descriptors with the same device
// and inode are the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What one look at an open file tells: its kind, whether its permission
// bits grant nobody write access, whether it can be positioned (a pipe, a
// FIFO or a terminal cannot: it is read and written in order), its identity
// and its permission bits.
struct HandleStatus {
    DeviceKind device = DeviceKind::other;
    bool directory = false;
    bool grants_no_write = false;
    bool positionable = false;
    FileIdentity identity{};
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};
HandleStatus handle_status(int handle) noexcept;
DeviceKind device_kind(int handle) noexcept;
Result read_at(int handle, char* bytes, std::size_t count, std::uint64_t offset) noexcept;
Result write_at(int handle, const char* bytes, std::size_t count, std::uint64_t offset) noexcept;  // all or failure
Result file_size(int handle) noexcept;
Result cut_file(int handle, std::uint64_t length) noexcept;
Result close_file(int handle) noexcept;
// An exclusive advisory lock on the whole file, waited for; released when the
// descriptor is closed. A file system that keeps no locks counts as locked.
Result lock_file(int handle) noexcept;

// --- replacing a file
// Paths of files, with room for a suffix.
inline constexpr std::size_t path_capacity = 4096 + 16;
// The path of the file a name stands for, symbolic links followed; the
// name itself when the platform cannot tell.
void resolve_name(const char* name, char (&path)[path_capacity]) noexcept;
// A new empty file beside `path` (same folder), open for writing, readable
// and writable by its owner only; its path goes to `created`. Value: handle.
Result create_file_beside(const char* path, char (&created)[path_capacity]) noexcept;
Result set_mode(int handle, unsigned mode) noexcept;
Result set_owner(int handle, unsigned owner, unsigned group) noexcept;
Result sync_file(int handle) noexcept;                          // its bytes on the disk
Result rename_file(const char* from, const char* to) noexcept;  // replaces `to` in one step
Result remove_file(const char* name) noexcept;

// --- in order: the standard streams and files that cannot be positioned.
// Interrupted calls are retried; a descriptor that is not ready yet
// (EAGAIN, EWOULDBLOCK) is waited for, not reported.
Result read_stream(int handle, char* bytes, std::size_t count) noexcept;
Result write_stream(int handle, const char* bytes, std::size_t count) noexcept;  // all or failure

// The error number for a unit table that has no free entry.
int too_many_files_error() noexcept;
// The error number for a statement on a unit that has no file.
int bad_handle_error() noexcept;

// The platform's description of an error number, without a final full stop
// or line end; "Unknown error" when it has none. At most `capacity` - 1
// characters, NUL-terminated.
void describe_error(int error, char* text, std::size_t capacity) noexcept;

// --- fault injection (tests only)
enum class Call : std::uint8_t {
    entry_status,
    create_empty_file,
    open_file,
    read_at,
    write_at,
    file_size,
    cut_file,
    close_file,
    read_stream,
    write_stream,
    lock_file,
    create_file_beside,
    set_mode,
    set_owner,
    sync_file,
    rename_file,
    remove_file,
};

// Called before each platform call. Return 0 to let the call run, or an
// error number to make it fail with that number instead.
using FaultHook = int (*)(Call call, const char* name, int handle, void* context);
void set_fault_hook(FaultHook hook, void* context) noexcept;

}  // namespace recordio::platform
