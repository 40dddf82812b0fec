// The shift report's totals row as a reader checks it against the rows above it and against the
// statistics of the period, on days as a truck's tracker records them (Test::FieldDay): one
// series a day, the tank keeping its fuel overnight.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "domain/cars/CarsRef.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/reportplugins/ShiftPrinted.h"
#include "tests/support/PrintFit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>

namespace {

class ShiftReportTotals : public PluginTest::CPluginFixture {
protected:
    static constexpr int kDays = 3;
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 11, 2);
        if (m_Car != 0) return;
        int tracker = 0, ignitionTracker = 0;
        m_Car = AddFieldCar("Газель", "А321АА", 0, &tracker);
        m_IgnitionCar = AddFieldCar("Валдай", "В555ВВ", 0, &ignitionTracker);
        // Each day goes on from the level the last ended at, 100 l more in the tank than a
        // single field day starts with. The second car's tracker is powered with the ignition:
        // it records only while the engine runs, and the evening's drain falls in its breaks.
        double last = 0;
        for (int d = 0; d < kDays; ++d) {
            std::vector<CPoint> points = FieldDay(m_Day + d);
            const auto mean = [&](size_t from) {
                double sum = 0;
                for (size_t i = from; i < from + 30; ++i) sum += points[i].Fuel1;
                return sum / 30;
            };
            const double offset = d == 0 ? 100 : last - mean(0);
            for (CPoint& p : points) p.Fuel1 += offset;
            last = mean(points.size() - 30);
            AddFieldEvents(m_Car, AddSeries(m_Car, tracker, points), m_Day + d, m_Car * 1000 + d * 100);
            std::vector<CPoint> running;
            std::copy_if(points.begin(), points.end(), std::back_inserter(running), [](const CPoint& p) { return p.Inputs & 1; });
            AddSeries(m_IgnitionCar, ignitionTracker, running);
        }
    }

    using CPrinted = PluginTest::CShiftPrinted;
    static CPrinted Read(const TfrReport& report) { return PluginTest::ReadShiftPrinted(report); }
    static double Number(const QString& text) { return PluginTest::PrintedNumber(text); }
    static int Minutes(const QString& text) { return PluginTest::PrintedMinutes(text); }
    double Sum(const CPrinted& printed, int column) const {
        double sum = 0;
        for (const auto& row : printed.Rows) sum += Number(row[column]);
        return sum;
    }
    // The statistics of the period as the statistics view computes them.
    Alg::CCalcStatsAlg Statistics(double from, double to, int car = m_Car) const {
        Device::CDataSession raw(from, to, car, 0);
        Device::CFilteredDataSession filtered(&raw);
        Alg::CCalcStatsAlg alg;
        return alg.Calc(&raw, &filtered);
    }
    TfrmShiftStatsReport* Report(double from, double to, int car = m_Car) {
        auto* form = new TfrmShiftStatsReport(&m_Panel);
        form->SetCar(Car::CCarsRef(-999).ById(car));
        form->SetPeriod(from, to);
        form->ShowReport();
        return form;
    }
    static inline int m_Car = 0, m_IgnitionCar = 0;
    double m_Day = 0;
    QWidget m_Panel;
};

using namespace PluginTest;

// Each rate of the totals row between the lowest and the highest of the rows'.
void ExpectRatesBetweenTheRows(const std::vector<std::vector<QString>>& rows, const std::map<int, QString>& totals,
                               std::initializer_list<int> columns) {
    const auto number = [](const QString& text) { return QString(text).replace(',', '.').toDouble(); };
    for (int column : columns) {
        double lo = 1e9, hi = -1e9;
        for (const auto& row : rows) {
            lo = std::min(lo, number(row[column]));
            hi = std::max(hi, number(row[column]));
        }
        const double total = number(totals.at(column));
        EXPECT_TRUE(total >= lo - 0.005 && total <= hi + 0.005) << column << ": " << total << " outside " << lo << " - " << hi;
    }
}

