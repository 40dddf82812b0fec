// The archive is part of a car's history: a report over a period prints the same before and
// after days of it are moved to the archive, and no fill-up, drain or stop is made out of an
// archived gap. A fortnight of two dump trucks as their trackers record them (10-second points,
// a noisy level, a fill-up over four minutes at lunch, a slow drain in the night parking, stops at
// the quarry), one truck's middle day cut where its night drain and its lunch fill-up are under
// way, and a fuel tanker dispensing twice a day.
#include "domain/cars/CarsRef.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "reports/graphics/f_GraphsReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "reports/tripcount/f_ShiftStatsReport.h"
#include "reports/waybill/f_TravelReport.h"
#include "station/document/TorvelDoc.h"
#include "tests/reportplugins/FieldDay.h"
#include "tests/reportplugins/FieldFleet.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace PluginTest;

class ArchiveOneTruth : public CFieldFleet {
public:
    static constexpr int kDays = 14;
    static constexpr int kCutDay = 6;  // the first truck's day cut in three series

protected:
    static void SetUpTestSuite() {
        CFieldFleet::SetUpTestSuite();
        m_Trucks[0] = m_Trucks[1] = 0;
        m_Series.clear();
    }
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);  // the tanker's day is the first
        if (m_Trucks[0] == 0) {
            const char* names[2][2] = {{"Самосвал", "К777КК"}, {"Самосвал", "М505ММ"}};
            for (int t = 0; t < 2; ++t) {
                m_Trucks[t] = AddCar(names[t][0], names[t][1]);
                const int tracker = AddTracker(m_Trucks[t], std::to_string(6001 + t));
                // Each day goes on from the level the day before ended at.
                double fuel = 200 + 40 * t;
                for (int d = 0; d < kDays; ++d) {
                    const CFieldDay plan{m_Day + d, fuel, 110.0 + 5 * (d % 3), 35.0 + 4 * (d % 4), 2,
                                         static_cast<unsigned>(100 * t + d + 1)};
                    const std::vector<CPoint> day = ::PluginTest::FieldDay<CPoint>(plan, &fuel);
                    if (t != 0 || d != kCutDay) {
                        m_Series[t].push_back(AddSeries(m_Trucks[t], tracker, day));
                        continue;
                    }
                    // Cut in the middle of the night drain and of the lunch fill-up.
                    std::vector<CPoint> parts[3];
                    for (const CPoint& p : day) parts[p.Time < DrainSeam() ? 0 : p.Time < FillSeam() ? 1 : 2].push_back(p);
                    for (const auto& part : parts) m_Series[t].push_back(AddSeries(m_Trucks[t], tracker, part));
                }
                Device::CFilterParams filter = Device::CFilterParams::ForNewCar(6001 + t);
                filter.m_EngineMode = 4;
                Config::CConfigMgr& config = Config::CConfigMgr::Instance();
                config.SetCarParams(m_Trucks[t], Device::CFilterParams::BaseConfig, filter.Params(), nullptr);
                config.SetCarParams(m_Trucks[t], Alg::CStopoverParams::BaseConfig,
                                    Alg::CStopoverParams::ForNewCar().Params(), nullptr);
            }
            AddSites();
            m_Tanker = AddTanker();
        }
        UseRussianDesktop();
        Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
        doc.UserCars().Refresh();
        doc.SetPeriod(From(), To());
        doc.SelectCar(m_Trucks[0]);
    }
    double From() const { return m_Day; }
    double To() const { return m_Day + kDays - 1 / 86400.0; }
    double DrainSeam() const { return m_Day + kCutDay + (2 * 60 + 4) / 1440.0; }
    double FillSeam() const { return m_Day + kCutDay + (12 * 60 + 32) / 1440.0; }
    // The position of a truck's series of a day; the cut day's middle part for kCutDay + 0.5.
    static int Position(int truck, double day) {
        if (truck != 0 || day < kCutDay) return static_cast<int>(day);
        if (day == kCutDay + 0.5) return kCutDay + 1;
        return static_cast<int>(day) + (day > kCutDay ? 2 : 0);
    }
    // Moves the series to the archive (back with `back`), as the archive dialog moves them.
    static void Move(const std::vector<int>& series, int car, bool back) {
        for (int id : series) {
            Device::CDataSession s(id);
            s.SetCarId(car);
            s.SetId(id, !back);
            ASSERT_GT(back ? s.MoveFromArc() : s.MoveToArc(), 0) << id;
        }
    }
    struct CArchived {
        std::vector<int> Series[2];  // of each truck
        bool Tanker = false;
    };
    static void Move(const CArchived& archived, bool back) {
        for (int t = 0; t < 2; ++t) Move(archived.Series[t], m_Trucks[t], back);
        if (archived.Tanker) Move({9101}, m_Tanker, back);
    }

    static std::string Describe(const Alg::CLeadingsList& list) {
        std::string out;
        for (const Alg::CLeadingInfo& e : list)
            out += Helper::DateTimeToText(e.FromTime) + " - " + Helper::DateTimeToText(e.ToTime) + " " +
                   std::to_string(e.Volume) + "\n";
        return out;
    }
    // Every line each page of the printout shows, page by page, in the order laid out.
    static std::string Printed(const TfrReport& report) {
        std::string text;
        int page = 0;
        for (const TfrPreparedPage& p : report.PreparedPages()) {
            text += "--- page " + std::to_string(++page) + "\n";
            for (const TfrPreparedObject& o : p.Objects) {
                if (o.type != TfrPreparedObject::Type::Memo || o.Lines.isEmpty()) continue;
                QString line = o.Lines.join(" | ");
                // The footer's moment of printing is the one line that may differ.
                static const QRegularExpression printedAt("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\. Оператор");
                line.replace(printedAt, "<printed at>. Оператор");
                text += line.toStdString() + "\n";
            }
        }
        return text;
    }
    // The lines where two printouts part, a few on each side, for the failure message.
    static std::string Differences(const std::string& a, const std::string& b) {
        const QStringList x = QString::fromStdString(a).split('\n'), y = QString::fromStdString(b).split('\n');
        std::string out;
        int shown = 0;
        for (qsizetype i = 0; i < std::max(x.size(), y.size()) && shown < 12; ++i) {
            const QString l = x.value(i, "<none>"), r = y.value(i, "<none>");
            if (l == r) continue;
            out += "line " + std::to_string(i + 1) + ": " + l.toStdString() + "\n   live: " + r.toStdString() + "\n";
            ++shown;
        }
        return out + std::to_string(x.size()) + " lines against " + std::to_string(y.size()) + " live";
    }
    // The reports of the period as an operator starts them, each module that reads points:
    // 505 (the action journal) and 509 (the list printout) read none.
    struct CModule {
        const char* Name;
        std::function<TfrReport*(ArchiveOneTruth&)> Run;
    };
    static const std::vector<CModule>& Modules() {
        static const std::vector<CModule> modules = {
            {"501 ShiftStatsReport",
             [](ArchiveOneTruth& f) {
                 auto* form = new TfrmShiftStatsReport(&f.m_Panel);
                 form->SetCar(f.Car(m_Trucks[0]));
                 form->SetPeriod(f.From(), f.To());
                 form->ShowReport();
                 return &form->frReport;
             }},
            {"502 FleetSummaryReport",
             [](ArchiveOneTruth& f) {
                 auto* form = new TfrmAllCarsStatsReport(&f.m_Panel);
                 form->SetPeriod(f.From(), f.To());
                 form->ShowReport();
                 return &form->frReport;
             }},
            {"503 PaceWatch",
             [](ArchiveOneTruth& f) {
                 auto* form = new TfrmPaceWatch(&f.m_Panel);
                 form->SetPeriod(f.From(), f.To());
                 // Its graphs are pictures: the rows are compared.
                 form->m_PrintGraphs = false;
                 for (int car : m_Trucks) form->AddCar(car);
                 form->frReport.PrepareReport();
                 return &form->frReport;
             }},
            {"504 Graphics",
             [](ArchiveOneTruth& f) {
                 TfrmGraphsReportOptionsDlg dialog(nullptr);
                 dialog.SetPeriod(f.From(), f.To());
                 auto sessions = dialog.CollectSessions();
                 std::erase_if(sessions, [](const auto& s) { return s.CarId != m_Trucks[0]; });
                 EXPECT_FALSE(sessions.empty());
                 for (auto& s : sessions) s.Level = true;
                 auto* form = new TfrmGraphsReport(&f.m_Panel);
                 form->SetPeriod(f.From(), f.To());
                 form->SetSessions(sessions);
                 form->ShowReport();
                 return &form->frReport;
             }},
            {"506 Leadings",
             [](ArchiveOneTruth& f) {
                 auto* form = new TfrmLeadingsReport(&f.m_Panel);
                 form->SetCar(f.Car(m_Trucks[0]));
                 form->SetPeriod(f.From(), f.To());
                 form->ShowReport();
                 f.m_Fills = form->m_Leadings;
                 f.m_Drains = form->m_Discharges;
                 return &form->frReport;
             }},
            {"507 TankerFills",
             [](ArchiveOneTruth& f) {
                 auto* form = new TfrmTankerFillsReport(&f.m_Panel);
                 form->SetCar(f.Car(m_Tanker));
                 form->SetPeriod(f.m_Day, f.m_Day + 1);
                 form->ShowReport();
                 return &form->frReport;
             }},
            {"508 WaybillReport",
             [](ArchiveOneTruth& f) {
                 // A sheet over the cut day and the days beside it.
                 TravelSheet::CTravelSheet sheet(7);
                 sheet.SetName("Лист 7");
                 sheet.SetCarId(m_Trucks[0]);
                 sheet.SetTravelId(95);
                 sheet.SetPeriod(f.m_Day + kCutDay - 1 + 0.25, f.m_Day + kCutDay + 1.75);
                 auto* form = new TfrmTravelReport(&f.m_Panel);
                 form->SetTravelSheet(sheet);
                 form->Prepare();
                 form->frReport.PrepareReport();
                 return &form->frReport;
             }},
            {"510 HaltRoster",
             [](ArchiveOneTruth& f) {
                 TfrmStopoversOptionsDlg dialog(nullptr);
                 dialog.show();
                 dialog.rbAllCars->setChecked(true);
                 for (int row = 0; row < dialog.tvSites->topLevelItemCount(); ++row)
                     dialog.tvSites->topLevelItem(row)->setCheckState(0, Qt::Checked);
                 dialog.btnDoReportClick();
                 EXPECT_FALSE(dialog.m_Rows.empty());
                 auto* form = new TfrmStopoversReport(&f.m_Panel);
                 form->SetReportInfo(dialog.MakeReportInfo());
                 form->ShowReport();
                 return &form->frReport;
             }},
            {"511 TripCountReport",
             [](ArchiveOneTruth& f) {
                 auto* form = new TripCount::TfrmShiftStatsReport(&f.m_Panel);
                 form->SetStops({SiteOf(91), SiteOf(92), SiteOf(91)});
                 form->SetCar(f.Car(m_Trucks[0]));
                 form->SetPeriod(f.From(), f.To());
                 form->CalcTrips();
                 form->ShowReport();
                 return &form->frReport;
             }},
        };
        return modules;
    }

    static inline int m_Trucks[2] = {0, 0};
    static inline std::map<int, std::vector<int>> m_Series;  // by truck, in time order
    Alg::CLeadingsList m_Fills, m_Drains;                     // of the last 506 run
};

