// Reading a flow file for the report, and writing its ranked file, through
// kolv's own statements. kolv's statements end the run on a bad record; here
// every statement declares its branches, so that one bad file is reported in
// a line and the next file is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "recordio/recordio.h"
#include "report/report.h"
#include "report/screening.h"

namespace kolv::report {
namespace {

using recordio::Branches;
using recordio::IoKind;
using recordio::IoOutcome;

constexpr const char* standard_input_path = "/dev/stdin";
constexpr std::string_view ranked_extension = ".KLV";

bool is_standard_input(std::string_view path) { return path == "-"; }

void set_message(FileReport& report, std::string_view text) {
    const std::size_t length = std::min(text.size(), sizeof report.message - 1);
    std::memcpy(report.message, text.data(), length);
    report.message[length] = '\0';
}

// "record R, column C: " and the condition's text, as its diagnostic says it.
void note_condition(FileReport& report, std::int32_t record) {
    recordio::CaughtCondition caught;
    recordio::describe_caught_condition(caught);
    char where[64] = {};
    if (record > 0 && caught.column > 0) {
        std::snprintf(where, sizeof where, "record %d, column %u: ", static_cast<int>(record), caught.column);
    } else if (record > 0) {
        std::snprintf(where, sizeof where, "record %d: ", static_cast<int>(record));
    }
    std::string text(where);
    text.append(caught.text());
    set_message(report, text);
}

bool open_flow_file(const char* path, FileReport& report) {
    const char* platform_path = is_standard_input(path) ? standard_input_path : path;
    const IoOutcome opened = recordio::open_unit_at_path(flow_file_unit, platform_path, "OLD", Branches::error);
    if (opened.kind != IoKind::error) return true;
    if (opened.code == recordio::condition::status_mismatch) {
        set_message(report, "cannot find file");
    } else {
        note_condition(report, 0);
    }
    return false;
}

// A record beyond the table is read only to say that there is one.
bool more_records_follow(FileReport& report) {
    static year_table scratch;
    const IoOutcome outcome = read_flow_entry(scratch, 0);
    if (outcome.kind == IoKind::end_of_file) return false;
    if (outcome.kind == IoKind::error && recordio::is_field_condition(outcome.code)) {
        note_condition(report, max_years + 1);
    } else if (outcome.kind == IoKind::error) {
        note_condition(report, 0);
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "record %d: ", static_cast<int>(max_years + 1));
        set_message(report, std::string(text).append(too_many_records_text));
    }
    return true;
}

// Every record into the table, each screened as read.
bool read_records(FileReport& report) {
    year_table& table = report.table;
    std::int32_t count = 0;
    for (;;) {
        if (count == max_years) {
            if (more_records_follow(report)) return false;
            break;
        }
        const IoOutcome outcome = read_flow_entry(table, count);
        if (outcome.kind == IoKind::end_of_file) break;
        if (outcome.kind == IoKind::error) {
            note_condition(report, recordio::is_field_condition(outcome.code) ? count + 1 : 0);
            return false;
        }
        const ScreenedRecord record{
            count + 1, recordio::last_record_text(flow_file_unit), table.years[count], &table.flows[count]};
        screen_record(report.screening, record);
        ++count;
    }
    table.record_count = count;
    return true;
}

std::string folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool same_file(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    if (stat(a, &first) != 0 || stat(b, &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The permission bits kolv gives a file it creates.
void give_created_mode(int handle) {
    const mode_t mask = umask(0);
    umask(mask);
    static_cast<void>(fchmod(handle, 0664 & ~mask));
}

// The condition just caught, as the message; always false.
bool caught_condition_as(std::string& message) {
    recordio::CaughtCondition caught;
    recordio::describe_caught_condition(caught);
    message.assign(caught.text());
    return false;
}

bool write_ranked_lines(const char* temporary, year_table& table, std::string& message) {
    if (recordio::open_unit_at_path(ranked_file_unit, temporary, "OLD", Branches::error).kind == IoKind::error) {
        return caught_condition_as(message);
    }
    const bool written = rank_and_write(table, Branches::error).kind != IoKind::error;
    // A unit whose write failed is still released by its closing.
    const bool closed = recordio::close_unit(ranked_file_unit, Branches::error).kind != IoKind::error;
    if (written && closed) return true;
    return caught_condition_as(message);
}

}  // namespace

std::string_view stem_of(std::string_view path) noexcept {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.substr(0, path.find('.'));
}

bool report_file(const char* path, const Options& options, FileReport& report) {
    report.name = path;
    report.message[0] = '\0';
    report.table.record_count = 0;
    report.study.record_count = 0;
    report.n = 0;
    report.nan_count = 0;
    report.incomplete_count = 0;
    report.left_out_count = 0;
    report.dependable_count = 0;
    begin_screening(report.screening);
    recordio::keep_record_texts(true);
    if (!open_flow_file(path, report)) return false;
    const bool read = read_records(report);
    const bool closed = recordio::close_unit(flow_file_unit, Branches::error).kind != IoKind::error;
    if (read && !closed) note_condition(report, 0);
    if (!read || !closed) return false;
    const year_table* years = &report.table;
    if (options.year_start > 1) {
        form_water_years(report.table, options.year_start, report.water, report.incomplete, report.incomplete_count);
        years = &report.water;
    }
    finish_screening(report.screening, report.name, report.incomplete, report.incomplete_count);
    select_study(*years, options, report);
    rank_report(report.study, options, report);
    return true;
}

bool write_ranked_file(const char* path, FileReport& report, std::string& message) {
    if (is_standard_input(path)) {
        message = "standard input has no folder for a ranked file";
        return false;
    }
    const std::string folder = folder_of(path);
    const std::string stem(stem_of(path));
    const std::string target = folder + stem + std::string(ranked_extension);
    if (same_file(path, target.c_str())) {
        message = target + " would replace the flow file";
        return false;
    }
    std::string temporary = folder + "." + stem + std::string(ranked_extension) + ".XXXXXX";
    const int handle = mkstemp(temporary.data());
    if (handle < 0) {
        message = temporary + ": " + std::strerror(errno);
        return false;
    }
    give_created_mode(handle);
    close(handle);
    if (!write_ranked_lines(temporary.c_str(), report.table, message)) {
        unlink(temporary.c_str());
        message = target + ": " + message;
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        message = target + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kolv::report
