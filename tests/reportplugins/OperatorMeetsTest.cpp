// What an operator meets after moving days to the archive: the per-shift report's totals stay
// those of the rows it prints, and a report's totals row adds up its rows. On days as a
// truck's tracker records them (Test::FieldDay): 10-second points, a noisy level, a fill-up over
// minutes and a slow drain each day.
#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "domain/cars/CarsRef.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "tests/reportengine/PdfText.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/reportplugins/ShiftPrinted.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace PluginTest;

class OperatorMeets : public CPluginFixture {
protected:
    static constexpr int kFortnight = 14;
    static constexpr int kWideShifts = 3;  // series of two days each
    void SetUp() override {
        CPluginFixture::SetUp();
        UseRussianDesktop();
        if (m_Car != 0) return;
        m_Day = Helper::EncodeDate(2026, 11, 2);
        int tracker = 0, wideTracker = 0, seamTracker = 0;
        m_Car = AddFieldCar("Газель", "А321АА", 0, &tracker);
        m_WideCar = AddFieldCar("Валдай", "В555ВВ", 0, &wideTracker);
        m_SeamCar = AddFieldCar("Соболь", "С808СС", 0, &seamTracker);
        // Each day goes on from the level the day before ended at.
        std::vector<std::vector<CPoint>> days;
        double last = 0;
        for (int d = 0; d < kFortnight; ++d) {
            std::vector<CPoint> points = FieldDay(m_Day + d);
            const double offset = d == 0 ? 300 : last - Mean(points, 0);
            for (CPoint& p : points) p.Fuel1 += offset;
            last = Mean(points, points.size() - 30);
            const int series = AddSeries(m_Car, tracker, points);
            AddFieldEvents(m_Car, series, m_Day + d, m_Car * 1000 + d * 100);
            m_Series[m_Car].push_back(series);
            days.push_back(std::move(points));
        }
        for (int s = 0; s < kWideShifts; ++s) {
            std::vector<CPoint> shift = days[2 * s];
            shift.insert(shift.end(), days[2 * s + 1].begin(), days[2 * s + 1].end());
            m_Series[m_WideCar].push_back(AddSeries(m_WideCar, wideTracker, shift));
        }
        // One day cut into three series: the morning up to the middle of the fill-up, the day
        // up to the middle of the evening's drain, the rest of the evening.
        const std::vector<CPoint>& day = days[0];
        std::vector<CPoint> parts[3];
        for (const CPoint& p : day) parts[p.Time < SeamAt(0) ? 0 : p.Time < SeamAt(1) ? 1 : 2].push_back(p);
        for (const auto& part : parts) m_Series[m_SeamCar].push_back(AddSeries(m_SeamCar, seamTracker, part));
        m_Tanker = AddCar("Бензовоз", "Т001ТТ");
        const int tankerTracker = AddTracker(m_Tanker, "7001");
        for (int d = 0; d < 3; ++d) m_Series[m_Tanker].push_back(AddTankerDay(tankerTracker, m_Day + d));
    }
    // A fuel tanker's day, 06:00 to 20:00: its counter every 10 seconds, dispensing twice.
    static int AddTankerDay(int tracker, double day) {
        std::vector<CPoint> points;
        for (int s = 6 * 3600; s <= 20 * 3600; s += 10) points.push_back({day + s / 86400.0, 2256, 3345});
        const int id = AddSeries(m_Tanker, tracker, points);
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        Device::CDataSession series(id);
        series.SetCarId(m_Tanker);
        const std::vector<Device::CDeviceData> stored(series.Begin(), series.End());
        for (Device::CDeviceData p : stored) {
            const double s = std::round((p.Time().Val - day) * 86400);
            const bool first = s >= 9 * 3600 && s < 9 * 3600 + 240, second = s >= 15 * 3600 && s < 15 * 3600 + 180;
            if (!first && !second) continue;
            p.SetGasLeading(first ? 8.5 : 5.3);
            series.SetTransaction(transaction.get());
            series.UpdateDB(p);
        }
        series.SetTransaction(nullptr);
        transaction->Commit();
        return id;
    }
    static double Mean(const std::vector<CPoint>& points, size_t from) {
        double sum = 0;
        for (size_t i = from; i < from + 30; ++i) sum += points[i].Fuel1;
        return sum / 30;
    }
    // The seams of the cut day: in the middle of the fill-up and of the drain.
    double SeamAt(int k) const {
        namespace Plan = ::Test::FieldDayPlan;
        const double hours = k == 0 ? (Plan::kFillFrom + Plan::kFillTo) / 2 : (Plan::kDrainFrom + Plan::kDrainTo) / 2;
        return m_Day + hours / 24;
    }
    // Moves the car's series of the given positions to the archive (back with `back`).
    static void Move(int car, const std::set<int>& positions, bool back = false) {
        for (int position : positions) {
            Device::CDataSession series(m_Series[car].at(position));
            series.SetCarId(car);
            series.SetId(m_Series[car].at(position), !back);
            ASSERT_GT(back ? series.MoveFromArc() : series.MoveToArc(), 0) << position;
        }
    }
    TfrmShiftStatsReport* ShiftReport(int car, double from, double to) {
        auto* form = new TfrmShiftStatsReport(&m_Panel);
        form->SetCar(Car::CCarsRef(-999).ById(car));
        form->SetPeriod(from, to);
        form->ShowReport();
        return form;
    }
    static inline int m_Car = 0, m_WideCar = 0, m_SeamCar = 0, m_Tanker = 0;
    static inline std::map<int, std::vector<int>> m_Series;
    static inline double m_Day = 0;
    QWidget m_Panel;
};

