// kolv-report --fit as a user runs it: the built program on the gauge
// records and on small flow files, its outputs parsed by real parsers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/flow_records.h"
#include "support/python_check.h"
#include "support/run_report.h"

namespace fs = std::filesystem;
using test_support::flow_record;
using test_support::fresh_folder;
using test_support::read_file;
using test_support::ReportRun;
using test_support::write_file;

namespace {

const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path source_dir = KOLV_SOURCE_DIR;
// The gauge records are optional: tests that need them skip when a file is not found under this
// path, while the tests on small flow files run without it.
const fs::path realdata_dir = KOLV_REALDATA_DIR;
const std::string python = KOLV_PYTHON3;

// The tests pass bare file names such as ray.dat in the arguments, so an input has to be put into
// `folder` before the call. The exit status is left to the caller to check, because some tests
// expect a failure.
ReportRun report(const fs::path& folder, const std::vector<std::string>& arguments) {
    return test_support::run_program(report_binary, folder, arguments);
}

// fit_check.py on one output.
void check(const std::string& kind, const fs::path& output) {
    // `kind` is "json" or "csv" and goes to the script as its first argument, ahead of the path,
    // so the output must already be written to disk.
    test_support::python_check(python, source_dir / "tests" / "fit_check.py", {kind, output.string()});
}

// Copies one gauge record into the test's folder, so that the command line can give it by its bare
// name. An empty path means the record is not there, which callers turn into a skip. Overwriting
// keeps a copy left from before from raising an error.
fs::path river_copy(const fs::path& folder, const std::string& river) {
    const fs::path flow = realdata_dir / river;
    if (!fs::exists(flow)) return {};
    fs::copy_file(flow, folder / river, fs::copy_options::overwrite_existing);
    return folder / river;
}

// Each method on every record, with fewer replicates for the slower methods.
struct MethodCase {
    // Also used in the folder name and as the test's name suffix, where GoogleTest accepts just
    // letters, digits and underscores.
    const char* method;
    // Kept as text because it goes straight into the argument list.
    const char* replicates;
};

// Empty because the parameter is all the tests share; each test makes its own folder.
class FitRealData : public testing::TestWithParam<MethodCase> {};

TEST_P(FitRealData, EveryOutputParsesAndEveryQuantileLiesInsideItsInterval) {
    // One folder per method: the three instances write the same names, fit.json and fit.csv, and
    // would overwrite one another if run at the same time in a shared folder.
    const fs::path folder = fresh_folder(std::string("fit-") + GetParam().method);
    for (const char* river : test_support::gauge_records) {
        // The skip returns from the whole test at the first missing record, so the records after
        // it are not tried.
        if (river_copy(folder, river).empty()) GTEST_SKIP() << "no gauge records at " << realdata_dir;
        // Holds no -f option, so the same list serves all three formats: the JSON and CSV runs put
        // their format options in front, and the text run uses it as it stands.
        const std::vector<std::string> fit = {
            "--fit", "all", "--method", GetParam().method, "--bootstrap", GetParam().replicates, river};
        std::vector<std::string> json = {"-f", "json"};
        json.insert(json.end(), fit.begin(), fit.end());
        const ReportRun as_json = report(folder, json);
        // A failed run stops the test here, before its output reaches the parser, so the message
        // shows the program's own error and not a parse error.
        ASSERT_EQ(as_json.status, 0) << river << as_json.err;
        write_file(folder / "fit.json", as_json.out);
        check("json", folder / "fit.json");
        std::vector<std::string> csv = {"-f", "csv", "--csv-table", "fit"};
        csv.insert(csv.end(), fit.begin(), fit.end());
        const ReportRun as_csv = report(folder, csv);
        ASSERT_EQ(as_csv.status, 0) << river << as_csv.err;
        write_file(folder / "fit.csv", as_csv.out);
        check("csv", folder / "fit.csv");
        const ReportRun as_text = report(folder, fit);
        ASSERT_EQ(as_text.status, 0) << river << as_text.err;
        // The pattern stops after "N = " because the number of years differs between records; the
        // leading newline ties the heading to the start of a line.
        EXPECT_NE(as_text.out.find("\nFrequency analysis of the annual series total (N = "), std::string::npos);
        EXPECT_NE(as_text.out.find("\nrecommended: "), std::string::npos) << river;
    }
}

// The last argument names each instance by its method, so a failure reads as .../lmom and not
// .../0. The names must differ, so a second case for one method would need another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Methods,
    FitRealData,
    testing::Values(MethodCase{"lmom", "1000"}, MethodCase{"mle", "100"}, MethodCase{"mom", "100"}),
    [](const testing::TestParamInfo<MethodCase>& method) { return std::string(method.param.method); });

