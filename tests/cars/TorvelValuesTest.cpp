// IMEI check digit, the statistics predicate and the inputs dump.
#include "domain/trackers/TorvelValues.h"

#include <gtest/gtest.h>

namespace {

// Full Luhn validation, independent of the implementation under test.
bool PassesLuhn(const std::string& digits)
{
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

TEST(ImeiCheckDigit, KnownImeisAndLuhn)
{
    // 490154203237518 is a well-known valid IMEI.
    EXPECT_EQ(Torvel::ImeiCheckDigit("49015420323751"), 8);
    for (const std::string body : {"01010077001234", "01010077123456", "35209900176148", "00000000000000"}) {
        const std::string imei = body + std::to_string(Torvel::ImeiCheckDigit(body));
        EXPECT_TRUE(PassesLuhn(imei)) << imei;
    }
    // An odd last character is ignored.
    EXPECT_EQ(Torvel::ImeiCheckDigit("490154203237519"), 8);
}

TEST(IsStatisticsParam, Range)
{
    for (unsigned i = 990; i < 1040; ++i)
        EXPECT_EQ(Torvel::IsStatisticsParam(i), (i >= 1003 && i <= 1012) || i == 1017) << i;
}

TEST(CInputs, Dump)
{
    Torvel::CInputs in(0x80000009u);
    EXPECT_EQ(Torvel::CInputs::ToString(in),
              "CTorvel::CInputs\n{\n    GasLevel1  : 1\n    GasLevel2  : 0\n    Temperature: 0\n"
              "    GPS        : 1\n    GasLeading : 0\n    Tachograph : 0\n    FuelRate   : 0\n"
              "    RawPins    : 2147483657\n}\n");
}

}  // namespace
