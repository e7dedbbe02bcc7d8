/*
 * Writes SVG and HTML by appending to the caller's string, while a stack of open element names and
 * one flag track where the writer stands. An element begins with start and takes its attributes
 * while its start tag is still open; the first text, raw bytes or child element closes that tag.
 * Then finish pops the innermost name and picks the short or the long ending. Numbers are clamped
 * first and then go through one of two formatters, picked by a recordio flag.
 */
#include "report/markup.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "recordio/recordio.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

void close_start_tag(Markup& markup) {
    if (!markup.in_start_tag) return;
    markup.out.push_back('>');
    markup.in_start_tag = false;
}

}  // namespace

namespace {

// Far beyond any chart, but finite and short.
double shown_coordinate(double value) noexcept {
    // NaN and infinities become 0 and the rest is held within ten million either side of zero, so
    // "-10000000.00" is the longest text and fits the 32-byte buffers below.
    return std::isfinite(value) ? std::fmax(-1e7, std::fmin(1e7, value)) : 0.0;
}

// Two decimals' text without its trailing zeros and without a minus on zero.
void append_trimmed(std::string_view digits, std::string& out) {
    if (digits.find('.') != std::string_view::npos) {
        while (digits.back() == '0') digits.remove_suffix(1);
        if (digits.back() == '.') digits.remove_suffix(1);
    }
    // A value such as -0.001 prints as "-0.00", which the trimming above cuts to "-0".
    if (digits == "-0") digits = "0";
    out.append(digits);
}

}  // namespace

void append_number_printf(double value, std::string& out) {
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, "%.2f", shown_coordinate(value)));
    append_trimmed(text, out);
}

void append_number_fast_path(double value, std::string& out) {
    const double shown = shown_coordinate(value);
    std::uint64_t hundredths = 0;
    static_cast<void>(hundredths_of(shown, hundredths));  // |shown| <= 1e7
    // Returning before the sign is written keeps -0.001 from showing as "-0".
    if (hundredths == 0) {
        out.push_back('0');
        return;
    }
    char text[32];
    char* end = text;
    if (std::signbit(shown)) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, hundredths / 100U).ptr;
    const auto cents = static_cast<unsigned>(hundredths % 100U);
    if (cents != 0) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + cents / 10U);
        // The tens digit is written even when it is 0: 5 cents give ".05", while 50 give ".5".
        if (cents % 10U != 0) *end++ = static_cast<char>('0' + cents % 10U);
    }
    out.append(text, static_cast<std::size_t>(end - text));
}

void append_number(double value, std::string& out) {
    if (recordio::fast_paths_enabled) {
        append_number_fast_path(value, out);
    } else {
        append_number_printf(value, out);
    }
}

void start(Markup& markup, std::string_view name) {
    close_start_tag(markup);
    markup.out.push_back('<');
    markup.out.append(name);
    // The stack keeps a view, so the name's characters must live until finish has written the end
    // tag.
    markup.open.push_back(name);
    markup.in_start_tag = true;
}

// Belongs between start and the first text, raw bytes or child element; in_start_tag is not
// consulted here.
void attribute(Markup& markup, std::string_view name, std::string_view value) {
    markup.out.push_back(' ');
    markup.out.append(name).append("=\"");
    append_xml_escaped(value, markup.out);
    markup.out.push_back('"');
}

void attribute(Markup& markup, std::string_view name, double value) {
    markup.out.push_back(' ');
    markup.out.append(name).append("=\"");
    append_number(value, markup.out);
    markup.out.push_back('"');
}

void attributes(Markup& markup, std::string_view written) {
    if (written.empty()) return;
    markup.out.push_back(' ');
    markup.out.append(written);
}

void text(Markup& markup, std::string_view value) {
    close_start_tag(markup);
    append_xml_escaped(value, markup.out);
}

void raw(Markup& markup, std::string_view bytes) {
    close_start_tag(markup);
    markup.out.append(bytes);
}

void finish(Markup& markup) {
    if (markup.open.empty()) return;
    if (markup.in_start_tag) {
        markup.out.append("/>");
        markup.in_start_tag = false;
    } else {
        markup.out.append("</").append(markup.open.back()).append(">");
    }
    markup.open.pop_back();
}

void element(Markup& markup, std::string_view name, std::string_view value) {
    start(markup, name);
    text(markup, value);
    // An element that holds nothing is still written whole, as HTML wants
    // for <td></td>.
    close_start_tag(markup);
    finish(markup);
}

}  // namespace kolv::report
