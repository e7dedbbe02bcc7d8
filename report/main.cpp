#include "report/run.h"
#include "report/screening.h"

namespace {

// One screening for the whole run: each file begins it afresh.
kolv::report::Screening screening;

void begin(void* context) { kolv::report::begin_screening(*static_cast<kolv::report::Screening*>(context)); }

void record(void* context, const kolv::report::ScreenedRecord& screened) {
    kolv::report::screen_record(*static_cast<kolv::report::Screening*>(context), screened);
}

void finish(void* context, std::int32_t incomplete_water_years) {
    kolv::report::finish_screening(*static_cast<kolv::report::Screening*>(context), incomplete_water_years);
}

bool found(const void* context) {
    return kolv::report::has_findings(*static_cast<const kolv::report::Screening*>(context));
}

void write_text(const void* context, std::string& out) {
    kolv::report::write_screening_text(*static_cast<const kolv::report::Screening*>(context), out);
}

void write_json(const void* context, nlohmann::json& section) {
    section = kolv::report::screening_json(*static_cast<const kolv::report::Screening*>(context));
}

std::uint16_t flagged_months(const void* context, std::int32_t record) {
    return kolv::report::flagged_months(*static_cast<const kolv::report::Screening*>(context), record);
}

}  // namespace

int main(int argc, char** argv) {
    const kolv::report::RecordHook hook{
        &screening, begin, record, finish, found, write_text, write_json, flagged_months};
    return kolv::report::run(argc, argv, hook);
}
