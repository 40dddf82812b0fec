// Filter parameters: restoring stored maps (engine-mode rule, text forms), the merge, the
// stored texts, equality within half a second, and the tolerant reading a refresh uses.
#include "domain/filter/FilterParams.h"
#include "foundation/Config/ParamText.h"
#include "platform/system/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Config::CStoredParams;
using Device::CFilterParams;

// Times here are fractions of a day, so an hour is 1/24; the "01:00:00" row must restore to this
// value.
const double kHour = 1.0 / 24;

// One case of the restore table. Check is a callable, not an expected value, because each row
// looks at a different field, and some compare whole parameter sets.
struct RestoreRow {
    const char* Name;
    CStoredParams Stored;
    std::function<void(const CFilterParams&)> Check;
};

TEST(FilterParams, RestoreFromStoredMap) {
    // Stored keys are numbers and values are text, so the rows fix how each text is read. A date
    // counts days from 30.12.1899, which makes "02.01.1900" 3.0; a moto mode keeps its low 8 bits,
    // so 258 becomes 258 - 256 = 2.
    const RestoreRow rows[] = {
        {"empty: defaults, engine mode 3",
         {},
         [](const CFilterParams& p) {
             // With no stored mode, the threshold decides: the default -20 is not positive and
             // gives 3, while 15 in the next row gives 2.
             EXPECT_EQ(p.m_EngineMode, 3);
             EXPECT_EQ(p.m_EngineThreshold, -20);
             EXPECT_EQ(p.m_SpikePoints, 5);
             EXPECT_EQ(p.m_PrevGPSTime, 60);
             EXPECT_EQ(p.m_MinAccelTime, 10);
             EXPECT_EQ(p.m_MotoHoursMode, 0);
             EXPECT_EQ(p.m_MotoHoursThreshold, 20);
             EXPECT_FALSE(p.m_SpareFlag);
             // This is 86399999 / 86400000 of a day, or 23:59:59.999.
             EXPECT_DOUBLE_EQ(p.m_MaxTimeInterval.Val, 0.9999999884259259);
         }},
        {"positive threshold, no mode: mode 2",
         {{26, "15"}},
         [](const CFilterParams& p) { EXPECT_EQ(p.m_EngineMode, 2); }},
        {"stored mode 0 is like none",
         {{26, "15"}, {28, "0"}},
         [](const CFilterParams& p) { EXPECT_EQ(p.m_EngineMode, 2); }},
        {"stored mode kept", {{26, "15"}, {28, "4"}}, [](const CFilterParams& p) { EXPECT_EQ(p.m_EngineMode, 4); }},
        {"mode outside 1..5 kept", {{28, "9"}}, [](const CFilterParams& p) { EXPECT_EQ(p.m_EngineMode, 9); }},
        {"moto mode as %f", {{30, "3.000000"}}, [](const CFilterParams& p) { EXPECT_EQ(p.m_MotoHoursMode, 3); }},
        {"moto mode as %d", {{30, "10"}}, [](const CFilterParams& p) { EXPECT_EQ(p.m_MotoHoursMode, 10); }},
        {"moto mode low 8 bits", {{30, "258"}}, [](const CFilterParams& p) { EXPECT_EQ(p.m_MotoHoursMode, 2); }},
        {"spare flag 5 is true", {{29, "5"}}, [](const CFilterParams& p) { EXPECT_TRUE(p.m_SpareFlag); }},
        {"non-numeric text gives 0, not the default",
         {{25, "abc"}},
         [](const CFilterParams& p) { EXPECT_EQ(p.m_SpikePoints, 0); }},
        {"time of day only",
         {{14, "01:00:00"}},
         [](const CFilterParams& p) { EXPECT_NEAR(p.m_MaxTimeInterval, kHour, 1e-12); }},
        {"date only", {{14, "02.01.1900"}}, [](const CFilterParams& p) { EXPECT_DOUBLE_EQ(p.m_MaxTimeInterval, 3.0); }},
        {"hour 25 read as a number of days",
         {{14, "25:00:00"}},
         [](const CFilterParams& p) { EXPECT_DOUBLE_EQ(p.m_MaxTimeInterval, 25.0); }},
        {"empty text", {{14, ""}}, [](const CFilterParams& p) { EXPECT_DOUBLE_EQ(p.m_MaxTimeInterval, 0.0); }},
        {"keys of other owners ignored",
         {{12, "90"}, {15, "1"}, {40, "1"}},
         [](const CFilterParams& p) { EXPECT_EQ(p.Params(), CFilterParams(CStoredParams{}).Params()); }},
    };
    for (const RestoreRow& r : rows) {
        SCOPED_TRACE(r.Name);
        // Each row builds a new object, so no value carries over from the row before. An exception
        // from the constructor would end the test and leave the later rows unchecked.
        r.Check(CFilterParams(r.Stored));
    }
}

TEST(FilterParams, PlainNumberForWindowRaisesButRefreshReadingFallsBack) {
    const CStoredParams stored{{14, "0.5"}, {25, "7"}};
    // The braces matter: with parentheses the statement would declare a new default-built variable
    // called stored, and nothing would be read or thrown.
    EXPECT_THROW(CFilterParams{stored}, System::Exception);
    const CFilterParams p = CFilterParams::FromStored(stored, 12);
    // Only the unreadable window falls back to its default.
    EXPECT_DOUBLE_EQ(p.m_MaxTimeInterval, CFilterParams::DefaultMaxTimeInterval);
    EXPECT_EQ(p.m_SpikePoints, 7);  // the other values still count
}

