#pragma once
// Small text helpers of the shared code. Texts are UTF-8; lengths count code points.
#include <string>
#include <vector>

namespace Helper {

// The first min(n, length) characters of the text (code points; a character is never split).
std::string ToAnsiString(const std::string& text, unsigned n);

// "" for no items, else " (" + items joined with ", " + ")".
std::string JoinInBrackets(const std::vector<std::string>& items);

// Splits a comma text as list texts are written: the text ends at its first NUL; blanks and
// control characters around items are skipped; a double-quoted item may hold commas and blanks,
// a doubled double quote inside it standing for one; two commas in a row give an empty item, a
// comma at the very end none.
std::vector<std::string> SplitCommaText(const std::string& text);

}  // namespace Helper
