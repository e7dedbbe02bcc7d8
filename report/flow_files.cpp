// Reading a flow file for the report, and writing its ranked file, through
// kolv's own statements. kolv's statements end the run on a bad record; here
// every statement declares its branches, so that one bad file is reported in
// a line and the next file is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recordio/recordio.h"
#include "report/output_paths.h"
#include "report/report.h"
#include "report/screening.h"
#include "report/temporaries.h"

namespace kolv::report {
namespace {

using recordio::Branches;
using recordio::IoKind;
using recordio::IoOutcome;

bool is_standard_input(std::string_view path) { return path == "-"; }

// Text longer than 1199 bytes is cut to fit message[1200], which keeps a place for the closing
// zero.
void set_message(FileReport& report, std::string_view text) {
    const std::size_t length = std::min(text.size(), sizeof report.message - 1);
    std::memcpy(report.message, text.data(), length);
    report.message[length] = '\0';
}

// "record R, column C: " and the condition's text, as its diagnostic says it.
void note_condition(FileReport& report, std::int32_t record) {
    recordio::CaughtCondition caught;
    recordio::describe_caught_condition(caught);
    // The longest prefix, with ten digits for the record and ten for the column, takes 38
    // characters and its closing zero, so 64 are enough.
    char where[64] = {};
    // Records count from 1, so 0 stands for a condition tied to no record and leaves the prefix
    // empty. A column of 0 drops only the column.
    if (record > 0 && caught.column > 0) {
        std::snprintf(where, sizeof where, "record %d, column %u: ", static_cast<int>(record), caught.column);
    } else if (record > 0) {
        std::snprintf(where, sizeof where, "record %d: ", static_cast<int>(record));
    }
    std::string text(where);
    text.append(caught.text());
    set_message(report, text);
}

// Standard input is descriptor 0 itself, read from where it stands.
bool open_flow_file(const char* path, FileReport& report) {
    const IoOutcome opened = is_standard_input(path)
                                 ? recordio::open_unit_on_handle(flow_file_unit, STDIN_FILENO, Branches::error)
                                 : recordio::open_unit_at_path(flow_file_unit, path, "OLD", Branches::error);
    if (opened.kind != IoKind::error) return true;
    if (opened.code == recordio::condition::status_mismatch) {
        // Not found by its name: what the system says of it.
        struct stat info {};
        set_message(report, stat(path, &info) != 0 ? std::strerror(errno) : "cannot find file");
    } else {
        note_condition(report, 0);
    }
    return false;
}

// A record beyond the table is read only to say that there is one.
bool more_records_follow(FileReport& report) {
    // The extra record is read into entry 0 of a table of its own, because the report's table is
    // full and entry max_years would lie beyond its end.
    static year_table scratch;
    const IoOutcome outcome = read_flow_entry(scratch, 0);
    // End of file here means the file holds exactly max_years records, which is accepted. Every
    // other outcome leaves a message and makes read_records fail.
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
        const ScreenedRecord record{count + 1,
                                    recordio::last_record_text(flow_file_unit),
                                    table.years[count],
                                    &table.flows[count],
                                    recordio::last_record_rest_skipped(flow_file_unit)};
        screen_record(report.screening, record);
        ++count;
    }
    table.record_count = count;
    return true;
}

std::string folder_of(std::string_view path) {
    // The slash stays in the result: "a/b.x" gives "a/" and "b.x" gives an empty string, so a file
    // name can be appended in both cases.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// A ranked file that is a symbolic link: the file it leads to is replaced,
// as kolv does. `link` becomes what the link leads to.
std::string followed_link(const std::string& target, struct stat& link) {
    char* resolved = realpath(target.c_str(), nullptr);
    if (resolved == nullptr) return target;
    std::string followed(resolved);
    std::free(resolved);
    if (stat(followed.c_str(), &link) != 0) link.st_mode = 0;
    return followed;
}

// The owner and permission bits of the ranked file replaced (the owner only
// where the process may give it away), else those kolv gives a file it creates.
void give_mode(int handle, const struct stat* replaced) {
    if (replaced != nullptr) {
        if (replaced->st_uid != geteuid() || replaced->st_gid != getegid()) {
            // Not ours to give away: the file is still the user's, with its mode.
            if (fchown(handle, replaced->st_uid, replaced->st_gid) != 0) errno = 0;
        }
        static_cast<void>(fchmod(handle, replaced->st_mode & 07777));
        return;
    }
    static_cast<void>(fchmod(handle, 0664 & ~creation_mask()));
}

// The condition just caught, as the message; always false.
bool caught_condition_as(std::string& message) {
    recordio::CaughtCondition caught;
    recordio::describe_caught_condition(caught);
    message.assign(caught.text());
    return false;
}

bool write_ranked_lines(const char* temporary, year_table& table, std::string& message) {
    // "OLD" fits because mkstemp has already created the file under this name.
    if (recordio::open_unit_at_path(ranked_file_unit, temporary, "OLD", Branches::error).kind == IoKind::error) {
        return caught_condition_as(message);
    }
    const bool written = rank_and_write(table, Branches::error).kind != IoKind::error;
    // A unit whose write failed is still released by its closing.
    const bool closed = recordio::close_unit(ranked_file_unit, Branches::error).kind != IoKind::error;
    // Closing can fail after every line was accepted, so both results must be good before the
    // caller may rename the file.
    if (written && closed) return true;
    return caught_condition_as(message);
}

}  // namespace

// "a/b.c.d" gives "b", and a name without a dot is returned whole. The folder is removed first, so
// a dot in a folder's name does not end the stem.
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
    // That it replaces no flow file was checked before the run began.
    const std::string target = ranked_file_path(path);
    struct stat replaced {};
    const bool exists = lstat(target.c_str(), &replaced) == 0;
    const std::string written = exists && S_ISLNK(replaced.st_mode) ? followed_link(target, replaced) : target;
    std::string temporary;
    const int handle = make_temporary(folder_of(written), temporary);
    if (handle < 0) {
        message = target + ": " + std::strerror(errno);
        return false;
    }
    give_mode(handle, exists && S_ISREG(replaced.st_mode) ? &replaced : nullptr);
    close(handle);
    bool done = write_ranked_lines(temporary.c_str(), report.table, message);
    if (!done) message = target + ": " + message;
    if (done && rename(temporary.c_str(), written.c_str()) != 0) {
        message = target + ": " + std::strerror(errno);
        done = false;
    }
    if (!done) unlink(temporary.c_str());
    release_temporary();
    return done;
}

}  // namespace kolv::report
