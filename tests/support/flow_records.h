// Flow records as tests write them into flow files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// `text` right-justified in `width` columns; a longer text as it is.
std::string right_justified(std::string_view text, std::size_t width);

// A flow record: the year right-justified in columns 5-8, then each month's
// text right-justified in seven columns, a blank before each (the first
// month in columns 10-16).
std::string flow_record(std::string_view year, const std::vector<std::string>& months);
std::string flow_record(int year, const std::vector<std::string>& months);

}  // namespace test_support