TEST(FilterParams, StoredTexts) {
    CFilterParams p;
    p.m_MotoHoursMode = 10;
    p.m_SpareFlag = true;
    const CStoredParams stored = p.Params();
    // Every parameter is written, including those still at their defaults, so the map has the same
    // size whatever was changed.
    EXPECT_EQ(stored.size(), 13u);
    // The window is written as a full date and time; a value below one day falls on day zero,
    // 30.12.1899.
    EXPECT_EQ(stored.at(14), "30.12.1899 23:59:59.999");
    // The moto mode is written with six decimals, unlike the integer texts of keys 26 and 28.
    EXPECT_EQ(stored.at(30), "10.000000");
    EXPECT_EQ(stored.at(29), "1");
    EXPECT_EQ(stored.at(26), "-20");
    EXPECT_EQ(stored.at(28), "0");  // not set yet: written as it is
    EXPECT_EQ(Config::CharToParam(-3), "-3.000000");
}

TEST(FilterParams, RoundTripAndMerge) {
    CFilterParams p;
    // This is 10666.66657 s, not a whole number of milliseconds, so the stored text must round it
    // to 02:57:46.667.
    p.m_MaxTimeInterval = 0.123456789;
    // An explicit mode has to survive the positive threshold set next, which would give 2 if the
    // mode were unset.
    p.m_EngineMode = 5;
    p.m_EngineThreshold = 12;
    p.m_MotoHoursMode = -2;
    CFilterParams back;
    back.RestoreState(p.Params());
    EXPECT_EQ(back, p);
    // Equality alone would accept an error of almost half a second. This bound is half a
    // millisecond, so cutting the digits off instead of rounding, an error of about 0.57 ms, would
    // fail.
    EXPECT_NEAR(back.m_MaxTimeInterval, p.m_MaxTimeInterval, 0.0005 / 86400);
    EXPECT_EQ(back.m_MotoHoursMode, -2);

    // An empty merge keeps everything (to the millisecond); only an unset engine mode moves.
    CFilterParams merged = p;
    merged.MergeParams({});
    EXPECT_EQ(merged.Params(), p.Params());
    CFilterParams unset;
    unset.m_EngineThreshold = 4;
    unset.MergeParams({});
    // The unset mode 0 is derived from the positive threshold 4, by the same rule as in a restore.
    EXPECT_EQ(unset.m_EngineMode, 2);

    // Keys missing from the merged values keep the current values, not the defaults.
    CFilterParams edited;
    edited.m_SpikePoints = 9;
    edited.MergeParams({{20, "15"}});
    // A merge that started from the defaults would give 5 here.
    EXPECT_EQ(edited.m_SpikePoints, 9);
    EXPECT_EQ(edited.m_PrevGPSTime, 15);
    EXPECT_DOUBLE_EQ(CFilterParams().m_MaxTimeInterval, CFilterParams::DefaultMaxTimeInterval);
    CFilterParams defaults;
    defaults.RestoreState(defaults.Params());
    // The default window is a whole number of milliseconds, so it comes back from its text without
    // loss.
    EXPECT_DOUBLE_EQ(defaults.m_MaxTimeInterval, CFilterParams::DefaultMaxTimeInterval);
}

TEST(FilterParams, Equality) {
    struct Row {
        const char* Name;
        std::function<void(CFilterParams&)> Change;
        bool Equal;
    } rows[] = {
        {"window 0.4 s apart", [](CFilterParams& p) { p.m_MaxTimeInterval = p.m_MaxTimeInterval - 0.4 / 86400; }, true},
        {"window 0.6 s apart", [](CFilterParams& p) { p.m_MaxTimeInterval = p.m_MaxTimeInterval - 0.6 / 86400; },
         false},
        {"spare flag", [](CFilterParams& p) { p.m_SpareFlag = true; }, false},
        {"moto mode", [](CFilterParams& p) { p.m_MotoHoursMode = 1; }, false},
        {"ignition points", [](CFilterParams& p) { p.m_IgnitionPoints = 1; }, false},
        {"moto threshold", [](CFilterParams& p) { p.m_MotoHoursThreshold = 1; }, false},
    };
    for (const Row& r : rows) {
        // Both start from the defaults and only b is changed, so each row tests a single field.
        CFilterParams a, b;
        r.Change(b);
        EXPECT_EQ(a == b, r.Equal) << r.Name;
        // The inequality operator is checked as well, so that the two cannot drift apart.
        EXPECT_EQ(a != b, !r.Equal) << r.Name;
    }
}

TEST(FilterParams, ModeCaptions) {
    struct Row {
        int Engine, Moto;
        const char *EngineText, *MotoText;
    } rows[] = {
        {1, 0, "Двигатель всегда включен", "Счётчик моточасов отключен"},
        {3, 3, "Состояние двигателя берётся из Торвела",
         "Состояние (напряжение) счётчика моточасов пишется во вход (бак) 3"},
        {5, 10, "Состояние (напряжение) двигателя пишется в бак 3", "Моточасы считаются, когда двигатель работает"},
        {0, 4, "", ""},
        {6, 11, "", ""},
    };
    for (const Row& r : rows) {
        // The modes are set directly on a default object, with no restore or merge, so engine mode
        // 0 stays 0 and is not derived from the threshold.
        CFilterParams p;
        p.m_EngineMode = r.Engine;
        p.m_MotoHoursMode = static_cast<signed char>(r.Moto);
        // Modes without a caption give an empty text, not an error: engine 0 and 6, and moto 4 and
        // 11, although moto 10 has one.
        EXPECT_EQ(p.EngineModeText(), r.EngineText) << r.Engine;
        EXPECT_EQ(p.MotoHoursModeText(), r.MotoText) << r.Moto;
    }
}

}  // namespace
