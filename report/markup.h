// A small writer of SVG and HTML: elements, attributes and text, every text
// it is given escaped, every number finite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kolv::report {

struct Markup {
    std::string& out;
    std::vector<std::string_view> open;  // the elements not yet closed, innermost last
    bool in_start_tag = false;
};

// "<name", waiting for its attributes.
void start(Markup& markup, std::string_view name);
void attribute(Markup& markup, std::string_view name, std::string_view value);
// A coordinate or a size with at most two decimals; 0 for a value that is
// not finite, which no caller should give.
void attribute(Markup& markup, std::string_view name, double value);
// Attributes of our own making, written as they are: ` name="value"...`.
void attributes(Markup& markup, std::string_view written);
// Text inside the innermost element.
void text(Markup& markup, std::string_view value);
// Markup of our own making, as it is: another writer's whole element.
void raw(Markup& markup, std::string_view bytes);
// The innermost element: "/>" when it holds nothing, else its end tag.
void finish(Markup& markup);
// An element holding only text.
void element(Markup& markup, std::string_view name, std::string_view value);

// A number as an attribute or a text shows it: at most two decimals, no
// trailing zeros.
void append_number(double value, std::string& out);
// The reference: printf's "%.2f", trimmed.
void append_number_printf(double value, std::string& out);
// Fast path: the same text from the double's bits; a chart has thousands.
void append_number_fast_path(double value, std::string& out);

}  // namespace kolv::report
