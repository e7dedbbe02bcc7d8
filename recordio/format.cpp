#include "recordio/format.h"

namespace recordio {

FormatScanner start_format(std::string_view text) noexcept {
    FormatScanner scanner;
    scanner.text = text;
    scanner.malformed = true;
    return scanner;
}

FormatStep next_descriptor(FormatScanner& /*scanner*/) noexcept { return {}; }

}  // namespace recordio