// The days moved: archived at the start, in the middle and at the end of the period, three days
// of both trucks at once, and the cut day's middle part, across whose seams a drain and a
// fill-up run.
struct CArchiveRow {
    const char* Name;
    std::vector<double> First, Second;  // days of each truck; kCutDay + 0.5: the cut day's middle
    bool Tanker;
};

class ArchiveOneTruthRows : public ArchiveOneTruth, public ::testing::WithParamInterface<CArchiveRow> {};

// Every module prints the same pages, line for line, as with every day live; the fill-ups and
// drains of the period are the same ones, those across the seams whole.
TEST_P(ArchiveOneTruthRows, EveryReportPrintsTheSameBeforeAndAfterAMove) {
    const CArchiveRow& row = GetParam();
    std::map<std::string, std::string> live;
    for (const CModule& module : Modules()) {
        QElapsedTimer timer;
        timer.start();
        live[module.Name] = Printed(*module.Run(*this));
        std::printf("%s: %lld ms, %zu lines\n", module.Name, static_cast<long long>(timer.elapsed()),
                    static_cast<size_t>(std::count(live[module.Name].begin(), live[module.Name].end(), '\n')));
        EXPECT_NE(live[module.Name].find("page 1"), std::string::npos) << module.Name;
    }
    ASSERT_FALSE(m_Fills.empty());
    const Alg::CLeadingsList liveFills = m_Fills, liveDrains = m_Drains;
    CArchived archived;
    for (double d : row.First) archived.Series[0].push_back(m_Series[0].at(Position(0, d)));
    for (double d : row.Second) archived.Series[1].push_back(m_Series[1].at(Position(1, d)));
    archived.Tanker = row.Tanker;
    Move(archived, false);
    for (const CModule& module : Modules()) {
        SCOPED_TRACE(module.Name);
        const std::string printed = Printed(*module.Run(*this));
        EXPECT_TRUE(printed == live[module.Name]) << Differences(printed, live[module.Name]);
        if (std::string(module.Name) == "506 Leadings" && row.First.size() == 1)
            ::Test::SaveReportPdf(*module.Run(*this), "Leadings-ArchiveOneTruth");
    }
    EXPECT_EQ(Describe(m_Fills), Describe(liveFills));
    EXPECT_EQ(Describe(m_Drains), Describe(liveDrains));
    Move(archived, true);
    // The cut day's drain and fill-up run over its seams with their whole volume.
    const auto across = [](const Alg::CLeadingsList& list, double seam) {
        for (const Alg::CLeadingInfo& e : list)
            if (e.FromTime.Val < seam && e.ToTime.Val > seam) return e.Volume;
        return 0.0;
    };
    EXPECT_NEAR(across(m_Fills, FillSeam()), 110 + 5 * (kCutDay % 3), 6) << Describe(m_Fills);
    EXPECT_NEAR(-across(m_Drains, DrainSeam()), 35 + 4 * (kCutDay % 4), 6) << Describe(m_Drains);
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveOneTruth, ArchiveOneTruthRows,
    ::testing::Values(CArchiveRow{"DaysAtTheStart", {0, 1}, {0}, true},
                      CArchiveRow{"ThreeDaysOfBothTrucksInTheMiddle", {8, 9, 10}, {8, 9, 10}, false},
                      CArchiveRow{"DaysAtTheEnd", {12, 13}, {11, 12, 13}, true},
                      CArchiveRow{"TheCutDaysMiddleBetweenADrainAndAFillUp", {ArchiveOneTruth::kCutDay + 0.5}, {}, false},
                      CArchiveRow{"TheCutDaysEndsAndTheDayBefore",
                                  {ArchiveOneTruth::kCutDay - 1, ArchiveOneTruth::kCutDay, ArchiveOneTruth::kCutDay + 1},
                                  {ArchiveOneTruth::kCutDay},
                                  false}),
    [](const ::testing::TestParamInfo<CArchiveRow>& info) { return std::string(info.param.Name); });

}  // namespace
