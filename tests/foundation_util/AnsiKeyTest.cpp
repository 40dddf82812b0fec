// One sort key for lists and reports: the Windows-1251 code page, byte by byte. The rows are the
// characters on which the fuel list and the reports used to sort differently: the guillemets,
// the numero sign and the dashes sort among the code page's own bytes, not as unknown.
#include "foundation/Helper/AnsiKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnsiKey, CharactersTakeTheirCodePageBytes) {
    const struct {
        const char* text;
        std::string key;
    } rows[] = {
        {"Склад", "\xD1\xEA\xEB\xE0\xE4"},
        {"Ёё", "\xA8\xB8"},
        {"«Север»", "\xAB\xD1\xE5\xE2\xE5\xF0\xBB"},
        {"№5", "\xB9" "5"},
        {"a–b—c", "a\x96" "b\x97" "c"},
        {"€", "\x88"},
        {"✓", "?"},
    };
    for (const auto& row : rows) EXPECT_EQ(Helper::AnsiKey(row.text), row.key) << row.text;
}

TEST(AnsiKey, KeysCompareAsUnsignedBytes) {
    const auto before = [](const char* a, const char* b) {
        return Helper::CompareAnsiKeys(Helper::AnsiKey(a), Helper::AnsiKey(b)) < 0;
    };
    EXPECT_TRUE(before("Z", "А"));       // Latin before Cyrillic
    EXPECT_TRUE(before("Я", "а"));       // capitals before small letters
    EXPECT_TRUE(before("Ё", "А"));       // Ё (0xA8) before А (0xC0)
    EXPECT_TRUE(before("«Б»", "А"));     // « (0xAB) before the letters
    EXPECT_TRUE(before("– склад", "№ 1"));  // dash 0x96 before numero 0xB9
    EXPECT_TRUE(before("Склад", "Склад 2"));  // a prefix is smaller
    EXPECT_EQ(Helper::CompareAnsiKeys(Helper::AnsiKey("Склад"), Helper::AnsiKey("Склад")), 0);
}

}  // namespace
