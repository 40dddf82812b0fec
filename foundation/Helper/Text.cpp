/*
 * Cuts, joins and splits UTF-8 text byte by byte. This works without decoding because the quotes,
 * commas and blanks looked for are ASCII and never occur inside a multi-byte character.
 */
#include "foundation/Helper/Text.h"

namespace Helper {

std::string ToAnsiString(const std::string& text, unsigned n) {
    size_t pos = 0;
    for (unsigned count = 0; pos < text.size() && count < n; ++count) {
        // The first byte is taken whatever it is, so pos advances on malformed text too; a
        // two-byte character moves pos by 2 but count by 1.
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

std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> items;
    const std::size_t nul = text.find('\0');
    const std::size_t end = nul == std::string::npos ? text.size() : nul;
    auto isGap = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) <= ' '; };
    std::size_t p = 0;
    while (p < end && isGap(p)) ++p;
    while (p < end) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < end) {
                if (text[p] == '"') {
                    // The look-ahead stays below end, so a quote in the last position closes the
                    // item; an item with no closing quote runs to the end.
                    if (p + 1 < end && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const std::size_t start = p;
            while (p < end && !isGap(p) && text[p] != ',') ++p;
            item = text.substr(start, p - start);
        }
        items.push_back(std::move(item));
        while (p < end && isGap(p)) ++p;
        // The comma is optional: "a b" gives two items. In "a,,b" the second comma starts the next
        // pass, which reads an empty item; after "a," the loop simply ends.
        if (p < end && text[p] == ',') {
            do ++p;
            while (p < end && isGap(p));
        }
    }
    return items;
}

}  // namespace Helper
