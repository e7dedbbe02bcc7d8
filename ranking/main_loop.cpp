// The dialogue: banner once, then one cycle per flow file until an empty
// line or a name that does not exist.
#include <algorithm>
#include <cstring>

#include "ranking/ranking.h"
#include "recordio/recordio.h"

namespace kolv {
namespace {

using recordio::Branches;
using recordio::IoKind;

constexpr std::string_view banner[] = {
    "************************************************",
    "*                                              *",
    "*      Q E L   WATER RESOURCES UTILITIES       *",
    "*                                              *",
    "*                  K O L V                     *",
    "*                                              *",
    "*     U N I X   VERSION AS ON 17-02-92         *",
    "*                                              *",
    "*                                              *",
    "*   To rank monthly streamflow data            *",
    "*                                              *",
    "*                                              *",
    "************************************************",
};

constexpr std::string_view prompt = "Enter data file name - press return key to exit";
constexpr std::string_view missing_file = "Finished or cannot find file";
constexpr std::string_view announcement = " Creating ranked file ";
constexpr std::string_view open_failure = "ERROR Opening Input files";
constexpr std::string_view ranked_extension = ".KLV";

// One table serves all cycles: read_flow_file refills it from entry 0 and sets record_count, so
// entries past that count may still hold an earlier file's values.
year_table table;
char input_name[name_length];
char output_name[name_length];

// The view spans the whole array, trailing blanks included; no terminator marks the end of a name.
std::string_view text_of(const char (&name)[name_length]) { return {name, name_length}; }

void write_banner() {
    for (const std::string_view line : banner) recordio::write_console_line({line});
}

}  // namespace

// The stem is what stands before the first point, so "A.B.DAT" gives "A.KLV". A name with no point
// has an empty stem and gives just ".KLV". The blank fill comes first because the two copies leave
// the rest of the output untouched.
void derive_output_name(const char (&input)[name_length], char (&output)[name_length]) noexcept {
    const char* point = std::find(input, input + name_length, '.');
    const auto stem = point == input + name_length ? 0 : static_cast<std::size_t>(point - input);
    std::fill(output, output + name_length, ' ');
    std::copy_n(input, stem, output);
    // A long stem leaves less room: with the point in the last position only "." of the extension
    // fits, and the copy stays inside the array.
    const std::size_t extension = std::min(ranked_extension.size(), name_length - stem);
    std::copy_n(ranked_extension.data(), extension, output + stem);
}

// The loop has no break or return; its own ways out are the two stop_program calls.
[[noreturn]] void run_dialogue(Here called_from) {
    const recordio::RoutineScope scope(called_from);
    write_banner();
    for (;;) {
        recordio::write_console_line({prompt});
        // A failed read asks again instead of ending the run.
        if (recordio::read_console_line(input_name, Branches::error).kind == IoKind::error) continue;
        // An empty line has no test of its own and goes through this one too.
        if (!recordio::file_exists(text_of(input_name))) {
            recordio::write_console_line({missing_file});
            recordio::stop_program();
        }
        derive_output_name(input_name, output_name);
        recordio::write_console_line({announcement, text_of(output_name)});
        // The error branch brings a failed open back here, so that the run stops with open_failure
        // as its text.
        if (recordio::open_unit({flow_file_unit, text_of(input_name), "OLD", {}}, Branches::error).kind ==
            IoKind::error) {
            recordio::stop_program(open_failure);
        }
        // Connected before the flow file is read, since rank_and_write expects the unit to be
        // open.
        recordio::open_unit({ranked_file_unit, text_of(output_name), "UNKNOWN", "LIST"}, Branches::none);
        // The flow file into the table, then the ranked file from it.
        read_flow_file(table);
        rank_and_write(table);
        // Both units are released here because the next cycle opens the same two numbers for other
        // files.
        recordio::close_unit(flow_file_unit, Branches::none);
        recordio::close_unit(ranked_file_unit, Branches::none);
    }
}

}  // namespace kolv