// The totals row against the rows above it: fill-ups, drains and consumption their sums, the
// mileage their sum to the metre, the start level the first row's and the end level the last
// row's, each time the rows' times added up (a minute a row of rounding).
// The totals against the rows' sums as the closing note of a report quotes them.
void PrintTotalsAndRows(const char* name, const CShiftPrinted& printed) {
    int minutes[3] = {0, 0, 0};
    double fuel[3] = {0, 0, 0};
    for (const auto& row : printed.Rows) {
        for (int k = 0; k < 3; ++k) minutes[k] += PrintedMinutes(row[kEngine + k]);
        fuel[0] += PrintedNumber(row[kLeading]);
        fuel[1] += PrintedNumber(row[kDischarge]);
        fuel[2] += PrintedNumber(row[kCosts]);
    }
    const auto hours = [](int m) { return std::to_string(m / 60) + ":" + (m % 60 < 10 ? "0" : "") + std::to_string(m % 60); };
    const auto t = [&](int column) { return printed.Totals.at(column).toStdString(); };
    std::printf("%s: %zu rows; Итого / rows: begin %s / %s, end %s / %s, engine %s / %s, motion %s / %s, moto %s / %s, "
                "fill-ups %s / %.0f, drains %s / %.0f, consumption %s / %.0f, per hour %s, per 100 km %s\n",
                name, printed.Rows.size(), t(kBegin).c_str(), printed.Rows.front()[kBegin].toStdString().c_str(),
                t(kEnd).c_str(), printed.Rows.back()[kEnd].toStdString().c_str(), t(kEngine).c_str(),
                hours(minutes[0]).c_str(), t(kMoving).c_str(), hours(minutes[1]).c_str(), t(kMoto).c_str(),
                hours(minutes[2]).c_str(), t(kLeading).c_str(), fuel[0], t(kDischarge).c_str(), fuel[1],
                t(kCosts).c_str(), fuel[2], t(kPerHour).c_str(), t(kPer100).c_str());
}

void ExpectTotalsOfTheRows(const CShiftPrinted& printed) {
    ASSERT_FALSE(printed.Rows.empty());
    ASSERT_EQ(printed.Totals.size(), 14u);
    const auto total = [&](int column) { return PrintedNumber(printed.Totals.at(column)); };
    const auto sum = [&](int column) {
        double s = 0;
        for (const auto& row : printed.Rows) s += PrintedNumber(row[column]);
        return s;
    };
    for (int column : {kLeading, kDischarge, kCosts}) EXPECT_EQ(total(column), sum(column)) << column;
    EXPECT_NEAR(total(kRun), sum(kRun), 0.0005);
    EXPECT_NEAR(total(kBegin), PrintedNumber(printed.Rows.front()[kBegin]), 0.05)
        << printed.Totals.at(kBegin).toStdString() << " against " << printed.Rows.front()[kBegin].toStdString();
    EXPECT_NEAR(total(kEnd), PrintedNumber(printed.Rows.back()[kEnd]), 0.05)
        << printed.Totals.at(kEnd).toStdString() << " against " << printed.Rows.back()[kEnd].toStdString();
    for (int column : {kEngine, kMoving, kMoto}) {
        int minutes = 0;
        for (const auto& row : printed.Rows) minutes += PrintedMinutes(row[column]);
        EXPECT_NEAR(PrintedMinutes(printed.Totals.at(column)), minutes, static_cast<double>(printed.Rows.size()))
            << column << ": " << printed.Totals.at(column).toStdString();
    }
}

