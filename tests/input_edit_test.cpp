/*
 * Checks the reading of fixed-width I, F and A fields by comparing condition codes, column offsets
 * and stored bits with expected values. Table rows go through small helpers that preset the item
 * to a known pattern, so a refused field can be seen to leave it alone. Real rows are read twice,
 * by the reader in use and by a reference reader, and both must agree bit for bit. Generated
 * fields then hold the F fast path to that same reference, and the digit buffer conversion is
 * tested directly at its limits.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "recordio/input_edit.h"

namespace recordio {
namespace {

// Fields are written with "·" for a blank so that the blanks can be seen.
std::string with_blanks(std::string_view text) {
    // Turns each visible mark into one blank, so that the column offsets in the tables count real
    // columns: "··95" is six bytes of source text but a field of four columns.
    std::string field;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The mark takes two bytes in UTF-8, hence the two-byte compare and the extra step of i
        // below. At the last byte substr returns a single character, which cannot match, so a lone
        // high byte such as \xB9 passes through unchanged.
        if (text.substr(i, 2) == "\u00B7") {
            field += ' ';
            ++i;
        } else {
            field += text[i];
        }
    }
    return field;
}

// Comparing bits instead of floats tells plus zero from minus zero and lets two NaNs compare
// equal, which == does not do.
constexpr std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

constexpr std::uint32_t largest_float = 0x7F7FFFFFU;
// One unit in the last subnormal place, 2 to the power -149 or about 1.4E-45.
constexpr std::uint32_t smallest_subnormal = 0x00000001U;
constexpr std::uint32_t plus_zero = 0x00000000U;
// No successful row expects this pattern, so finding it after a read means that nothing was
// stored.
constexpr std::uint32_t untouched = 0x12345678U;  // what the item holds before the read

// ---------------------------------------------------------------- I editing

struct IntegerRow {
    const char* field;
    // 0 for a field that was read, 171 for a number outside 16 bits, 173 for an invalid character.
    std::int32_t code;
    // Zero-based column of the offending character; it has a meaning only with code 173.
    std::uint32_t offset;
    std::int16_t value;
};

// Runs every row even after a mismatch, since EXPECT does not stop the loop; the field is printed
// in its dotted form to find the row.
void expect_integer_rows(std::span<const IntegerRow> rows) {
    for (const IntegerRow& row : rows) {
        const std::string field = with_blanks(row.field);
        // A preset that a failed read must leave in place; the last check of the loop relies on
        // it.
        std::int16_t value = 4321;
        const FieldCondition condition = read_integer_field(field, value);
        EXPECT_EQ(condition.code, row.code) << '"' << row.field << '"';
        if (row.code == 173) {
            EXPECT_EQ(condition.offset, row.offset) << '"' << row.field << '"';
        }
        EXPECT_EQ(value, row.code == 0 ? row.value : 4321) << '"' << row.field << '"';
    }
}

// Blanks are dropped, not read as zeros: "19·5" is 195, not 1905. A field with no digit, even one
// holding just a sign, reads as 0 without a condition.
TEST(IntegerField, FlowRecordYearFields) {
    const IntegerRow rows[] = {
        {"1995", 0, 0, 1995},
        {"··95", 0, 0, 95},
        {"19·5", 0, 0, 195},
        {"-999", 0, 0, -999},
        {"+-12", 0, 0, -12},
        {"····", 0, 0, 0},
        {"··-·", 0, 0, 0},
        {"1.95", 173, 1, 0},
    };
    expect_integer_rows(rows);
}

// A trailing blank does not multiply by ten: "123·" stays 123. Once a digit has been met a sign is
// invalid, so "19-5" fails at offset 2.
TEST(IntegerField, FourColumnsOfBlanksAndDigits) {
    const IntegerRow rows[] = {
        {"1987", 0, 0, 1987},
        {"4321", 0, 0, 4321},
        {"9999", 0, 0, 9999},
        {"0001", 0, 0, 1},
        {"···7", 0, 0, 7},
        {"·1·2", 0, 0, 12},
        {"12·3", 0, 0, 123},
        {"123·", 0, 0, 123},
        {"+123", 0, 0, 123},
        {"19-5", 173, 2, 0},
        {"19:5", 173, 2, 0},
        {"/987", 173, 0, 0},
    };
    expect_integer_rows(rows);
}

// One minus in the lead makes the number negative for good: a later plus does not undo it and a
// second minus does not cancel it, so "-+-+5" is -5. Leading zeros do not close the lead, which is
// why "0-0+07" may still take signs. The empty field reads as 0.
TEST(IntegerField, SignsBlanksAndZerosInAnyOrderBeforeTheDigits) {
    const IntegerRow rows[] = {
        {"+-5", 0, 0, -5},
        {"-·-5", 0, 0, -5},
        {"-+-+5", 0, 0, -5},
        {"0-0+07", 0, 0, -7},
        {"0000", 0, 0, 0},
        {"-000", 0, 0, 0},
        {"··+0", 0, 0, 0},
        {"1··0", 0, 0, 10},
        {"····1", 0, 0, 1},
        {"", 0, 0, 0},
    };
    expect_integer_rows(rows);
}

// The offset names the first character that cannot be accepted, counted from the start of the
// field and including blanks: in "·x12" it is 1. Points and exponents belong to F editing and are
// refused here.
TEST(IntegerField, InvalidCharacterOffsets) {
    const IntegerRow rows[] = {
        {"12-", 173, 2, 0},  // no sign after the first digit
        {"1+2", 173, 1, 0},
        {"·x12", 173, 1, 0},
        {"12a4", 173, 2, 0},
        {"\t123", 173, 0, 0},  // a tab is not a blank
        {"12\t", 173, 2, 0},
        {"-.5", 173, 1, 0},
        {"1E2", 173, 1, 0},
    };
    expect_integer_rows(rows);
}

// Octal escapes are used where a digit follows, because they end after three digits: "\2604" is
// byte 0xB0 and then "4". A hex escape would swallow the following digits as well.
TEST(IntegerField, BytesNextToTheDigitsAreInvalid) {
    // The characters just below and above "0" to "9", and the digits, blank
    // and point with the high bit set, in short fields.
    const IntegerRow rows[] = {
        {"12/4", 173, 2, 0},
        {"12:4", 173, 2, 0},
        {"/123", 173, 0, 0},
        {"123:", 173, 3, 0},
        {"1\2604", 173, 1, 0},
        {"\xB9", 173, 0, 0},
        {"\24012345", 173, 0, 0},
        {"·12345\xAE", 173, 6, 0},
        {"\x10\x11\x12\x13", 173, 0, 0},
        {"1234567\x7F", 173, 7, 0},
    };
    expect_integer_rows(rows);
}

// Width alone decides nothing: "00032767" fits although it has eight digits, while "··32768" has
// five and does not.
TEST(IntegerField, ShortFieldsOfEveryWidth) {
    const IntegerRow rows[] = {
        {"7", 0, 0, 7},
        {"··7", 0, 0, 7},
        {"0007", 0, 0, 7},
        {"·0·7", 0, 0, 7},
        {"·····", 0, 0, 0},
        {"10000", 0, 0, 10000},
        {"··32767", 0, 0, 32767},
        {"00032767", 0, 0, 32767},
        {"··32768", 171, 0, 0},
        {"12345678", 171, 0, 0},
        {"32768···", 171, 0, 0},  // trailing blanks are ignored too
        {"····-7", 0, 0, -7},
    };
    expect_integer_rows(rows);
}

// The limit depends on the sign, as 32768 is good only after a minus. Blanks inside the number do
// not hide its size: "3·2·7·6·8" is still 32768 and too large.
TEST(IntegerField, RangeOfSixteenBits) {
    const IntegerRow rows[] = {
        {"-32768", 0, 0, -32768},
        {"·32767", 0, 0, 32767},
        {"·32768", 171, 0, 0},
        {"-32769", 171, 0, 0},
        {"99999", 171, 0, 0},
        {"-0032768", 0, 0, -32768},
        {"3·2·7·6·8", 171, 0, 0},
        {"99999x", 173, 5, 0},  // the whole field is scanned before the range check
    };
    expect_integer_rows(rows);
}

// 255 digits are far beyond any built-in integer, so the reader must give 171 and not a wrapped
// number that happens to fit.
TEST(IntegerField, WidestFieldCannotOverflow) {
    std::int16_t value = 4321;
    EXPECT_EQ(read_integer_field(std::string(255, '9'), value), (FieldCondition{171, 0}));
    EXPECT_EQ(read_integer_field("1" + std::string(254, '0'), value), (FieldCondition{171, 0}));
    // Both refused reads above must have kept the starting value.
    EXPECT_EQ(value, 4321);

    // Here too the fields are 255 columns wide, but leading zeros and blanks must not count
    // towards the size, so the 16-bit limits are still reached exactly.
    EXPECT_EQ(read_integer_field(std::string(250, '0') + "32767", value), FieldCondition{});
    EXPECT_EQ(value, 32767);
    EXPECT_EQ(read_integer_field("-" + std::string(249, '0') + "32768", value), FieldCondition{});
    EXPECT_EQ(value, -32768);
    EXPECT_EQ(read_integer_field(std::string(254, ' ') + "7", value), FieldCondition{});
    EXPECT_EQ(value, 7);
}

// ---------------------------------------------------------------- F editing

struct RealRow {
    const char* field;
    // Number of implied decimals, applied when the mantissa has no point: "125" with d = 2 is
    // 1.25.
    std::uint32_t d;
    // 0 for a field that was read, 173 for an invalid character, 176 for a number or exponent
    // beyond the limits.
    std::int32_t code;
    std::uint32_t offset_or_bits;  // the offset for 173, the value's bits for 0
};

// Every row checks three things: the expected result, agreement with the reference reader, and
// that any condition leaves the item as it was.
void expect_real_rows(std::span<const RealRow> rows) {
    for (const RealRow& row : rows) {
        const std::string field = with_blanks(row.field);
        float value = std::bit_cast<float>(untouched);
        const FieldCondition condition = read_real_field(field, row.d, value);
        EXPECT_EQ(condition.code, row.code) << '"' << row.field << "\" d=" << row.d;
        // The reference gets its own preset item, so the comparison below also shows whether both
        // readers agree on storing nothing.
        float reference_value = std::bit_cast<float>(untouched);
        EXPECT_EQ(read_real_field_reference(field, row.d, reference_value), condition) << '"' << row.field << '"';
        EXPECT_EQ(bits(reference_value), bits(value)) << '"' << row.field << "\" d=" << row.d;
        if (row.code == 0) {
            EXPECT_EQ(bits(value), row.offset_or_bits) << '"' << row.field << "\" d=" << row.d;
        } else {
            // Applies to 173 and 176 alike: no partial or clamped value may reach the item.
            EXPECT_EQ(bits(value), untouched) << '"' << row.field << "\" d=" << row.d;
            if (row.code == 173) {
                EXPECT_EQ(condition.offset, row.offset_or_bits) << '"' << row.field << '"';
            }
        }
    }
}

// The implied decimals still apply when an exponent is present: "15E2" with d = 2 is 0.15 times
// 100, or 15. For the same reason "1E39" is read as 1.0E37, while "1.E39" has a point, keeps its
// full size and gives 176.
TEST(RealField, FlowRecordMonthFields) {
    const RealRow rows[] = {
        {"···1234", 2, 0, bits(12.34F)},  {"··12.34", 2, 0, bits(12.34F)},
        {"1234···", 2, 0, bits(12.34F)},  {"·1·2·3·", 2, 0, bits(1.23F)},
        {"···12.5", 2, 0, bits(12.5F)},   {"····-.5", 2, 0, bits(-0.5F)},
        {"··-0.00", 2, 0, plus_zero},     {"9999999", 2, 0, bits(99999.99F)},
        {"1.5E2··", 2, 0, bits(150.0F)},  {"15E2···", 2, 0, bits(15.0F)},
        {"1.5-3··", 2, 0, bits(0.0015F)}, {"1.5e+02", 2, 0, bits(150.0F)},
        {"···12-·", 2, 0, bits(0.12F)},   {"···E5··", 2, 0, plus_zero},
        {"1.E39··", 2, 176, 0},           {"1E39···", 2, 0, bits(1.0E37F)},
        {"1.E-50·", 2, 0, plus_zero},     {"····INF", 2, 0, 0x7F800000U},
        {"···-nan", 2, 0, 0xFFFFFFFFU},   {"Inf.0··", 2, 173, 3},
        {"··12,5·", 2, 173, 4},           {"·······", 2, 0, plus_zero},
    };
    expect_real_rows(rows);
}

// The compiler's own literals serve as the nearest float. In "16777217" the number is 2 to the
// power 24 plus 1, which a float cannot hold.
TEST(RealField, TwoDecimalFieldsGiveTheNearestFloat) {
    const RealRow rows[] = {
        {"2048.12", 2, 0, bits(2048.12F)},
        {"9999.99", 2, 0, bits(9999.99F)},
        {"·····01", 2, 0, bits(0.01F)},
        {"···0.07", 2, 0, bits(0.07F)},
        {"1234567", 2, 0, bits(12345.67F)},
        {"-333.33", 2, 0, bits(-333.33F)},
        {"·8765.4", 2, 0, bits(8765.4F)},
        {"······5", 2, 0, bits(0.05F)},
        {"··99999", 1, 0, bits(9999.9F)},
        {"16777217", 0, 0, bits(16777216.0F)},  // an exact tie goes to even
    };
    expect_real_rows(rows);
}

// A point overrides d, so "···0.75" with d = 9 is still 0.75. Blanks after the point hold no
// decimal place: "····.·1" is 0.1, not 0.01. A point with no digit at all reads as zero.
TEST(RealField, SevenColumnsWithPointBeforeTheLastTwo) {
    const RealRow rows[] = {
        {"1234.56", 2, 0, bits(1234.56F)},
        {"6543.21", 2, 0, bits(6543.21F)},
        {"·987.01", 2, 0, bits(987.01F)},
        {"···0.75", 9, 0, bits(0.75F)},
        {"····.75", 2, 0, bits(0.75F)},
        {"····.·1", 2, 0, bits(0.1F)},
        {"····.1·", 2, 0, bits(0.1F)},
        {"··12.·5", 2, 0, bits(12.5F)},
        {"···1.··", 2, 0, bits(1.0F)},
        {"····.··", 2, 0, plus_zero},
        {"0000.00", 2, 0, plus_zero},
        {"·1·2.34", 2, 0, bits(12.34F)},
        {"··-1.25", 2, 0, bits(-1.25F)},
        {"··1:.25", 2, 173, 3},
        {"··12./5", 2, 173, 5},
    };
    expect_real_rows(rows);
}

// Zeros at the end of the digits must still count for the size even where they carry no precision:
// "·100000" with d = 2 is 1000. The rows with d = 14 and 15 lie on both sides of the last d that
// the fast path has to take.
TEST(RealField, TrailingZerosOfDigitFields) {
    const RealRow rows[] = {
        {"··10.00", 2, 0, bits(10.0F)},
        {"1000.00", 2, 0, bits(1000.0F)},
        {"··100.0", 2, 0, bits(100.0F)},
        {"·100000", 2, 0, bits(1000.0F)},
        {"9999990", 1, 0, bits(999999.0F)},
        {"·5000000", 1, 0, bits(500000.0F)},
        {"9999999.", 0, 0, bits(9999999.0F)},
        {"1.000000", 0, 0, bits(1.0F)},
        {"1", 14, 0, bits(1e-14F)},
        {"1", 15, 0, bits(1e-15F)},
        {"12345678", 14, 0, bits(1.2345678e-7F)},
        {"12345678", 15, 0, bits(1.2345678e-8F)},
    };
    expect_real_rows(rows);
}

// In "125E1" with d = 2 both shifts apply, giving 1.25 times 10, whereas ".125E1" ignores d and
// gives 1.25.
TEST(RealField, ImpliedDecimalsOnlyWithoutPoint) {
    const RealRow rows[] = {
        {"125", 0, 0, bits(125.0F)},
        {"125", 2, 0, bits(1.25F)},
        {"125", 5, 0, bits(0.00125F)},
        {"1.25", 5, 0, bits(1.25F)},
        {"125.", 2, 0, bits(125.0F)},
        {"125E1", 2, 0, bits(12.5F)},
        {"125-1", 2, 0, bits(0.125F)},
        {".125E1", 2, 0, bits(1.25F)},
    };
    expect_real_rows(rows);
}

// Zeros before the first other digit are skipped, whatever their number, but after the point each
// one lowers the decimal exponent: "0.0·0·1" has two of them and is 0.001.
TEST(RealField, LeadingZerosAreNotSignificant) {
    const RealRow rows[] = {
        {"0.000123", 2, 0, bits(0.000123F)},
        {".05", 2, 0, bits(0.05F)},
        {"-0.0015", 0, 0, bits(-0.0015F)},
        {"000000000012.5", 2, 0, bits(12.5F)},
        {"0000000000000001", 0, 0, bits(1.0F)},
        {"0.0·0·1", 0, 0, bits(0.001F)},
        {"0.000", 2, 0, plus_zero},
        {"-000.", 2, 0, plus_zero},
        // The fraction zeros before the first digit move X; they do not use
        // up the ten kept digits, so all ten of 1401298460 reach the limit test.
        {".0001401298460E-41", 0, 0, smallest_subnormal},
        {"10.5", 0, 0, bits(10.5F)},  // a zero after a digit is a digit
        {"1.05", 0, 0, bits(1.05F)},
    };
    expect_real_rows(rows);
}

// Digits after the tenth are dropped but still move the exponent if they stand before the point.
// "12345678901" with d = 2 keeps 1234567890 and nine integer places, so it reads as 123456789.
TEST(RealField, TenSignificantDigitsTruncatedWithoutRounding) {
    const RealRow rows[] = {
        // Kept: 1234567890, X = 11 (every integer digit counts).
        {"12345678901", 0, 0, bits(12345678900.0F)},
        {"12345678901", 2, 0, bits(123456789.0F)},
        {"1234567890123", 0, 0, bits(1234567890000.0F)},
        // Rounding the eleventh digit would cross the limits; truncation does not.
        {"1.4012984599E-45", 0, 0, plus_zero},
        {"3.40282356799E38", 0, 0, largest_float},
        {"10.000000005", 0, 0, bits(10.0F)},
    };
    expect_real_rows(rows);
}

// How the same number is written must not change its bits, so zeros at the end of the digits have
// to be removed before the conversion. The conversion test below shows the other result,
// 0x4E47020B, for ten kept digits.
TEST(RealField, TrailingZerosAreNotSignificant) {
    // 834700000 is halfway between two floats. As 0.8347E9 the product is
    // exact and the tie goes to even; kept as ten digits 8347000000 the
    // scaling would take an inexact power and give the odd neighbour.
    const RealRow rows[] = {
        {"834700000", 0, 0, 0x4E47020CU},
        {"8347000000", 1, 0, 0x4E47020CU},
        {"834700000.00", 0, 0, 0x4E47020CU},
        {"8.347000E8", 0, 0, 0x4E47020CU},
    };
    expect_real_rows(rows);
}

// E, D and Q in either case are equal, and a sign alone can start the exponent: "15-3" with d = 2
// is 0.15E-3. An exponent without digits counts as 0, so "12-" is just 0.12. With no mantissa
// digit the result is plus zero, even for "-E-5".
TEST(RealField, ExponentForms) {
    const RealRow rows[] = {
        {"1.5E2", 0, 0, bits(150.0F)},   {"15E2", 0, 0, bits(1500.0F)},
        {"1.5D2", 0, 0, bits(150.0F)},   {"1.5d2", 0, 0, bits(150.0F)},
        {"1.5Q2", 0, 0, bits(150.0F)},   {"1.5q2", 0, 0, bits(150.0F)},
        {"1.5E-2", 0, 0, bits(0.015F)},  {"1.5E·+·0·2", 0, 0, bits(150.0F)},
        {"1.5E002", 0, 0, bits(150.0F)}, {"1.5-3", 0, 0, bits(0.0015F)},
        {"1.5+3", 0, 0, bits(1500.0F)},  {"-1.5-3", 0, 0, bits(-0.0015F)},
        {"15-3", 2, 0, bits(0.00015F)},  {"12-", 2, 0, bits(0.12F)},
        {"12+", 0, 0, bits(12.0F)},      {"1.5E", 0, 0, bits(1.5F)},
        {"1.5E+", 0, 0, bits(1.5F)},     {"1.5E0", 0, 0, bits(1.5F)},
        {"1.5E-000", 0, 0, bits(1.5F)},  {"E", 0, 0, plus_zero},
        {"-E-5", 0, 0, plus_zero},       {".E5", 0, 0, plus_zero},
    };
    expect_real_rows(rows);
}

// The exponent may not exceed 4968 in size, and this is tested apart from the value: "1.E-4968"
// quietly becomes zero, but "1.E-4969" gives 176 although it is just as small. Zeros leading the
// exponent do not count. In "1.E-496x" the limit has not been passed when x is met at offset 7, so
// 173 wins.
TEST(RealField, ExponentLimitCheckedAtTheFirstDigitBeyondIt) {
    const RealRow rows[] = {
        {"1.E-4968", 0, 0, plus_zero},
        {"1.E-04968", 0, 0, plus_zero},
        {"1.E-4969", 0, 176, 0},
        {"1.E+4969", 0, 176, 0},
        {"1.E4968", 0, 176, 0},  // a legal exponent, but far too large a value
        {"1-4969", 0, 176, 0},
        {"E4969", 0, 176, 0},  // even with no mantissa digit
        {"1.E-49680", 0, 176, 0},
        {"1.E-5000", 0, 176, 0},
        {"1.E-4969x", 0, 176, 0},  // raised before the invalid character is reached
        {"1.E-496x", 0, 173, 7},
    };
    expect_real_rows(rows);
}

// The limits are compared in decimal on the kept digits: 3.402823567E38 is the last number
// accepted, and 1.401298459E-45 the last that becomes zero. Numbers that are too small give plus
// zero without a condition, also when negative; numbers that are too large give 176.
TEST(RealField, SingleRangeLimits) {
    const RealRow rows[] = {
        {"3.40282347E38", 0, 0, largest_float},
        {"-3.40282347E38", 0, 0, 0xFF7FFFFFU},
        {"3.402823567E38", 0, 0, largest_float},
        {"3.402823568E38", 0, 176, 0},
        {"-3.402823568E38", 0, 176, 0},
        {"9.E38", 0, 176, 0},
        {"1.E38", 0, 0, bits(1.0E38F)},
        {"0.1E40", 0, 176, 0},
        {"1.401298460E-45", 0, 0, smallest_subnormal},
        {"-1.401298460E-45", 0, 0, 0x80000001U},
        {"1.401298459E-45", 0, 0, plus_zero},
        {"1.5E-45", 0, 0, smallest_subnormal},
        {"2.8E-45", 0, 0, 0x00000002U},
        {"1.E-38", 0, 0, bits(1.0E-38F)},
        // Not above the zero limit, though a correctly rounded read would give
        // the smallest subnormal for both.
        {"1.4E-45", 0, 0, plus_zero},
        {"-1.4E-45", 0, 0, plus_zero},
        {"7.1E-46", 0, 0, plus_zero},
        {"1.E-50", 0, 0, plus_zero},
        {"-1.E-50", 0, 0, plus_zero},
    };
    expect_real_rows(rows);
}

// These rows pin the exact bits, so a conversion with better rounding would fail them. The second
// goes the other way from the first: the even neighbour of 11805931.5 is 0x4B3424EC, and the
// result is the odd one below it.
TEST(RealField, FixedConversionDiffersFromCorrectRounding) {
    // 11805924.5 lies exactly halfway between two floats; correct rounding
    // would give the even 0x4B3424E4, the fixed products land just above.
    const RealRow rows[] = {
        {"11805924.5", 0, 0, 0x4B3424E5U},
        {"11805931.5", 0, 0, 0x4B3424EBU},
    };
    expect_real_rows(rows);
}

// The zeros and the implied decimals are both counted before the range is judged: 1.0E254 alone is
// too large, yet with d = 255 the same digits give 0.1.
TEST(RealField, WidestFields) {
    float value = 0.0F;
    EXPECT_EQ(read_real_field("1" + std::string(254, '0'), 0, value), (FieldCondition{176, 0}));
    EXPECT_EQ(read_real_field("1" + std::string(254, '0'), 255, value), FieldCondition{});
    EXPECT_EQ(bits(value), bits(0.1F));
    // The digit stands in decimal place 254, so the number is too small and becomes zero with no
    // condition.
    EXPECT_EQ(read_real_field("." + std::string(253, '0') + "1", 0, value), FieldCondition{});
    EXPECT_EQ(bits(value), plus_zero);
    EXPECT_EQ(read_real_field(std::string(250, '0') + "1.5", 0, value), FieldCondition{});
    EXPECT_EQ(bits(value), bits(1.5F));
    EXPECT_EQ(read_real_field(std::string(255, ' '), 2, value), FieldCondition{});
    EXPECT_EQ(bits(value), plus_zero);
    // An empty field is good too and raises no condition.
    EXPECT_EQ(read_real_field("", 0, value), FieldCondition{});

    // Integer digits beyond the ten kept still count: 39 of them are 1.0E38,
    // 40 are too many.
    EXPECT_EQ(read_real_field("1" + std::string(38, '0'), 0, value), FieldCondition{});
    EXPECT_EQ(bits(value), bits(1.0E38F));
    EXPECT_EQ(read_real_field("1" + std::string(39, '0'), 0, value), (FieldCondition{176, 0}));
}

// The words may follow blanks and signs, as in "-·inf", and be followed by blanks. The sign sets
// the top bit, for NAN as well, so the two NaN patterns differ only there.
TEST(RealField, SpecialValuesInAnyCase) {
    const RealRow rows[] = {
        {"INF", 0, 0, 0x7F800000U},
        {"inf", 0, 0, 0x7F800000U},
        {"·iNf···", 2, 0, 0x7F800000U},
        {"+INF", 0, 0, 0x7F800000U},
        {"-Inf", 0, 0, 0xFF800000U},
        {"-·inf", 0, 0, 0xFF800000U},
        {"NAN", 0, 0, 0x7FFFFFFFU},
        {"nan··", 0, 0, 0x7FFFFFFFU},
        {"+NaN", 0, 0, 0x7FFFFFFFU},
        {"-NAN", 0, 0, 0xFFFFFFFFU},
        {"+-nAn", 0, 0, 0xFFFFFFFFU},
    };
    expect_real_rows(rows);
}

// With three characters left, the offset is that of the first wrong letter: "NAF" fails at 2. With
// fewer left it is the start of the word, as in "····IN" at 4. After a complete word only blanks
// may follow, and the first other character is reported, at 5 in "INF··1".
TEST(RealField, MalformedSpecialValues) {
    const RealRow rows[] = {
        {"INFINITY", 0, 173, 3},
        {"Inf.0··", 2, 173, 3},
        {"INFx", 0, 173, 3},
        {"INF··1", 0, 173, 5},
        {"INX", 0, 173, 2},
        {"NAF", 0, 173, 2},
        {"IAN", 0, 173, 1},
        {"I·NF", 0, 173, 1},    // the word itself takes no blanks
        {"····IN", 0, 173, 4},  // fewer than three characters left
        {"N", 0, 173, 0},
        {"1INF", 0, 173, 1},  // only in the lead
        {".INF", 0, 173, 1},
        {"1.5I2", 0, 173, 3},
    };
    expect_real_rows(rows);
}

// The exponent takes a single sign, unlike the lead of the mantissa, so "1.5E+-3" fails at its
// second sign, offset 5. In "1.2.E39" the second point is met before the exponent, so the result
// is 173 and not 176.
TEST(RealField, InvalidCharacterOffsets) {
    const RealRow rows[] = {
        {"·1O5.25", 2, 173, 2},
        {"··12,5·", 2, 173, 4},
        {"1..5", 0, 173, 2},
        {"1.5.2", 0, 173, 3},
        {"12\t", 0, 173, 2},  // a tab is not a blank
        {"\t12", 0, 173, 0},
        {"1.5E+-3", 0, 173, 5},
        {"1.5EE", 0, 173, 4},
        {"1E5-3", 0, 173, 3},
        {"1+2+3", 0, 173, 3},
        {"1.5E3.0", 0, 173, 5},
        {"1.5E-x", 0, 173, 5},
        {"x", 0, 173, 0},
        {"·-·$", 0, 173, 3},
        {"1.2.E39", 0, 173, 3},  // the first condition met ends the field
    };
    expect_real_rows(rows);
}

// Some of these bytes differ from a digit, blank or point in a single bit, such as \240 from a
// blank and \256 or \016 from a point. A test that masks bits or handles several columns at once
// could confuse them.
TEST(RealField, BytesNextToTheDigitsAreInvalid) {
    const RealRow rows[] = {
        {"··12/34", 2, 173, 4},
        {"··12:34", 2, 173, 4},
        {"/234.56", 2, 173, 0},
        {"1234.5:", 2, 173, 6},
        {"12\xB0.45", 2, 173, 2},
        {"12.\xB9", 2, 173, 3},
        {"·\2401.25", 2, 173, 1},
        {"12\25634", 2, 173, 2},
        {"\0161234", 2, 173, 0},
        {"1234567\x7F", 2, 173, 7},
        {"12.3.4", 2, 173, 4},
        {"1.2.", 2, 173, 3},
    };
    expect_real_rows(rows);
}

// Moves the point through fields of up to eight columns, one more than the fast path takes. The
// largest d must not wrap when it is subtracted from the exponent: "1234" then has to be zero, not
// some huge number.
TEST(RealField, PointInAnyColumnOfShortFields) {
    const RealRow rows[] = {
        {".125", 2, 0, bits(0.125F)},         {"·.05", 2, 0, bits(0.05F)},         {"12.5", 2, 0, bits(12.5F)},
        {"125.", 2, 0, bits(125.0F)},         {"···.", 2, 0, plus_zero},           {".1234567", 0, 0, bits(0.1234567F)},
        {"1.234567", 0, 0, bits(1.234567F)},  {"123456.7", 0, 0, bits(123456.7F)}, {"1234567.", 5, 0, bits(1234567.0F)},
        {"12345678", 3, 0, bits(12345.678F)}, {"·····.01", 2, 0, bits(0.01F)},     {"0.000001", 0, 0, bits(0.000001F)},
        {"000012.5", 0, 0, bits(12.5F)},      {"0000.000", 2, 0, plus_zero},       {"···00001", 2, 0, bits(0.01F)},
        {"10000000", 2, 0, bits(100000.0F)},  {"1000", 0, 0, bits(1000.0F)},       {"·1200.00", 2, 0, bits(1200.0F)},
        {"1234", 44, 0, bits(1234.0E-44F)},  // implied decimals down to a subnormal
        {"1234", 48, 0, plus_zero},          // not above the zero limit
        {"1234", 50, 0, plus_zero},           {"1234", 4294967295U, 0, plus_zero},
    };
    expect_real_rows(rows);
}

// A minus is dropped when no digit other than zero follows, so the result never has the sign bit
// set, whatever the exponent says.
TEST(RealField, NoSignificantDigitIsPlusZero) {
    const RealRow rows[] = {
        {"-", 2, 0, plus_zero},
        {"-0", 2, 0, plus_zero},
        {"+-", 0, 0, plus_zero},
        {"-.", 0, 0, plus_zero},
        {"-0E-5", 0, 0, plus_zero},
        {"-0.0E+7", 0, 0, plus_zero},
    };
    expect_real_rows(rows);
}

// ---------------------------------------------------------------- F fast path

// The fast path gives the reference's value wherever it takes a field, and
// it takes every field of 4 to 7 columns of blanks, then digits with at most
// one point.
bool same_as_reference(std::string_view field, std::uint32_t d, bool must_take) {
    float fast = 0.0F;
    // Declining is a legal answer unless the caller insists, because the field can still go to the
    // full reader; the item is then not looked at.
    if (!read_real_field_fast_path(field, d, fast)) return !must_take;
    float reference = 0.0F;
    const FieldCondition condition = read_real_field_reference(field, d, reference);
    // The fast path has only true or false to return and cannot report a condition, so taking a
    // field that the reference refuses is an error even if the bits agree.
    return condition.code == 0 && bits(reference) == bits(fast);
}

::testing::AssertionResult fast_path_as_reference(std::string_view field, std::uint32_t d, bool must_take) {
    if (same_as_reference(field, d, must_take)) return ::testing::AssertionSuccess();
    // Both items start from the preset so that the message shows 12345678 for a path that stored
    // nothing.
    float fast = std::bit_cast<float>(untouched);
    float reference = std::bit_cast<float>(untouched);
    const bool taken = read_real_field_fast_path(field, d, fast);
    const FieldCondition condition = read_real_field_reference(field, d, reference);
    return ::testing::AssertionFailure() << '"' << field << "\" d=" << d << (taken ? " taken" : " not taken")
                                         << ": fast path " << std::hex << bits(fast) << ", reference "
                                         << bits(reference) << std::dec << " (condition " << condition.code << ")";
}

// Counts the digits of `field` from `first` on up as one decimal number, the
// point left where it stands; false after the last.
bool next_digits(std::string& field, std::size_t first) {
    // Works like a mileage counter from the last column: with first = 0, "0.9" turns its 9 into 0,
    // passes over the point and becomes "1.0". The decrement inside the condition keeps the
    // unsigned index from running below zero.
    for (std::size_t n = field.size(); n-- > first;) {
        if (field[n] == '.') continue;
        if (field[n] != '9') {
            ++field[n];
            return true;
        }
        field[n] = '0';
    }
    // All digits were 9 and are now 0, so the count is over. With no digit columns the loop is not
    // entered and this is reached at once.
    return false;
}

// Every field of w columns that the fast path takes: k blanks, then w - k
// columns of digits with no point or a point in any of them.
void expect_every_digit_field(std::size_t w, std::span<const std::uint32_t> decimals) {
    std::string field(w, ' ');
    for (std::size_t blanks = 0; blanks <= w; ++blanks) {
        // point == w stands for a field without a point. When blanks == w this is the one pass
        // made, and the field is entirely blank.
        for (std::size_t point = blanks; point <= w; ++point) {
            for (std::size_t n = 0; n < w; ++n) field[n] = n < blanks ? ' ' : (n == point ? '.' : '0');
            // The body must run before counting, so that the all-zero field is tested, and so are
            // fields that have no digit to count.
            do {
                for (const std::uint32_t d : decimals) {
                    // d matters only without a point, so a field with a point must be taken for
                    // any d. Fields under four columns may be taken or left, but a value that is
                    // given must still be right.
                    const bool must_take = w >= 4 && (d <= 14 || point < w);
                    if (!same_as_reference(field, d, must_take)) {
                        // A fatal failure leaves this function at the first bad field instead of
                        // printing one message per field; the caller carries on.
                        ASSERT_TRUE(fast_path_as_reference(field, d, must_take));
                    }
                }
            } while (next_digits(field, blanks));
        }
    }
}

// Kolv reads months with two implied decimals, in fields up to the fast
// path's widest.
class EveryDigitField : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryDigitField, FastPathAsReferenceWithTwoDecimals) {
    const std::uint32_t two[] = {2};
    expect_every_digit_field(GetParam(), two);
}

// The upper end of Range is exclusive, so the widths are 0 to 7. Each is a test of its own and can
// be run alone, which helps as the number of fields grows about tenfold with each column.
INSTANTIATE_TEST_SUITE_P(Widths, EveryDigitField, ::testing::Range<std::size_t>(0, 8));

// Every d the fast path takes, and the first it leaves to the reference.
TEST(RealFieldFastPath, EveryDecimalsUpToFiveColumns) {
    // Holds d from 0 to 15, where 15 is the first that may be declined in a field without a point.
    std::uint32_t decimals[16];
    for (std::uint32_t d = 0; d < 16; ++d) decimals[d] = d;
    for (std::size_t w = 0; w <= 5; ++w) expect_every_digit_field(w, decimals);
}

// Fields of every character that F editing tells apart: the fast path takes
// none that the reference reads differently or refuses.
void expect_every_field_of(std::string_view alphabet, std::size_t w) {
    std::string field(w, alphabet[0]);
    std::size_t combinations = 1;
    for (std::size_t n = 0; n < w; ++n) combinations *= alphabet.size();
    for (std::size_t index = 0; index < combinations; ++index) {
        // Reads index as a number in base alphabet.size(), with column 0 as the lowest place, so
        // each index gives a different field and none is left out.
        std::size_t rest = index;
        for (std::size_t n = 0; n < w; ++n) {
            field[n] = alphabet[rest % alphabet.size()];
            rest /= alphabet.size();
        }
        // must_take is false because most of these fields have to be declined; what is checked is
        // that no field is taken with another result than the reference gives.
        if (!same_as_reference(field, 2, false)) {
            ASSERT_TRUE(fast_path_as_reference(field, 2, false));
        }
    }
}

TEST(RealFieldFastPath, NeverTakesAnotherField) {
    // Eleven characters in six columns make 1,771,561 fields. The seventh column uses a smaller
    // alphabet of six, 279,936 fields, to keep the run short.
    for (std::size_t w = 1; w <= 6; ++w) expect_every_field_of(" 0159.+-Ex\t", w);
    expect_every_field_of(" 09.-E", 7);
    // Too wide to be taken, though only digits.
    float value = 0.0F;
    EXPECT_FALSE(read_real_field_fast_path("12345678", 2, value));
}

// ---------------------------------------------------------------- conversion

struct ConversionRow {
    // The significant digits as one integer, with the point thought to stand before the first of
    // them.
    std::uint64_t digits;
    std::int32_t count;
    // Power of ten for that fraction: digits 1234 with count 4 and exponent 2 are 0.1234 times
    // 100, or 12.34.
    std::int32_t exponent;
    bool negative;
    std::int32_t code;
    // Expected bits of the item afterwards, which is the preset pattern when the code is 176.
    std::uint32_t bits;
};

// The digits are scaled by ten to the power exponent minus count, so equal numbers can take
// different routes: 8347 goes by 10 to the 5th, but 8347000000 by 10 to the -1st, and they end one
// bit apart.
TEST(ConvertDigitBuffer, FixedProcedureAtEveryStep) {
    const ConversionRow rows[] = {
        {1, 1, 1, false, 0, bits(1.0F)},
        {5, 1, 0, false, 0, bits(0.5F)},
        {5, 1, 0, true, 0, bits(-0.5F)},
        {15, 2, 3, false, 0, bits(150.0F)},
        {1234, 4, 2, false, 0, bits(12.34F)},
        {123456789, 9, 9, false, 0, bits(123456789.0F)},
        {118059245, 9, 8, false, 0, 0x4B3424E5U},
        // The count decides the split of the power of ten.
        {8347, 4, 9, false, 0, 0x4E47020CU},
        {8347000000, 10, 9, false, 0, 0x4E47020BU},
        // P(q) for q = 0 to 6.
        {15, 2, -44, false, 0, smallest_subnormal},
        {1, 1, -37, false, 0, bits(1.0E-38F)},
        {15, 2, -3, false, 0, bits(1.5E-4F)},
        {123, 3, -3, false, 0, bits(1.23E-4F)},
        {1, 1, 13, false, 0, bits(1.0E12F)},
        {1, 1, 27, false, 0, bits(1.0E26F)},
        {1, 1, 38, false, 0, bits(1.0E37F)},
        {1, 1, 39, false, 0, bits(1.0E38F)},
    };
    for (const ConversionRow& row : rows) {
        const DigitBuffer buffer{row.digits, row.count, row.exponent, row.negative};
        float value = std::bit_cast<float>(untouched);
        // The label shows the raw digits and exponent, not the value: "15E3" is the row for 150.
        EXPECT_EQ(convert_digit_buffer(buffer, value), row.code) << row.digits << "E" << row.exponent;
        EXPECT_EQ(bits(value), row.bits) << row.digits << "E" << row.exponent;
    }
}

// Repeats the range limits without the field scan, so a failure here points at the conversion
// itself. A negative number at or below the zero limit loses its sign, while one just above it
// keeps it: 0x80000001.
TEST(ConvertDigitBuffer, BoundariesOfSinglePrecision) {
    const ConversionRow rows[] = {
        {1, 1, 40, false, 176, untouched},
        {1, 1, 40, true, 176, untouched},
        {9, 1, 39, false, 176, untouched},
        {340282347, 9, 39, false, 0, largest_float},
        {340282347, 9, 39, true, 0, 0xFF7FFFFFU},
        {3402823567, 10, 39, false, 0, largest_float},
        {3402823568, 10, 39, false, 176, untouched},
        {3402823568, 10, 39, true, 176, untouched},
        {1, 1, -46, false, 0, plus_zero},
        {1, 1, -46, true, 0, plus_zero},
        {9999999999, 10, -45, false, 0, plus_zero},
        {1401298459, 10, -44, false, 0, plus_zero},
        {1401298459, 10, -44, true, 0, plus_zero},
        {140129846, 9, -44, false, 0, smallest_subnormal},
        {140129846, 9, -44, true, 0, 0x80000001U},
        {14, 2, -44, false, 0, plus_zero},
        {28, 2, -44, false, 0, 0x00000002U},
    };
    for (const ConversionRow& row : rows) {
        const DigitBuffer buffer{row.digits, row.count, row.exponent, row.negative};
        float value = std::bit_cast<float>(untouched);
        EXPECT_EQ(convert_digit_buffer(buffer, value), row.code) << row.digits << "E" << row.exponent;
        EXPECT_EQ(bits(value), row.bits) << row.digits << "E" << row.exponent;
    }
}

// ---------------------------------------------------------------- A editing

struct CharacterRow {
    const char* present;
    // Width of the field, which may be more than the characters present; the missing ones count as
    // blanks on the right.
    std::uint32_t w;
    // Length of the item being filled, independent of w.
    std::size_t length;
    const char* expected;
};

// When w exceeds the item, the last characters of the padded field are taken, not of the text
// present: "abcdefg" with w = 27 loses its first two and gives "cdefg" and 20 blanks. When w is
// smaller, the text stays on the left and blanks fill the rest.
TEST(CharacterField, LastCharactersOrPaddedWithBlanks) {
    const CharacterRow rows[] = {
        {"", 25, 25, "                         "},
        {"abc", 25, 25, "abc                      "},
        {"abcdefghijklmnopqrstuvwxy", 25, 25, "abcdefghijklmnopqrstuvwxy"},
        {"abcdefghijklmnopqrstuvwxyz0123", 30, 25, "fghijklmnopqrstuvwxyz0123"},
        {"abcdefg", 27, 25, "cdefg                    "},
        {"abc", 30, 25, "                         "},
        {"abcde", 5, 8, "abcde   "},
        {"ab", 5, 8, "ab      "},
        {"", 0, 4, "    "},
        {"a\tB ", 4, 4, "a\tB "},  // taken unchanged
        {"xy", 2, 0, ""},
    };
    for (const CharacterRow& row : rows) {
        // Larger than the longest item, 25, so the guard character after the item is always inside
        // the array.
        std::array<char, 40> storage{};
        // The filler is not a blank, so a position that the reader forgot to pad also shows up in
        // the comparison.
        storage.fill('#');
        read_character_field(row.present, row.w, std::span<char>(storage.data(), row.length));
        EXPECT_EQ(std::string_view(storage.data(), row.length), row.expected) << '"' << row.present << "\" w=" << row.w;
        EXPECT_EQ(storage[row.length], '#') << "wrote past the item";
    }
}

}  // namespace
}  // namespace recordio
