// Every diagnostic text with its inserts and the case rule, and its level.
#include <gtest/gtest.h>

#include <string>

#include "recordio/diagnostics.h"
#include "recordio/recordio.h"

namespace {

using recordio::Diagnostic;

// The string is built from the returned length, not from the terminating null, so each comparison
// also checks that length.
std::string message_of(const Diagnostic& diagnostic) {
    char text[1024];
    const std::size_t length = recordio::compose_message(diagnostic, text, sizeof text);
    return {text, length};
}

// Sets number and unit and leaves the other members at their defaults; the helpers below add the
// one or two inserts their text needs. Unit -1 stands for a statement without a unit: the expected
// text of 103 then has no "(unit=" part.
Diagnostic numbered(std::int32_t number, std::int32_t unit) {
    Diagnostic diagnostic;
    diagnostic.number = number;
    diagnostic.unit = unit;
    return diagnostic;
}

struct TextRow {
    Diagnostic diagnostic;
    std::int32_t level;
    const char* text;
};

Diagnostic invalid_character(char c) {
    Diagnostic d = numbered(173, 1);
    d.character = c;
    return d;
}

Diagnostic out_of_range(std::int32_t number, std::string_view field) {
    Diagnostic d = numbered(number, 1);
    d.field = field;
    return d;
}

// The errno selects the description at the start of the text, and is shown again in the
// parentheses between the label and the unit.
Diagnostic platform_failure(std::string_view label, int error_number, std::int32_t unit) {
    Diagnostic d = numbered(22, unit);
    d.label = label;
    d.error_number = error_number;
    return d;
}

// Same number 22 as platform_failure, but the console flag changes the wording: the text names
// standard output and shows no errno, so none is set here.
Diagnostic console_failure(std::string_view label) {
    Diagnostic d = numbered(22, 6);
    d.label = label;
    d.console_stream = true;
    return d;
}

// Carries its level and finished text itself, and leaves the number at its default.
Diagnostic own_text(std::int32_t level, std::string_view text) {
    Diagnostic d;
    d.level = level;
    d.text = text;
    return d;
}

TEST(DiagnosticTexts, EveryTextWithItsInsertsAndLevel) {
    // The rows also pin the layout of the inserts. A unit takes two columns, as in "unit= 5" and
    // "unit=12". The field of an out-of-range number comes out in lower case, "1.0E+99" as
    // "1.0e+99", while an invalid character and a label keep their case, as 'O' and "WriteFile"
    // show. The missing blank after the closing parenthesis in "(999999)is" is part of the
    // expected text.
    const TextRow rows[] = {
        {numbered(21, 5), 12, "An endfile record was detected in a READ statement (unit= 5)."},
        {numbered(72, 1), 8, "An I/O statement cannot be executed for a directory (unit= 1)."},
        {numbered(72, 3), 8, "An I/O statement cannot be executed for a directory (unit= 3)."},
        {numbered(102, 3), 8, "The value of the FILE specifier in an OPEN statement is invalid (unit= 3)."},
        {numbered(103, -1), 8, "The value of the FILE specifier in an INQUIRE statement is invalid."},
        {numbered(105, 1),
         8,
         "The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 1)."},
        {invalid_character('O'), 4, "Invalid decimal character O was detected (unit= 1)."},
        {invalid_character('x'), 4, "Invalid decimal character x was detected (unit= 1)."},
        {out_of_range(176, "1.0E+99"), 8, "Real number (1.0e+99)is out of range (unit= 1)."},
        {out_of_range(171, "999999"), 8, "Integer number (999999)is out of range (unit= 1)."},
        {platform_failure("WriteFile", 28, 3), 12, "No space left on device (WriteFile, errno=28, unit= 3)."},
        {platform_failure("CreateFile", 13, 1), 12, "Permission denied (CreateFile, errno=13, unit= 1)."},
        {platform_failure("open", 2, 3), 12, "No such file or directory (open, errno=2, unit= 3)."},
        {platform_failure("read", 21, 5), 12, "Is a directory (read, errno=21, unit= 5)."},
        {platform_failure("ReadFile", 5, 12), 12, "Input/output error (ReadFile, errno=5, unit=12)."},
        {console_failure("write"), 12, "Standard output could not be written (write, unit= 6)."},
        {console_failure("flush"), 12, "Standard output could not be written (flush, unit= 6)."},
        {own_text(8, "The flow file has more than 200 records (unit= 1)."),
         8,
         "The flow file has more than 200 records (unit= 1)."},
    };
    for (const TextRow& row : rows) {
        EXPECT_EQ(message_of(row.diagnostic), row.text);
        // The level is looked up by number, so a diagnostic with number 0 has nothing to look up
        // and only its text is compared.
        if (row.diagnostic.number != 0) {
            EXPECT_EQ(recordio::diagnostic_level(row.diagnostic.number), row.level);
        }
    }
}

// The wording for an unknown errno is the platform library's affair, so the test fixes only the
// part from the label on.
TEST(DiagnosticTexts, UnknownPlatformErrorStillHasADescription) {
    const std::string text = message_of(platform_failure("CloseHandle", 99999, 3));
    EXPECT_NE(text.find(" (CloseHandle, errno=99999, unit= 3)."), std::string::npos) << text;
    // A position above 0 means that something stands before the label. A failed search would also
    // pass here, as npos is the largest value; the check before this one rules that out.
    EXPECT_GT(text.find(" (CloseHandle"), 0U) << "no description before the label";
}

// The insert alone, 300 characters, is longer than the array of 64. The returned length is then
// what was stored, 63, and not what the full text would need, and the last place holds the null.
TEST(DiagnosticTexts, LongInsertIsCutNotOverflowed) {
    const std::string field(300, 'E');
    char text[64];
    const std::size_t length = recordio::compose_message(out_of_range(176, field), text, sizeof text);
    EXPECT_EQ(length, sizeof text - 1);
    EXPECT_EQ(text[length], '\0');
}

// The text of a condition as a caller that handled it would show it.
TEST(ConditionTexts, TheDiagnosticsOwnTextWithoutEndingTheProgram) {
    // A condition as plain values, from which the test composes the text itself. Rows without a
    // platform error leave the errno at 0 and the label empty.
    struct Row {
        std::int32_t number;
        std::int32_t unit;
        int error_number;
        std::string_view label;
        const char* text;
    };
    const Row rows[] = {
        {72, 1, 0, {}, "An I/O statement cannot be executed for a directory (unit= 1)."},
        {105,
         1,
         0,
         {},
         "The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 1)."},
        {103, -1, 0, {}, "The value of the FILE specifier in an INQUIRE statement is invalid."},
        {21, 5, 0, {}, "An endfile record was detected in a READ statement (unit= 5)."},
        {recordio::condition::platform, 3, 28, "WriteFile", "No space left on device (WriteFile, errno=28, unit= 3)."},
        {22, 1, 13, "CreateFile", "Permission denied (CreateFile, errno=13, unit= 1)."},
    };
    // The platform condition is composed as diagnostic 22, the same as the row that gives 22
    // directly. The capacity is a parameter so that the lambda also serves the small array at the
    // end.
    const auto compose = [](const Row& row, char* text, std::size_t capacity) {
        recordio::Diagnostic diagnostic;
        diagnostic.number = row.number == recordio::condition::platform ? 22 : row.number;
        diagnostic.unit = row.unit;
        diagnostic.error_number = row.error_number;
        diagnostic.label = row.label;
        return recordio::compose_message(diagnostic, text, capacity);
    };
    for (const Row& row : rows) {
        char text[256];
        const std::size_t length = compose(row, text, sizeof text);
        EXPECT_EQ(std::string(text, length), row.text);
        EXPECT_EQ(text[length], '\0');
    }
    // Eight places hold seven characters, "An I/O " with its blank, and the null. Building the
    // string without a length relies on that null, so the comparison checks it as well.
    char small[8];
    EXPECT_EQ(compose(rows[0], small, sizeof small), sizeof small - 1);
    EXPECT_EQ(std::string(small), "An I/O ");
}

}  // namespace
