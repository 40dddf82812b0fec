#pragma once
// Sort keys of list and report rows: a text in the Windows-1251 code page, compared byte by byte as
// unsigned values (capital Cyrillic letters before small ones, Ё and ё before А). Made once
// per text, not per comparison.
#include <string>

namespace Helper {

// UTF-8 in, one byte per character out; a character the code page lacks becomes '?'.
std::string AnsiKey(const std::string& utf8);
// <0, 0, >0 as the two keys compare as unsigned bytes (a prefix is smaller).
int CompareAnsiKeys(const std::string& a, const std::string& b);

}  // namespace Helper
