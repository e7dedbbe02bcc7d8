// One HTML page for a whole run: for each flow file its heading, summary,
// dependable table, screening findings and chart, after a table of
// contents. Self-contained: no script and nothing loaded from elsewhere, so
// that it reads offline and from a mail attachment; one station a page
// when printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace kolv::report {

struct HtmlEntry {
    std::string id;
    std::string title;
    bool failed = false;
};

// The page as it grows, one section per flow file.
struct HtmlPage {
    std::vector<HtmlEntry> contents;
    std::string sections;
};

void add_html_section(const FileReport& report, const Options& options, HtmlPage& page);
// A file that could not be reported: named, with the reason.
void add_html_failure(std::string_view name, std::string_view message, HtmlPage& page);
void write_html_page(const HtmlPage& page, std::string& out);

}  // namespace kolv::report
