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

#include "recordio/recordio.h"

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
};

enum class Access : std::uint8_t { read_write, read_only, write_only };

// Standard descriptors.
inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Process set-up: SIGPIPE ignored (a closed pipe becomes a write error),
// standard descriptors that are closed are reserved so that no file can be
// opened on them, and reads and writes on them fail as on a closed stream.
void prepare_process() noexcept;

// The floating-point environment: no traps, round to nearest.
void set_floating_point_environment() noexcept;

[[noreturn]] void exit_process(int status) noexcept;

// --- names
EntryStatus entry_status(const char* name) noexcept;
Result create_empty_file(const char* name) noexcept;  // 0664 before the umask; an existing file is kept

// --- files
Result open_file(const char* name, Access access) noexcept;  // value: handle
// What one look at an open file tells: its kind, and whether its permission
// bits grant nobody write access.
struct HandleStatus {
    DeviceKind device = DeviceKind::other;
    bool grants_no_write = false;
};
HandleStatus handle_status(int handle) noexcept;
DeviceKind device_kind(int handle) noexcept;
Result read_at(int handle, char* bytes, std::size_t count, std::uint64_t offset) noexcept;
Result write_at(int handle, const char* bytes, std::size_t count, std::uint64_t offset) noexcept;  // all or failure
Result file_size(int handle) noexcept;
Result cut_file(int handle, std::uint64_t length) noexcept;
Result close_file(int handle) noexcept;

// --- standard streams
Result read_stream(int handle, char* bytes, std::size_t count) noexcept;         // interrupted reads retried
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
};

// Called before each platform call. Return 0 to let the call run, or an
// error number to make it fail with that number instead.
using FaultHook = int (*)(Call call, const char* name, int handle, void* context);
void set_fault_hook(FaultHook hook, void* context) noexcept;

}  // namespace recordio::platform