TEST(FitEndToEnd, TheSameSeedGivesTheSameBytes) {
    const fs::path folder = fresh_folder("fit-seed");
    if (river_copy(folder, "ray.dat").empty()) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const std::vector<std::string> seven = {"--fit", "gev,ln2,wei", "--bootstrap", "300", "--seed", "7", "ray.dat"};
    std::vector<std::string> eight = seven;
    // Index 5 is the seed's value: --fit, its list, --bootstrap, 300 and --seed take 0 to 4.
    // Adding an option before --seed moves it.
    eight[5] = "8";
    const ReportRun a = report(folder, seven);
    const ReportRun b = report(folder, seven);
    const ReportRun c = report(folder, eight);
    EXPECT_EQ(a.out, b.out);
    // Shows that the seed reaches the output. It also guards the comparison above, which would
    // hold for two empty outputs, whereas this one would then fail.
    EXPECT_NE(a.out, c.out);
}

// The same bytes in every build (debug, release, sanitizers, both
// compilers): the bootstrap's uniforms are the project's own.
TEST(FitEndToEnd, TheBootstrapsBytesAreTheSameInEveryBuild) {
    const fs::path folder = fresh_folder("fit-golden");
    if (river_copy(folder, "ray.dat").empty()) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    // The distributions, replicate count and seed are all fixed, since the expected bytes depend
    // on them. The file's name is a column of this table, so the copy has to keep the name
    // ray.dat.
    const ReportRun run = report(folder,
                                 {"-f",
                                  "csv",
                                  "--csv-table",
                                  "fit",
                                  "--fit",
                                  "gev,pe3,lp3,glo,kap",
                                  "--bootstrap",
                                  "200",
                                  "--seed",
                                  "7",
                                  "ray.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the entire output, line ends included, so a change to the header, a column or the
    // number format also needs a new golden file.
    EXPECT_EQ(run.out, read_file(source_dir / "tests" / "golden" / "fit_ray.csv"));
}

// Gives every month of a year the same value, so the annual sum is 12 times it and the annual mean
// is the value itself, however the months are weighted. Records follow the order of `years` and
// end in CR LF.
std::string flow_file(const std::vector<std::pair<int, std::string>>& years) {
    std::string bytes;
    for (const auto& [year, value] : years) bytes += flow_record(year, std::vector<std::string>(12, value)) + "\r\n";
    return bytes;
}

TEST(FitEndToEnd, ZeroYearsAreFittedConditionallyAndNegativesRefused) {
    const fs::path folder = fresh_folder("fit-zeros");
    std::vector<std::pair<int, std::string>> years;
    // The zeros stand at positions 0 and 4, which become the years 1950 and 1954 in the messages
    // below.
    const char* values[] = {"0.0", "12.5", "30.1", "8.2", "0.0", "19.9", "44.0", "15.3", "27.7", "9.9", "21.0", "35.5"};
    for (int k = 0; k < 12; ++k) years.emplace_back(1950 + k, values[k]);
    write_file(folder / "dry.dat", flow_file(years));
    const ReportRun lp3 = report(folder, {"--fit", "lp3,ln2,gev", "--method", "mom", "--bootstrap", "50", "dry.dat"});
    ASSERT_EQ(lp3.status, 0) << lp3.err;
    EXPECT_NE(lp3.out.find("zero years left out: 1950 1954\n"), std::string::npos) << lp3.out;
    // Ten of the twelve years are above zero, and 10 / 12 = 0.8333.
    EXPECT_NE(lp3.out.find("zero years, fitted conditionally (fraction kept 0.8333): 1950 1954\n"), std::string::npos)
        << lp3.out;
    // Position 3 is 1953. Twelve months of -1.0 add up to the -12 that the refusal quotes.
    years[3].second = "-1.0";
    write_file(folder / "negative.dat", flow_file(years));
    const ReportRun negative = report(folder, {"--fit", "lp3,nor", "negative.dat"});
    // A distribution that cannot be fitted is reported in the output and does not make the run
    // fail.
    ASSERT_EQ(negative.status, 0) << negative.err;
    EXPECT_NE(negative.out.find("lp3 (log-Pearson type III) by L-moments: not fitted\n  a negative value (-12) has "
                                "no logarithm\n"),
              std::string::npos)
        << negative.out;
    // The normal needs no logarithm, so it is still fitted to the same years after lp3 was
    // refused.
    EXPECT_NE(negative.out.find("nor (normal) by L-moments\n  mu = "), std::string::npos) << negative.out;
}

// The member of the JSON from "fits" up to the next member: the same bytes
// whatever the file is named.
std::string fits_member(const std::string& json) {
    const std::size_t from = json.find("\"fits\": [");
    const std::size_t to = json.find("\"screening\":", from);
    // Empty when either mark is missing; a failed first search passes npos on to the second, which
    // then fails too. Two empty results compare equal, so a caller must check for that before
    // comparing.
    return from == std::string::npos || to == std::string::npos ? std::string() : json.substr(from, to - from);
}

// The fits are of the years the study uses: --from, --to and --exclude give
// the fits of a file that holds only those years, for the annual value and
// for each year's highest month.
TEST(FitEndToEnd, TheFitsAreOfTheYearsTheStudyUses) {
    // Writes the same records twice, all 30 years to full.dat and the chosen ones to part.dat,
    // then expects the options on the first to give the fits of the second.
    const fs::path folder = fresh_folder("fit-study");
    std::string full;
    std::string part;
    for (int k = 0; k < 30; ++k) {
        std::vector<std::string> months;
        // The whole part runs from 1 to 53 and the decimal is the last digit of k: k = 3, month 0
        // gives 111 % 53 + 1 = 6, so "6.3". Values stay positive, as lp3 takes logarithms, and
        // vary within a year, so the highest month is not simply a twelfth of the total.
        for (int month = 0; month < 12; ++month)
            months.push_back(std::to_string(((k * 37 + month * 11) % 53) + 1) + "." + std::to_string(k % 10));
        const std::string record = flow_record(1950 + k, months) + "\r\n";
        full += record;
        const int year = 1950 + k;
        // Must state the same choice as the options given below. From 1953 to 1976 there are 24
        // years; without 1960 and 1965 to 1967, 20 remain.
        const bool used = year >= 1953 && year <= 1976 && year != 1960 && (year < 1965 || year > 1967);
        if (used) part += record;
    }
    write_file(folder / "full.dat", full);
    write_file(folder / "part.dat", part);
    for (const char* series : {"total", "max-month"}) {
        const std::vector<std::string> fit = {
            "-f", "json", "--unit", "mm", "--fit", "gev,nor,lp3", "--bootstrap", "50", "--series", series};
        std::vector<std::string> chosen = fit;
        for (const char* option : {"--from", "1953", "--to", "1976", "--exclude", "1960,1965-1967", "full.dat"})
            chosen.emplace_back(option);
        std::vector<std::string> trimmed = fit;
        trimmed.emplace_back("part.dat");
        const ReportRun a = report(folder, chosen);
        const ReportRun b = report(folder, trimmed);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_FALSE(fits_member(a.out).empty()) << a.out;
        // The rest of the JSON is left out of the comparison because the two runs read differently
        // named files.
        EXPECT_EQ(fits_member(a.out), fits_member(b.out)) << series;
        EXPECT_NE(a.out.find("\"unit\": \"mm\""), std::string::npos);
    }
    // Without --to the study runs to the last record, 1979: 27 years from 1953, less 1960, gives
    // the 26 expected below.
    const ReportRun text =
        report(folder, {"--unit", "mm", "--fit", "nor", "--from", "1953", "--exclude", "1960", "full.dat"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  unit: mm\n  years fitted: the study's 26, 1953 to 1979\n"), std::string::npos)
        << text.out;
}

// A unit with a control byte and a backslash is shown by the names' rule in
// the fit's text and JSON, as in the other sections.
TEST(FitEndToEnd, TheUnitIsShownByTheNamesRule) {
    const fs::path folder = fresh_folder("fit-unit");
    std::vector<std::pair<int, std::string>> years;
    // The whole parts run 3, 6, 9, 1, 4 and so on, so the years differ and the normal can be
    // fitted.
    for (int k = 1; k <= 12; ++k) years.emplace_back(1950 + k, std::to_string(k * 3 % 11) + ".5");
    write_file(folder / "f.dat", flow_file(years));
    // Four bytes: m, the control byte 1, one backslash and s.
    const std::string unit = "m\x01\\s";
    const ReportRun text = report(folder, {"--unit", unit, "--fit", "nor", "--bootstrap", "0", "f.dat"});
    ASSERT_EQ(text.status, 0) << text.err;
    // As printed, the control byte becomes \x01 and the backslash is doubled, giving m\x01\\s.
    EXPECT_NE(text.out.find("  unit: m\\x01\\\\s\n  years fitted"), std::string::npos) << text.out;
    const ReportRun json = report(folder, {"-f", "json", "--unit", unit, "--fit", "nor", "--bootstrap", "0", "f.dat"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string fits = fits_member(json.out);
    // JSON escapes the shown form once more, so its three backslashes become six. Searching inside
    // the fits alone keeps a unit printed elsewhere from satisfying the check.
    EXPECT_NE(fits.find("\"unit\": \"m\\\\x01\\\\\\\\s\""), std::string::npos) << fits;
}

// --annual mean fits the day-weighted means the report ranks, not the sums.
TEST(FitEndToEnd, TheAnnualMeanIsTheValueFitted) {
    const fs::path folder = fresh_folder("fit-mean");
    std::vector<std::pair<int, std::string>> years;
    for (int k = 1; k <= 20; ++k) years.emplace_back(1950 + k, std::to_string(k) + ".0");
    write_file(folder / "even.dat", flow_file(years));
    const ReportRun mean = report(folder, {"--annual", "mean", "--fit", "nor", "--bootstrap", "0", "even.dat"});
    ASSERT_EQ(mean.status, 0) << mean.err;
    // The yearly means are 1 to 20, whose average is 10.5. The comma in the pattern rules out a
    // longer number that starts with the same digits.
    EXPECT_NE(mean.out.find("sample L-moments: l1 = 10.5,"), std::string::npos) << mean.out;
    const ReportRun sum = report(folder, {"--fit", "nor", "--bootstrap", "0", "even.dat"});
    ASSERT_EQ(sum.status, 0) << sum.err;
    // Without --annual the sums are fitted: 12 * 10.5 = 126.
    EXPECT_NE(sum.out.find("sample L-moments: l1 = 126,"), std::string::npos) << sum.out;
}

// --csv-dialect semicolon: the fit's rows with ";" and decimal commas, and
// the metadata columns of every table.
TEST(FitEndToEnd, TheFitsCsvTakesTheDialect) {
    const fs::path folder = fresh_folder("fit-dialect");
    std::vector<std::pair<int, std::string>> years;
    for (int k = 1; k <= 20; ++k) years.emplace_back(1950 + k, std::to_string(k * k) + ".5");
    write_file(folder / "f.dat", flow_file(years));
    const ReportRun run = report(folder,
                                 {"-f",
                                  "csv",
                                  "--csv-table",
                                  "fit",
                                  "--csv-dialect",
                                  "semicolon",
                                  "--unit",
                                  "m3/s",
                                  "--fit",
                                  "nor",
                                  "--bootstrap",
                                  "20",
                                  "f.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "file;distribution;method;quantity;side;value;lower;upper;formula;a;year_start;unit;annual\r\n");
    EXPECT_NE(run.out.find("f.dat;nor;lmom;mu;parameter;"), std::string::npos) << run.out;
    // The end of a row whose lower and upper are empty, hence the three separators before the
    // formula.
    EXPECT_NE(run.out.find(";;;weibull;0;1;m3/s;sum\r\n"), std::string::npos) << run.out;
    // Sigma is read because mu would show no decimal mark: the squares of 1 to 20 average 143.5,
    // plus 0.5 is 144, and times 12 is 1728. The 16 is the length of "sigma;parameter;", so the
    // value starts there and ends at the next semicolon.
    const std::size_t sigma = run.out.find("sigma;parameter;") + 16;
    const std::string value = run.out.substr(sigma, run.out.find(';', sigma) - sigma);
    EXPECT_NE(value.find(','), std::string::npos) << value;
    EXPECT_EQ(value.find('.'), std::string::npos) << value;
}

TEST(FitEndToEnd, TooFewYearsAndAllYearsEqualSayWhy) {
    const fs::path folder = fresh_folder("fit-few");
    write_file(folder / "short.dat", flow_file({{1990, "1.0"}, {1991, "2.0"}, {1992, "4.0"}}));
    // Five years are enough to pass the minimum of four, so the equal values are what stops this
    // fit.
    write_file(folder / "flat.dat",
               flow_file({{1990, "3.0"}, {1991, "3.0"}, {1992, "3.0"}, {1993, "3.0"}, {1994, "3.0"}}));
    // Both files go through one run, which shows that a file without a fit neither stops the next
    // one nor changes the exit status.
    const ReportRun run =
        report(folder, {"--fit", "gev,nor", "--bootstrap", "20", "-f", "json", "short.dat", "flat.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"error\": \"needs at least 4 years, has 3\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"error\": \"all the years have the same value\""), std::string::npos) << run.out;
}

TEST(FitEndToEnd, UsageErrorsOfTheFitExitTwo) {
    // Some of these are wrong only as a combination: mle and the fit table are accepted in the
    // tests above, but here --fit is absent. No f.dat is written, since the runs are expected to
    // end at their arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"--fit", "gev,lognormal", "f.dat"},
        {"--fit", "gev", "--method", "lsq", "f.dat"},
        {"--method", "mle", "f.dat"},
        {"-f", "csv", "--csv-table", "fit", "f.dat"},
        {"--fit", "gev", "--csv-table", "fits", "f.dat"},
        {"--fit", "gev", "--series", "mean", "f.dat"},
        {"--fit", "gev", "--return-periods", "2,1", "f.dat"},
        {"--fit", "gev", "--ci", "100", "f.dat"},
        {"--fit", "gev", "--bootstrap", "-5", "f.dat"},
        {"--fit", "gev", "--seed", "x", "f.dat"},
        {"--fit", "lp3", "--method", "mom", "--skew", "weighted", "f.dat"},
        {"--fit", "lp3", "--skew", "steep", "f.dat"},
        {"--fit", "lp3", "--regional-skew-mse", "0", "f.dat"},
        {"--fit", "lp3", "--low-outliers", "some", "f.dat"},
    };
    const fs::path folder = fresh_folder("fit-use");
    for (const std::vector<std::string>& arguments : cases) {
        const ReportRun run = report(folder, arguments);
        std::string shown;
        for (const std::string& argument : arguments) shown += argument + " ";
        // EXPECT and not ASSERT, so one wrong case does not hide the ones after it; `shown` tells
        // which command line failed.
        EXPECT_EQ(run.status, 2) << shown;
        // The usage text belongs on the error stream, so that output redirected to a file stays
        // empty after a mistyped option.
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find("usage: kolv-report"), std::string::npos) << shown << run.err;
    }
}

}  // namespace
