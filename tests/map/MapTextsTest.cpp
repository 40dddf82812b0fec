// The scale box texts, the zoom step and the stop durations of the hints.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/geocanvas/Map.h"
#include "station/map/MapTexts.h"
#include "tests/support/TestMapArea.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

struct CScaleRow {
    const char* Text;
    char Separator;
    std::optional<double> Expected;  // none: no unit, ignored
};

TEST(MapTextsTest, ScaleFromTextReadsNumberAndUnit) {
    // Case does not matter in Latin or Cyrillic units, and km multiplies by 1000. Zero and
    // negative numbers are returned as read, so the function does no range check.
    const CScaleRow rows[] = {
        {"2 km", '.', 2000},   {"2 КМ", '.', 2000},  {"2 км", '.', 2000},  {"2 Km", '.', 2000},
        {"700 m", '.', 700},   {"700 м", '.', 700},  {"1,5 км", ',', 1500}, {"1.5 km", '.', 1500},
        {"2", '.', std::nullopt}, {"", '.', std::nullopt},        {"0 м", '.', 0},       {"-5 km", '.', -5000},
    };
    for (const CScaleRow& row : rows) {
        const auto value = MapWindow::ScaleFromText(row.Text, row.Separator);
        // A mismatch ends the test here, so below a set value means that Expected is set too.
        ASSERT_EQ(value.has_value(), row.Expected.has_value()) << row.Text;
        if (value) { EXPECT_DOUBLE_EQ(*value, *row.Expected) << row.Text; }
    }
    // A unit after something that is no number throws, unlike a missing unit, which gives an empty
    // result.
    EXPECT_THROW(MapWindow::ScaleFromText("abc км", '.'), std::exception);
}

TEST(MapTextsTest, ScaleTextPutsTwoBlanksBeforeTheUnit) {
    EXPECT_EQ(MapWindow::ScaleText(1000, '.'), "1  km");
    EXPECT_EQ(MapWindow::ScaleText(999, '.'), "999  m");
    EXPECT_EQ(MapWindow::ScaleText(1500, ','), "1,5  km");
    EXPECT_EQ(MapWindow::ScaleText(1, '.'), "1  m");
}

class CListMap : public GPS::CMap {
public:
    explicit CListMap(const GPS::CMapInfo& info) : GPS::CMap(info) {}
};

TEST(MapTextsTest, ZoomRetriesUntilAListedScaleIsTaken) {
    GPS::CMapInfo info = ::Test::CityMapArea();
    info.Id = 1;
    info.Scales = {1000, 2000, 5000, 10000};
    CListMap map(info);
    map.InitView(400, 300);
    map.SetScale(5000);
    // The steps below are worked out from exactly 5000, so another start would make them
    // meaningless.
    ASSERT_DOUBLE_EQ(map.Scale(), 5000);
    // 0.75 of 5000 snaps back to 5000; the retry goes on until 2000 is taken.
    MapWindow::ZoomStep(map, 0.75);
    EXPECT_DOUBLE_EQ(map.Scale(), 2000);
    // Zooming out needs the retry too: 2000 / 0.75 is about 2667, still nearer to 2000 than to
    // 5000.
    MapWindow::ZoomStep(map, 1 / 0.75);
    EXPECT_DOUBLE_EQ(map.Scale(), 5000);
    map.SetScale(1000);
    MapWindow::ZoomStep(map, 0.75);  // nothing smaller: ten tries, then it gives up
    EXPECT_DOUBLE_EQ(map.Scale(), 1000);
}

TEST(MapTextsTest, StopDurationForms) {
    // Times are counted in days, so a second is 1/86400.
    const double sec = 1.0 / 86400;
    // With hours shown, seconds are rounded to the minute: 2:59:45 carries over to 3 hours 0
    // minutes, while 1:00:29 stays at 1 hour 0 minutes. Days are folded into hours, and below an
    // hour the seconds are kept.
    struct CRow {
        double Span;
        const char* Expected;
    } rows[] = {
        {2 * 3600 * sec + 59 * 60 * sec + 45 * sec, "Длит.: 3 час 0 мин"},
        {1 + 5 * 60 * sec + 10 * sec, "Длит.: 24 час 5 мин"},
        {45 * sec, "Длит.: 45 сек"},
        {12 * 60 * sec + 40 * sec, "Длит.: 12 мин 40 сек"},
        {3600 * sec + 29 * sec, "Длит.: 1 час 0 мин"},
    };
    for (const CRow& row : rows) {
        Alg::CStopover stop;
        // Near 46082 a double resolves slightly under a microsecond, so ToTime - FromTime may
        // differ minutely from Span.
        stop.FromTime = 46082.5;
        stop.ToTime = 46082.5 + row.Span;
        // Zero lies before ToTime, so the stop's end decides the duration.
        stop.MovingTime = 0;
        EXPECT_EQ(MapWindow::StopDurationText(stop), row.Expected) << row.Span;
    }
    // The moving-away time counts when it is later than the stop's end.
    Alg::CStopover stop;
    stop.FromTime = 46082.5;
    stop.ToTime = 46082.5 + 30 * sec;
    stop.MovingTime = 46082.5 + 90 * sec;
    EXPECT_EQ(MapWindow::StopDurationText(stop), "Длит.: 1 мин 30 сек");
}

}  // namespace