// A period the series fill: the volumes and the mileage add up the rows, and agree with the
// statistics of the period and with the totals' own levels to the rounding of the rows; the
// times add up the rows' times; each rate lies between the rows' rates. The row prints whole:
// each cell on one line at the template's size.
TEST_F(ShiftReportTotals, AddUpTheRowsAndAgreeWithTheStatisticsOfThePeriod) {
    TfrmShiftStatsReport* form = Report(m_Day, m_Day + kDays);
    const CPrinted printed = Read(form->frReport);
    ASSERT_EQ(printed.Rows.size(), static_cast<size_t>(kDays));
    ASSERT_EQ(printed.Totals.size(), 14u);
    const Alg::CCalcStatsAlg period = Statistics(m_Day, m_Day + kDays);
    const double rounding = 0.5 * kDays;

    for (int column : {kLeading, kDischarge, kCosts}) EXPECT_EQ(Number(printed.Totals.at(column)), Sum(printed, column)) << column;
    EXPECT_NEAR(Number(printed.Totals.at(kRun)), Sum(printed, kRun), 0.0005);
    EXPECT_NEAR(Number(printed.Totals.at(kRun)), period.m_Distance, 0.0005 * kDays);
    EXPECT_NEAR(Number(printed.Totals.at(kLeading)), period.m_Leadings, rounding);
    EXPECT_NEAR(Number(printed.Totals.at(kCosts)), period.m_Consumption, rounding);
    // Begin - end + fill-ups, as the reader adds up the totals row.
    EXPECT_NEAR(Number(printed.Totals.at(kBegin)) - Number(printed.Totals.at(kEnd)) + Number(printed.Totals.at(kLeading)),
                Number(printed.Totals.at(kCosts)), rounding + 0.1);
    for (int column : {kEngine, kMoving, kMoto}) {
        int sum = 0;
        for (const auto& row : printed.Rows) sum += Minutes(row[column]);
        EXPECT_NEAR(Minutes(printed.Totals.at(column)), sum, kDays) << column;
    }
    ExpectRatesBetweenTheRows(printed.Rows, printed.Totals, {kPer100, kPer100Moving, kPerHour, kStationaryPerHour});

    // Over 1000 km and over a day of engine time in the period: the longest totals.
    EXPECT_GT(Number(printed.Totals.at(kRun)), 1000);
    EXPECT_GE(Minutes(printed.Totals.at(kEngine)), 24 * 60);
    for (const std::string& misfit : ::Test::PrintMisfits(form->frReport)) ADD_FAILURE() << misfit;
    for (const TfrPreparedObject* cell : printed.TotalCells) {
        EXPECT_EQ(cell->Lines.size(), 1) << cell->Name.toStdString() << " \"" << cell->Lines.join('|').toStdString() << "\"";
        EXPECT_EQ(cell->FontSize, 10) << cell->Name.toStdString();
    }
}

// Series with breaks between them, as a tracker powered with the ignition leaves them: what the
// level did over a break (the night's drain) is no consumption of the morning's first minutes,
// so the period's rates stay among the days' rates.
TEST_F(ShiftReportTotals, RatesOfSeriesWithBreaksBetweenThemStayAmongTheRows) {
    TfrmShiftStatsReport* form = Report(m_Day, m_Day + kDays, m_IgnitionCar);
    const CPrinted printed = Read(form->frReport);
    ASSERT_EQ(printed.Rows.size(), static_cast<size_t>(kDays));
    ExpectRatesBetweenTheRows(printed.Rows, printed.Totals, {kPer100Moving, kStationaryPerHour});
}

// A period from noon to the small hours of the last day: the rows are the series that begin in
// the period, each in full; the volume and mileage totals add up those rows, while the
// levels, the times and the rates are those of the period's own points. The two then differ by
// the hours outside one or the other, which is why the consumption total need not equal
// begin - end + fill-ups.
TEST_F(ShiftReportTotals, VolumesAddUpTheRowsWhileLevelsTimesAndRatesCoverThePeriod) {
    const double from = m_Day + 0.5, to = m_Day + kDays - 0.9;
    TfrmShiftStatsReport* form = Report(from, to);
    const CPrinted printed = Read(form->frReport);
    ASSERT_EQ(printed.Rows.size(), static_cast<size_t>(kDays - 1));
    EXPECT_TRUE(printed.Rows.back()[0].endsWith("23:59")) << printed.Rows.back()[0].toStdString();
    const Alg::CCalcStatsAlg period = Statistics(from, to);

    for (int column : {kLeading, kDischarge, kCosts}) EXPECT_EQ(Number(printed.Totals.at(column)), Sum(printed, column)) << column;
    EXPECT_NEAR(Number(printed.Totals.at(kRun)), Sum(printed, kRun), 0.0005);
    EXPECT_NEAR(Number(printed.Totals.at(kBegin)), period.m_BeginFuel, 0.05);
    EXPECT_NEAR(Number(printed.Totals.at(kEnd)), period.m_EndFuel, 0.05);
    EXPECT_NEAR(Minutes(printed.Totals.at(kEngine)), period.m_EngineTime.Val * 1440, 1);
    EXPECT_NEAR(Number(printed.Totals.at(kPer100)), period.m_ConsumptionPer100, 0.005);
    EXPECT_NEAR(Number(printed.Totals.at(kPer100Moving)), period.m_ConsumptionPer100Moving, 0.005);
    // The afternoon of the first day in the period only, the last day's driving in the rows only.
    EXPECT_GT(std::fabs(Number(printed.Totals.at(kCosts)) - period.m_Consumption), 10);
}

}  // namespace
