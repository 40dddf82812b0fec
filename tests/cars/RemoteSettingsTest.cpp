// Remote settings block of a tracker: loading, saving, list texts and captions.
#include "domain/trackers/DevParams.h"

#include <gtest/gtest.h>

using Torvel::CDevParams;
using Block = CDevParams::TBlock;

namespace {

// The name becomes the suffix of the generated test name, so it must be unique within the rows and
// hold only letters, digits and underscores.
struct SplitRow {
    const char* name;
    std::string text;
    std::vector<std::string> items;
};

class SplitListTest : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitListTest, Splits)
{
    EXPECT_EQ(Torvel::SplitList(GetParam().text), GetParam().items);
}

// An item ends at a comma or, when unquoted, also at a blank, so my host,1 gives three items while
// quotes keep a,b whole. Two commas in a row give an empty item, but a comma at the very end adds
// none: a,,b has three items and a,b, has two.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitListTest,
    ::testing::Values(
        SplitRow{"server_text", "\"TCP\", \"host.example\", \"6000\"\r", {"TCP", "host.example", "6000"}},
        SplitRow{"quoted_comma", "1,\"a,b\",c", {"1", "a,b", "c"}},
        SplitRow{"doubled_quote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        SplitRow{"two_commas_give_empty_item", "a,,b", {"a", "", "b"}},
        SplitRow{"trailing_comma_gives_nothing", "a,b,", {"a", "b"}},
        SplitRow{"leading_blanks", "  \r\n a", {"a"}},
        SplitRow{"blank_splits_unquoted", "my host,1", {"my", "host", "1"}},
        SplitRow{"unterminated_quote", "a,\"bc", {"a", "bc"}},
        SplitRow{"empty", "", {}},
        SplitRow{"cyrillic_item", "\"Точка\",2", {"Точка", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevParams, OnlyGivenSettingIsPresentAndSaved)
{
    CDevParams p;
    p.Load(Block{{5, "60"}});
    EXPECT_EQ(p.Period, 60u);
    EXPECT_TRUE(p.Present.at(5));
    for (const auto& [n, given] : p.Present)
        EXPECT_EQ(given, n == 5) << n;
    const CDevParams fresh;
    EXPECT_EQ(p.HDOP, fresh.HDOP);
    EXPECT_EQ(p.Port, fresh.Port);
    EXPECT_EQ(p.AutoGPRS, fresh.AutoGPRS);
    EXPECT_EQ(p.Save(), (Block{{5, "60"}}));
}

TEST(DevParams, NumberGivenEmptyKeepsValueAndSavesIt)
{
    CDevParams p;
    // Empty text and unreadable text differ: setting 5 keeps its initial 3, while abc is read as
    // 0. Both count as given, so both are saved.
    p.Load(Block{{5, ""}, {6, "abc"}});
    EXPECT_EQ(p.Save(), (Block{{5, "3"}, {6, "0"}}));
}

struct NumberRow {
    const char* name;
    int setting;
    std::string text;
    std::string saved;
};

class DevParamsNumberTest : public ::testing::TestWithParam<NumberRow> {};

TEST_P(DevParamsNumberTest, LoadsAndSavesNormalised)
{
    CDevParams p;
    p.Load(Block{{GetParam().setting, GetParam().text}});
    EXPECT_EQ(p.Save(), (Block{{GetParam().setting, GetParam().saved}}));
}

// Saved text is the stored value, not the loaded text: 300 in a byte keeps 300 - 256 = 44, -1 read
// as a 32-bit unsigned number gives 4294967295, and 25m keeps the leading 25. Flag 27 turns a
// nonzero number into 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, DevParamsNumberTest,
    ::testing::Values(NumberRow{"byte_wraps", 9, "300", "44"},
                      NumberRow{"byte_in_range", 28, "5", "5"},
                      NumberRow{"flag_nonzero", 27, "7", "1"},
                      NumberRow{"autogprs_off", 25, "0", "0"},
                      NumberRow{"leading_number", 7, " 25m", "25"},
                      NumberRow{"negative_hdop_as_unsigned", 6, "-1", "4294967295"},
                      NumberRow{"firmware_size", 99, "12", "12"},
                      NumberRow{"balance_text_empty", 2, "", ""},
                      NumberRow{"sms_phone", 17, "+79001234567", "+79001234567"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevParams, ServerTextLoadsAndSavesWithoutBlanks)
{
    CDevParams p;
    p.Load(Block{{1, "\"TCP\", \"gate.example\", \"6000\"\r"}});
    EXPECT_EQ(p.Addr, "gate.example");
    EXPECT_EQ(p.Port, 6000u);
    EXPECT_EQ(p.Save(), (Block{{1, "\"TCP\",\"gate.example\",\"6000\"\r"}}));
}

TEST(DevParams, GprsTextWithTwoItemsKeepsLoginAndPassword)
{
    CDevParams p;
    // Set beforehand because the two-item text carries no login or password; fields without an
    // item must stay as they are instead of being emptied.
    p.Login = "user";
    p.Password = "secret";
    p.Load(Block{{0, "1,\"internet\""}});
    EXPECT_EQ(p.APN, "internet");
    EXPECT_EQ(p.Login, "user");
    EXPECT_EQ(p.Password, "secret");
}

// A password holding quotes and commas must come back as it was, and must not shift the items.
TEST(DevParams, GprsTextRoundTripsQuotesAndCommas)
{
    CDevParams p;
    p.APN = "internet.mts.ru";
    p.Login = "mts";
    p.Password = "p\"a,ss\"\",w";
    // Save writes just the settings marked present, and assigning the fields does not mark them.
    p.Present[0] = true;
    const Block saved = p.Save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.at(0).back(), '\r');

    CDevParams back;
    back.Load(saved);
    EXPECT_EQ(back.APN, p.APN);
    EXPECT_EQ(back.Login, p.Login);
    EXPECT_EQ(back.Password, p.Password);
    EXPECT_EQ(back.Save(), saved);
}

TEST(DevParams, ServerRoundTripsAddressWithBlank)
{
    CDevParams p;
    // Written without quotes, my host would be split at the blank, and the port would be read from
    // the wrong item.
    p.FirmwareAddr = "my host";
    p.FirmwarePort = 7000;
    p.Present[22] = true;
    CDevParams back;
    back.Load(p.Save());
    EXPECT_EQ(back.FirmwareAddr, "my host");
    EXPECT_EQ(back.FirmwarePort, 7000u);
}

TEST(DevParams, FullBlockRoundTrip)
{
    Block block;
    // Each setting gets its own number, so two swapped fields would show up as a difference. The
    // largest is 29, which fits the byte settings without wrapping.
    for (int n = 0; n <= 28; ++n)
        block[n] = std::to_string(n + 1);
    block[0] = "1,\"apn\",\"login\",\"pw\"\r";
    block[1] = "\"TCP\",\"data.example\",\"5000\"\r";
    block[22] = "\"TCP\",\"fw.example\",\"5001\"\r";
    block[2] = "*100#";
    block[17] = "+7900";
    block[18] = "*111#";
    block[25] = "1";
    // The loop's 28 would come back as 1, since a flag is saved normalised; the block must already
    // hold the normal form to compare equal.
    block[27] = "1";
    block[99] = "40";
    CDevParams p;
    p.Load(block);
    EXPECT_EQ(p.Save(), block);
}

struct CaptionRow {
    const char* name;
    unsigned n;
    std::string caption;
};

class CaptionTest : public ::testing::TestWithParam<CaptionRow> {};

TEST_P(CaptionTest, Caption)
{
    EXPECT_EQ(Torvel::ParamCaption(GetParam().n), GetParam().caption);
}

// A number without a caption of its own falls back to a general text limited to 14 characters, not
// bytes: 8 letters, a blank and five digits, so the last 0 of 100000 is lost.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaptionTest,
    ::testing::Values(CaptionRow{"hdop", 6, "Макс. HDOP"},
                      CaptionRow{"firmware", 99, "Обновить прошивку размером (в 512-байтных секторах)"},
                      CaptionRow{"unknown", 29, "Параметр 29"},
                      CaptionRow{"cut_to_14_chars", 100000, "Параметр 10000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevParams, CaptionAndValue)
{
    EXPECT_EQ(Torvel::ParamCaptionAndValue(6, "4"), (std::pair<std::string, std::string>{"Макс. HDOP", "4"}));
}

}  // namespace
