// What the fuzz targets share: a check that aborts (so libFuzzer keeps the
// input), scratch files with names short enough for the 25 columns of a unit
// name, and the shape rules of output fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_support {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzz_support::fail(#condition, __FILE__, __LINE__))

// One scratch file per target and process, removed when the fuzzer exits.
// "/tmp/kf" + tag + pid stays within 25 columns.
inline const std::string& scratch_path(std::string_view tag) {
    static const std::string path = "/tmp/kf" + std::string(tag) + std::to_string(getpid());
    static const bool removed_at_exit = [] {
        std::atexit([] { unlink(path.c_str()); });
        return true;
    }();
    static_cast<void>(removed_at_exit);
    FUZZ_CHECK(path.size() <= 25);
    return path;
}

inline void write_whole_file(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(put > 0);
        done += static_cast<std::size_t>(put);
    }
    FUZZ_CHECK(close(fd) == 0);
}

inline std::string read_whole_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    std::string bytes;
    char block[4096];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        FUZZ_CHECK(got >= 0);
        if (got == 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    FUZZ_CHECK(close(fd) == 0);
    return bytes;
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size);
}

inline std::uint32_t load32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
           static_cast<std::uint32_t>(bytes[2]) << 16U | static_cast<std::uint32_t>(bytes[3]) << 24U;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An Iw field of v: exact.
inline std::string integer_field(std::int16_t v, std::uint32_t w) {
    const std::string text = std::to_string(v);
    if (text.size() > w) return std::string(w, '*');
    return std::string(w - text.size(), ' ') + text;
}

// An Fw.d field of x: exact for zeros, infinities and NaNs; for other values
// the shape (asterisks, or a right-justified number with exactly d digits
// after its point and no needless leading zero).
inline bool real_field_has_shape(std::string_view field, float x, std::uint32_t d) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const bool negative = (bits >> 31U) != 0;
    const std::size_t w = field.size();
    if ((bits & 0x7FFFFFFFU) == 0) {
        std::string text;
        if (w >= d + 2) {
            text = "0." + std::string(d, '0');
        } else if (w == d + 1) {
            text = "." + std::string(d, '0');
        } else {
            return field == std::string(w, '*');
        }
        return field == std::string(w - text.size(), ' ') + text;
    }
    if ((bits & 0x7F800000U) == 0x7F800000U) {
        const bool nan = (bits & 0x007FFFFFU) != 0;
        const std::string text = std::string(negative ? "-" : "") + (nan ? "NaN" : "Inf");
        if (text.size() > w) return field == std::string(w, '*');
        return field == text + std::string(w - text.size(), ' ');
    }
    if (field.find_first_not_of('*') == std::string_view::npos) return true;
    std::size_t at = field.find_first_not_of(' ');
    if (at == std::string_view::npos) return false;
    if (field[at] == '-') {
        if (!negative) return false;
        ++at;
    }
    const std::size_t point = field.find('.', at);
    if (point == std::string_view::npos || field.size() - point - 1 != d) return false;
    for (std::size_t i = at; i < field.size(); ++i) {
        if (i != point && !is_digit(field[i])) return false;
    }
    const std::string_view whole = field.substr(at, point - at);
    if (whole.size() > 1 && whole[0] == '0') return false;
    return true;
}

}  // namespace fuzz_support
