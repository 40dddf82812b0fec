/*
 * Turns UTF-8 text into one-byte-per-character keys and orders two such keys. AnsiKey decodes the
 * text to code points and passes each through ToAnsi; CompareAnsiKeys then works on the finished
 * bytes alone, so both its arguments must already be keys.
 */
#include "foundation/Helper/AnsiKey.h"

#include <QList>
#include <QString>

#include <cstring>

namespace Helper {

namespace {

// Code points of the bytes 0x80 to 0xBF; 0 where the code page has no character.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

unsigned char ToAnsi(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    // U+0410 to U+044F lie in one unbroken run, so an offset suffices: U+0430 gives 0xC0 + 0x20 =
    // 0xE0.
    if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    // Letters outside that run are searched for: U+0451 stands at index 56 and gives 0xB8.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] != 0 && kHighHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

}  // namespace

std::string AnsiKey(const std::string& utf8) {
    std::string key;
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    key.reserve(static_cast<size_t>(text.size()));
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF yields one '?', not two.
    for (char32_t c : text.toUcs4()) key.push_back(static_cast<char>(ToAnsi(c)));
    return key;
}

int CompareAnsiKeys(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    if (const int r = n ? std::memcmp(a.data(), b.data(), n) : 0; r != 0) return r;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace Helper
