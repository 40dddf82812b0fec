// Device and tracker model without a database: parameters and their change sets, the number
// texts of the writers, typed access, TR-102 settings and statistics.
#include "domain/trackers/Torvel.h"
#include "foundation/Helper/DateTimeHelper.h"

#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using Device::CDevice;
using Torvel::CTorvel;

namespace {

TEST(DeviceParams, BlockReadReturnsOnlyItsRange)
{
    CDevice d(1);
    // The four indices sit on both sides of each edge. A block covers start up to but not
    // including start + count, and its keys are counted from the start, so 2999 comes back as 499.
    // The last argument, true, stores a value without recording a change.
    for (int i : {2499, 2500, 2999, 3000})
        d.SetParam(i, std::to_string(i), true);
    EXPECT_EQ(d.Params(2500, 500), (CDevice::TParams{{0, "2500"}, {499, "2999"}}));
}

TEST(DeviceParams, SetParamsWithCountReplacesBlock)
{
    CDevice d(1);
    for (int i : {2499, 2500, 2600, 2999, 3000})
        d.SetParam(i, "x", true);
    // An empty map with a count clears the whole block. Only indices that held a value are
    // recorded as removed, not all 500, and the neighbours 2499 and 3000 stay.
    d.SetParams(2500, {}, 500);
    EXPECT_EQ(d.RemovedParams(), (std::set<int>{2500, 2600, 2999}));
    EXPECT_TRUE(d.ChangedParams().empty());
    EXPECT_EQ(d.ParamCount(), 2u);

    // Set again after removal: changed, no longer removed.
    d.SetParam(2600, "y", false);
    EXPECT_EQ(d.ChangedParams(), (std::set<int>{2600}));
    EXPECT_EQ(d.RemovedParams(), (std::set<int>{2500, 2999}));
}

TEST(DeviceParams, SetParamsWithoutCountMerges)
{
    CDevice d(1);
    d.SetParam(2500, "a", true);
    d.SetParam(2501, "b", true);
    // With a count of 0 nothing is removed: 2501 is overwritten, 2502 is added and 2500 stays
    // although the map does not name it.
    d.SetParams(2500, {{1, "c"}, {2, "d"}}, 0);
    EXPECT_EQ(d.Params(2500, 500), (CDevice::TParams{{0, "a"}, {1, "c"}, {2, "d"}}));
    EXPECT_EQ(d.ChangedParams(), (std::set<int>{2501, 2502}));
    EXPECT_TRUE(d.RemovedParams().empty());
}

TEST(DeviceParams, ChangeRecording)
{
    CDevice d(1);
    d.SetParam(10, "same", true);
    d.SetParam(10, "same", false);  // the text it already holds
    d.SetParam(11, "", false);      // empty text into an absent index
    d.SetParam(12, "quiet", true);
    EXPECT_TRUE(d.ChangedParams().empty());
    // The empty text is stored even though no change was recorded, so the index now exists and the
    // default is not used.
    EXPECT_EQ(d.Param(11, "default"), "");
    d.SetParam(10, "other", false);
    EXPECT_EQ(d.ChangedParams(), (std::set<int>{10}));
}

struct ReadRow {
    const char* name;
    bool present;
    std::string text;
    int asInt;   // ParamAsInt with default 5
    bool asBool; // ParamAsBool with default true
};

class DeviceReadTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(DeviceReadTest, Reads)
{
    CDevice d(1);
    if (GetParam().present)
        d.SetParam(7, GetParam().text, true);
    EXPECT_EQ(d.ParamAsInt(7, 5), GetParam().asInt);
    EXPECT_EQ(d.ParamAsBool(7, true), GetParam().asBool);
}

// Defaults apply only to an absent index; empty text reads as 0 and false. Reading skips blanks
// and takes the leading whole number, so -7x gives -7 and 0.9 gives 0, which also makes it false,
// while -1 and 2 are true.
INSTANTIATE_TEST_SUITE_P(Rows, DeviceReadTest,
                         ::testing::Values(ReadRow{"absent", false, "", 5, true},
                                           ReadRow{"empty", true, "", 0, false},
                                           ReadRow{"two", true, "2", 2, true},
                                           ReadRow{"minus_one", true, "-1", -1, true},
                                           ReadRow{"fraction", true, "0.9", 0, false},
                                           ReadRow{"real_as_int", true, "12.5", 12, true},
                                           ReadRow{"blank_sign", true, "  -7x", -7, true},
                                           ReadRow{"not_a_number", true, "abc", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriterRow {
    const char* name;
    // Each writer has to use index 1 with recording on, because the check reads that index and
    // expects it as the one recorded change.
    std::function<void(CDevice&)> write;
    std::string text;
};

class WriterTextTest : public ::testing::TestWithParam<WriterRow> {};

TEST_P(WriterTextTest, ExactText)
{
    CDevice d(1);
    GetParam().write(d);
    EXPECT_EQ(d.Param(1, "<absent>"), GetParam().text);
    EXPECT_EQ(d.ChangedParams(), (std::set<int>{1}));
}

// Reals get 20 decimals, then the text is cut to 38 characters: 1e20 has 21 digits and a point,
// which leaves room for 16 decimals. The time part is left out at midnight, so zero becomes just
// 30.12.1899, day 0 of the date count.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriterTextTest,
    ::testing::Values(
        WriterRow{"float", [](CDevice& d) { d.SetParamAsFloat(1, 1.5, false); }, "1.50000000000000000000"},
        WriterRow{"float_negative", [](CDevice& d) { d.SetParamAsFloat(1, -0.25, false); }, "-0.25000000000000000000"},
        WriterRow{"float_cut_to_38", [](CDevice& d) { d.SetParamAsFloat(1, 1e20, false); },
                  "100000000000000000000.0000000000000000"},
        WriterRow{"bool", [](CDevice& d) { d.SetParamAsBool(1, true, false); }, "1"},
        WriterRow{"int", [](CDevice& d) { d.SetParamAsInt(1, -42, false); }, "-42"},
        WriterRow{"uint", [](CDevice& d) { d.SetParamAsUInt(1, 4294967295u, false); }, "4294967295"},
        WriterRow{"uint_float", [](CDevice& d) { d.SetParamAsUIntFloat(1, 1024, false); }, "1024.000000"},
        WriterRow{"time_date_only",
                  [](CDevice& d) { d.SetParamAsTime(1, Helper::EncodeDate(2014, 3, 5), false); }, "05.03.2014"},
        WriterRow{"time_ms",
                  [](CDevice& d) {
                      d.SetParamAsTime(1, Helper::EncodeDate(2014, 3, 5) + Helper::EncodeTime(17, 2, 9, 250), false);
                  },
                  "05.03.2014 17:02:09.250"},
        WriterRow{"time_zero", [](CDevice& d) { d.SetParamAsTime(1, 0.0, false); }, "30.12.1899"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceParams, BadTimeTextRaises)
{
    CDevice d(1);
    // Text that cannot be read as a time raises an error even though a default is given; the
    // default serves only an absent index.
    d.SetParam(1009, "yesterday", true);
    EXPECT_THROW(d.ParamAsTime(1009, 0.0), System::Exception);
    EXPECT_DOUBLE_EQ(d.ParamAsTime(1010, 3.5), 3.5);
}

TEST(DeviceParams, ParamAtOutOfRangeRaises)
{
    CDevice d(1);
    d.SetParam(5, "a", true);
    // ParamAt takes a position among the stored parameters, not an index: position 0 holds index
    // 5, and with one entry position 1 is already out of range.
    EXPECT_EQ(d.ParamAt(0), (std::pair<int, std::string>{5, "a"}));
    EXPECT_THROW(d.ParamAt(1), System::Exception);
}

struct GasStationRow {
    const char* name;
    bool present;
    std::string text;
    bool on;
};

class GasStationTest : public ::testing::TestWithParam<GasStationRow> {};

TEST_P(GasStationTest, Mode)
{
    CTorvel t(1);
    if (GetParam().present)
        t.SetParam(Torvel::kParamGasStation, GetParam().text, true);
    EXPECT_EQ(t.IsGasStation(), GetParam().on);
}

// The mode is read as a real number, so 0.5 is on, whereas ParamAsBool takes 0.9 as false. A tiny
// value such as 1e-13 counts as zero.
INSTANTIATE_TEST_SUITE_P(Rows, GasStationTest,
                         ::testing::Values(GasStationRow{"one", true, "1", true},
                                           GasStationRow{"half", true, "0.5", true},
                                           GasStationRow{"zero", true, "0", false},
                                           GasStationRow{"empty", true, "", false},
                                           GasStationRow{"tiny", true, "1e-13", false},
                                           GasStationRow{"absent", false, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Torvel, TypedDefaultsAndTables)
{
    CTorvel t(3);
    EXPECT_DOUBLE_EQ(t.PathRatio(), 0.0);
    EXPECT_DOUBLE_EQ(t.TachRatio(), 1.0);
    EXPECT_DOUBLE_EQ(t.FuelRateRatio(), 200.0);
    EXPECT_FALSE(t.HasFirmwareVersion());
    // Comparing addresses shows that tank numbers 2 and -1 lead to the very table of tank 0, not
    // to an equal copy.
    EXPECT_EQ(&t.FuelRatios(2), &t.FuelRatios(0));
    EXPECT_EQ(&t.FuelRatios(-1), &t.FuelRatios(0));
    EXPECT_NE(&t.FuelRatios(1), &t.FuelRatios(0));
    EXPECT_EQ(t.FuelRatios(1).TankId(), 1);
    EXPECT_EQ(t.FuelRatios(0).DeviceId(), 3);
}

TEST(Torvel, SetIdRebindsCalibrationTables)
{
    CTorvel t(3);
    // Both calibration tables carry the device id themselves. Had SetId changed just the tracker,
    // they would still work on device 3.
    t.SetId(7);
    for (int tank : {0, 1}) {
        EXPECT_EQ(t.FuelRatios(tank).DeviceId(), 7);
        EXPECT_EQ(t.FuelRatios(tank).TankId(), tank);
        EXPECT_FALSE(t.FuelRatios(tank).IsLoaded());
    }
}

TEST(Torvel, FirmwareImageIsSharedBetweenCopies)
{
    CTorvel a(1);
    a.SetFirmwareImage({1, 2, 3});
    CTorvel b(a);
    EXPECT_EQ(a.FirmwareImage().get(), b.FirmwareImage().get());
    // Setting an image puts a new one in place for b and leaves the shared bytes alone, so a keeps
    // its three.
    b.SetFirmwareImage({4});
    EXPECT_EQ(a.FirmwareImage()->size(), 3u);
}

TEST(Torvel, Inputs)
{
    CTorvel t(1);
    // Without the parameter every pin reads as set.
    EXPECT_EQ(t.Inputs().RawPins, 0xFFFFFFFFu);
    // A stored 3 is binary 11, which sets the two lowest bits, the gas levels. GPS is bit 3, so
    // together with the first bit it gives the 1 + 8 = 9 expected below.
    t.SetParam(Torvel::kParamInputs, "3", true);
    const auto in = t.Inputs();
    EXPECT_EQ(in.GasLevel1, 1u);
    EXPECT_EQ(in.GasLevel2, 1u);
    EXPECT_EQ(in.GPS, 0u);
    Torvel::CInputs w;
    w.GasLevel1 = 1;
    w.GPS = 1;
    t.SetInputs(w);
    EXPECT_EQ(t.Param(Torvel::kParamInputs, ""), "9");
    t.SetInputs(Torvel::CInputs(0xFFFFFFFFu));
    EXPECT_EQ(t.Inputs().RawPins, 0xFFFFFFFFu);
}

struct ImeiRow {
    const char* name;
    std::string identifier;
    std::string storedImei;  // empty: absent
    std::string imei;
};

class TR102ImeiTest : public ::testing::TestWithParam<ImeiRow> {};

TEST_P(TR102ImeiTest, Imei)
{
    CTorvel t(1);
    t.SetIdentifier(GetParam().identifier);
    if (!GetParam().storedImei.empty())
        t.SetParam(Torvel::kParamTR102IMEI, GetParam().storedImei, true);
    // SetIdentifier itself may record a change, so the set is compared with its earlier state
    // instead of being expected empty.
    const auto before = t.ChangedParams();
    EXPECT_EQ(t.TR102Emul().IMEI, GetParam().imei);
    EXPECT_EQ(t.ChangedParams(), before);  // the default is not written
}

std::string WithCheck(const std::string& body) { return body + std::to_string(Torvel::ImeiCheckDigit(body)); }

// The default is 01010077, six digits from the identifier and the check digit. 1234 is padded to
// 001234, a longer number gives its first six digits, and abc gives zeros. A 15-character
// identifier is taken whole, letters included, and a stored value wins only if it has exactly 15
// characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, TR102ImeiTest,
    ::testing::Values(ImeiRow{"short_identifier", "1234", "", WithCheck("01010077001234")},
                      ImeiRow{"first_six_of_long", "123456789", "", WithCheck("01010077123456")},
                      ImeiRow{"not_a_number", "abc", "", WithCheck("01010077000000")},
                      ImeiRow{"identifier_of_15", "ABCDEFGHIJKLMNO", "", "ABCDEFGHIJKLMNO"},
                      ImeiRow{"stored_15", "1234", "490154203237518", "490154203237518"},
                      ImeiRow{"stored_14_replaced", "1234", "49015420323751", WithCheck("01010077001234")},
                      ImeiRow{"stored_16_replaced", "1234", "4901542032375180", WithCheck("01010077001234")}),
    [](const auto& info) { return std::string(info.param.name); });

// Full Luhn validation, written independently of the check digit under test.
bool PassesLuhn(const std::string& digits)
{
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        // The doubling happens inside the condition, after twice is checked, so the other digits
        // stay unchanged. 7 becomes 14 and then 5, the sum of its two digits.
        if (twice && (d *= 2) > 9)
            d -= 9;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

TEST(Torvel, DefaultImeiPassesLuhn)
{
    for (const char* identifier : {"1234", "0", "999999", "123456789", "77"}) {
        CTorvel t(1);
        t.SetIdentifier(identifier);
        const std::string imei = t.TR102Emul().IMEI;
        EXPECT_EQ(imei.size(), 15u) << identifier;
        EXPECT_EQ(imei.substr(0, 8), "01010077");
        EXPECT_TRUE(PassesLuhn(imei)) << imei;
    }
}

TEST(Torvel, TR102DefaultsAndWrite)
{
    Torvel::SetDefaultTR102Server("tr102.test");
    CTorvel t(1);
    const auto e = t.TR102Emul();
    EXPECT_FALSE(e.Enabled);
    EXPECT_EQ(e.Server, "tr102.test");
    EXPECT_EQ(e.Port, 20100);
    EXPECT_EQ(e.Period, 3);
    EXPECT_EQ(e.LastData, 0);

    auto changed = e;
    changed.Enabled = true;
    changed.Port = 21000;
    // Two fields differ from the defaults, yet all six parameters are recorded: none was stored
    // before, so writing turns the defaults into stored values as well.
    t.SetTR102Emul(changed);
    EXPECT_EQ(t.TR102Emul(), changed);
    EXPECT_EQ(t.ChangedParams(), (std::set<int>{1020, 1021, 1022, 1023, 1024, 1025}));
    EXPECT_EQ(t.Param(1020, ""), "1");
    EXPECT_EQ(t.Param(1022, ""), "21000");
}

TEST(Torvel, StatisticsRoundTrip)
{
    CTorvel t(1);
    Torvel::CStatistics s;
    s.bOnline = true;
    s.RecvBytes = 1024;
    s.SendPackets = 4000000000u;
    s.Firmware = 17;
    s.Balance = "12.50 руб";
    s.Phone = "+79001234567";
    s.LastData = Helper::EncodeDate(2014, 3, 5) + Helper::EncodeTime(17, 2, 9, 250);
    t.SetStatistics(s);
    EXPECT_EQ(t.Param(Torvel::kParamRecvBytes, ""), "1024.000000");
    const auto r = t.Statistics();
    EXPECT_TRUE(r.bOnline);
    EXPECT_EQ(r.RecvBytes, 1024u);
    EXPECT_EQ(r.SendPackets, 4000000000u);
    EXPECT_EQ(r.Firmware, 17);
    EXPECT_EQ(r.Balance, s.Balance);
    EXPECT_EQ(r.Phone, s.Phone);
    EXPECT_DOUBLE_EQ(r.LastConnect, 0.0);
    // The time passes through text with milliseconds, so it is compared within 1e-9 day, roughly
    // 0.09 milliseconds.
    EXPECT_NEAR(r.LastData, s.LastData, 1e-9);
    EXPECT_DOUBLE_EQ(r.BalanceDate, 0.0);

    // One unreadable time makes the whole read fail; no partly filled statistics are returned.
    t.SetParam(Torvel::kParamBalanceDate, "not a date", true);
    EXPECT_THROW(t.Statistics(), System::Exception);
}

}  // namespace