// Days moved to the archive at the start, in the middle and at the end of the period, and a
// series of a shift two days wide: every row prints as it did with all days live, and so does
// the totals row, which stays that of its rows. Each archived day has a live moment 10 seconds
// beside it on each side that lies in the period.
TEST_F(OperatorMeets, ShiftReportTotalsAreThoseOfItsRowsWithArchivedDaysInThePeriod) {
    const struct {
        const char* Name;
        int Car;
        int Series;  // in the period, from m_Day
        std::set<int> Archived;
    } rows[] = {
        {"archived days at the start", m_Car, kFortnight, {0, 1, 2}},
        {"archived days in the middle", m_Car, kFortnight, {6, 7, 8}},
        {"archived days at the end", m_Car, kFortnight, {11, 12, 13}},
        {"a shift of two days archived in the middle", m_WideCar, kWideShifts, {1}},
    };
    std::map<int, CShiftPrinted> live;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const double to = m_Day + 2 * kWideShifts * (row.Car == m_WideCar) + kFortnight * (row.Car == m_Car);
        if (!live.count(row.Car)) {
            live[row.Car] = ReadShiftPrinted(ShiftReport(row.Car, m_Day, to)->frReport);
            ASSERT_EQ(live[row.Car].Rows.size(), static_cast<size_t>(row.Series));
            PrintTotalsAndRows("all days live", live[row.Car]);
            ExpectTotalsOfTheRows(live[row.Car]);
        }
        Move(row.Car, row.Archived);
        TfrmShiftStatsReport* form = ShiftReport(row.Car, m_Day, to);
        const CShiftPrinted printed = ReadShiftPrinted(form->frReport);
        Move(row.Car, row.Archived, true);
        ASSERT_EQ(printed.Rows.size(), static_cast<size_t>(row.Series));
        PrintTotalsAndRows(row.Name, printed);
        EXPECT_EQ(printed.Rows, live[row.Car].Rows);
        for (const auto& [column, text] : live[row.Car].Totals)
            EXPECT_EQ(printed.Totals.at(column).toStdString(), text.toStdString()) << "column " << column;
        ExpectTotalsOfTheRows(printed);
        if (row.Archived.count(6)) {
            EXPECT_FALSE(::Test::SaveReportPdf(form->frReport, "ShiftStatsReport-Archived").empty());
        }
    }
}

// The sum of a printed column's rows and its cell in the totals row.
struct CColumnSum {
    double Rows = 0, Total = 0;
    int Count = 0;
};

CColumnSum SumOf(const TfrReport& report, const QString& cell, const QString& total) {
    CColumnSum sum;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.Name == cell) {
                sum.Rows += PrintedNumber(o.Lines.join(""));
                ++sum.Count;
            } else if (o.Name == total) {
                sum.Total = PrintedNumber(o.Lines.join(""));
            }
        }
    return sum;
}

// Each module that closes its table with a totals row, over three days whose middle one is
// archived: the total of each summed column is the sum of the rows it prints. The other modules
// print no totals row: the fleet summary (a row per car), the speed report, the graphs, the
// action journal, the list printout, the stop list and the trip count.
TEST_F(OperatorMeets, EachTotalsRowAddsUpTheRowsItPrintsWithAnArchivedDayInThePeriod) {
    const double from = m_Day + 5, to = m_Day + 8 - 1 / 86400.0;
    const auto car = [](int id) { return Car::CCarsRef(-999).ById(id); };
    const struct {
        const char* Module;
        int Car;
        std::set<int> Archived;
        std::function<TfrReport*()> Run;
        std::vector<std::pair<QString, QString>> Columns;  // row cell, totals cell
        int Rows;
        // The levels and times, taken from the rows' ends and added up.
        bool LevelsAndTimes = false;
    } rows[] = {
        {"ShiftStatsReport", m_Car, {6},
         [&] { return &ShiftReport(m_Car, from, to)->frReport; },
         {{"mdCell3", "mfCell3"}, {"mdCell4", "mfCell4"}, {"mdCell5", "mfCell5"}, {"mdCell9", "mfCell9"}}, 3, true},
        {"Leadings", m_Car, {6},
         [&] {
             auto* form = new TfrmLeadingsReport(&m_Panel);
             form->SetCar(car(m_Car));
             form->SetPeriod(from, to);
             form->ShowReport();
             return &form->frReport;
         },
         {{"mmCell4", "mmTotalLeading"}, {"mmCell5", "mmTotalDischarge"}}, 6},
        {"TankerFills", m_Tanker, {1},
         [&] {
             auto* form = new TfrmTankerFillsReport(&m_Panel);
             form->SetCar(car(m_Tanker));
             form->SetPeriod(m_Day, m_Day + 3);
             form->ShowReport();
             return &form->frReport;
         },
         {{"mmCell3", "mmSum"}}, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Module);
        Move(row.Car, row.Archived);
        TfrReport* report = row.Run();
        Move(row.Car, row.Archived, true);
        for (const auto& [cell, total] : row.Columns) {
            const CColumnSum sum = SumOf(*report, cell, total);
            EXPECT_EQ(sum.Count, row.Rows) << cell.toStdString();
            EXPECT_NEAR(sum.Total, sum.Rows, 0.05) << cell.toStdString() << " against " << total.toStdString();
        }
        if (row.LevelsAndTimes) ExpectTotalsOfTheRows(ReadShiftPrinted(*report));
        EXPECT_FALSE(::Test::SaveReportPdf(*report, std::string(row.Module) + "-ArchivedDay").empty());
    }
}

}  // namespace
