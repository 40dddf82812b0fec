#include "foundation/Helper/Text.h"

namespace Helper {

std::string ToAnsiString(const std::string& text, unsigned n) {
    size_t pos = 0;
    for (unsigned count = 0; pos < text.size() && count < n; ++count) {
        ++pos;
        // Skip the continuation bytes of the character just started.
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos);
}

std::string JoinInBrackets(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    std::string result = " (";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) result += ", ";
        result += items[i];
    }
    return result + ")";
}

}  // namespace Helper
