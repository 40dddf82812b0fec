#pragma once
// Small text helpers of the shared code. Texts are UTF-8; lengths count code points.
#include <string>
#include <vector>

namespace Helper {

// The first min(n, length) characters of the text (code points; a character is never split).
std::string ToAnsiString(const std::string& text, unsigned n);

// "" for no items, else " (" + items joined with ", " + ")".
std::string JoinInBrackets(const std::vector<std::string>& items);

}  // namespace Helper
