// Every plug-in report printed from two days of a truck as its tracker records them (FieldDay),
// each saved as build/report-pdfs/<module>.pdf for the check over every report's printout.
#include "domain/cars/CarsRef.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilterParams.h"
#include "domain/measurement/DeviceData.h"
#include "domain/sites/SitesRef.h"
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
#include "tests/reportplugins/FieldFleet.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/PrintFit.h"
#include "tests/support/WidgetApp.h"

#include <QDateTime>
#include <QLocale>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <QTreeWidget>

namespace {

// Prints the plug-in reports one per test from the two days of data that CFieldFleet stores once
// for the suite. A test gets a filled form, mostly from a fixture helper, and hands its report to
// Save, which checks pages, text fit and footer size and returns the PDF's text. The tests then
// look for words that show real data reached the paper, and some also check page counts, axis
// labels or row heights.
class FieldPdfs : public PluginTest::CFieldFleet {};

TEST_F(FieldPdfs, ShiftStatsReport) {
    auto* form = ShiftStats();
    // Save returns an empty string when the PDF could not be written, so the search below fails as
    // well.
    const std::string text = Save(form->frReport, "ShiftStatsReport");
    EXPECT_NE(text.find("Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, FleetSummaryReport) {
    auto* form = FleetSummary();
    const std::string text = Save(form->frReport, "FleetSummaryReport");
    EXPECT_NE(text.find("Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, PaceWatch) {
    auto* form = PaceWatchWithGraphs();
    const std::string text = Save(form->frReport, "PaceWatch");
    EXPECT_NE(text.find("Графики по Самосвал (К777КК)"), std::string::npos) << text;
}

TEST_F(FieldPdfs, Graphics) {
    auto* form = GraphsOfTheFirstSeries();
    const std::string text = Save(form->frReport, "Graphics");
    EXPECT_NE(text.find("Моточасы"), std::string::npos) << text;
}

TEST_F(FieldPdfs, Leadings) {
    auto* form = Leadings();
    EXPECT_FALSE(form->m_Leadings.empty());
    const std::string text = Save(form->frReport, "Leadings");
    // The "nothing found" message must be absent, hence EXPECT_EQ with npos where the other tests
    // use EXPECT_NE.
    EXPECT_EQ(text.find("Заправок и сливов не обнаружено"), std::string::npos) << text;
    // The summary, then a page per event: no page of the hidden message in between.
    EXPECT_EQ(form->frReport.PreparedPages().size(), 1 + form->m_Leadings.size() + form->m_Discharges.size());
    // An event's own graphs label their bottom axis at whole minutes on the top axis' times.
    for (const char* name : {"LLimitedFuelGraph", "LLimitedSpeedGraph", "DLimitedFuelGraph", "DLimitedSpeedGraph"}) {
        const Drawer::CChart& chart = form->Graph(name);
        // value(0) gives null when the chart has no horizontal axis and the cast passes null on,
        // so the assertion catches both a missing axis and one of another type.
        const auto* axis = qobject_cast<const QDateTimeAxis*>(chart.Chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(axis, nullptr) << name;
        std::set<QString> top;
        // Keeps what follows the label's first line break, which is compared with "hh:mm" below.
        // The set drops repeats, so two entries mean two different times.
        for (const Drawer::STimeLabel& label : chart.TopTimeLabels()) top.insert(label.Text.section('\n', 1));
        ASSERT_GE(top.size(), 2u) << name;
        const qint64 from = axis->min().toMSecsSinceEpoch(), to = axis->max().toMSecsSinceEpoch();
        const int ticks = axis->tickCount();
        // At least two ticks, or the division by ticks - 1 below would be by zero.
        ASSERT_GE(ticks, 2) << name;
        for (int k = 0; k < ticks; ++k) {
            // Ticks stand evenly from min to max, both ends included: with 7 ticks over 30
            // minutes, k = 1 lies 30 * 1 / 6 = 5 minutes after the start. Multiplying before
            // dividing keeps the integer rounding under a millisecond.
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(from + (to - from) * k / (ticks - 1));
            const QString text = at.toString("hh:mm:ss.zzz");
            // Seconds and milliseconds as one number: 10:05:00.000 gives 0, while 10:05:30.000
            // gives 30000 and fails.
            EXPECT_EQ(at.time().second() * 1000 + at.time().msec(), 0) << name << " " << text.toStdString();
            // The top axis leaves out a label its chart's edge would cut; inside, one over each.
            if (k > 0 && k + 1 < ticks) {
                EXPECT_TRUE(top.count(at.toString("hh:mm"))) << name << " " << text.toStdString();
            }
        }
    }
}

TEST_F(FieldPdfs, TankerFills) {
    auto* form = new TfrmTankerFillsReport(&m_Panel);
    form->SetCar(Car(m_Tanker));
    // One day is enough, as the tanker dispenses at 09:00 and 15:00 of the first day.
    form->SetPeriod(m_Day, m_Day + 1);
    form->ShowReport();
    const std::string text = Save(form->frReport, "TankerFills");
    EXPECT_NE(text.find("Итого:"), std::string::npos) << text;
}

TEST_F(FieldPdfs, HaltRoster) {
    auto* form = StopList();
    const std::string text = Save(form->frReport, "HaltRoster");
    EXPECT_NE(text.find("Карьер"), std::string::npos) << text;
}

TEST_F(FieldPdfs, TripCountReport) {
    // The namespace matters: the global class of the same name is the shift report that
    // ShiftStats() makes.
    auto* form = new TripCount::TfrmShiftStatsReport(&m_Panel);
    // The base stands at both ends, so a trip is a run out and back, and two days of four runs
    // give the 8 trips expected below.
    form->SetStops({SiteOf(91), SiteOf(92), SiteOf(91)});
    form->SetCar(Car(m_Car));
    form->SetPeriod(m_Day, m_Day + 2);
    form->CalcTrips();
    form->ShowReport();
    EXPECT_EQ(form->m_Trips.size(), 8u);  // four runs a day
    Save(form->frReport, "TripCountReport");
}

TEST_F(FieldPdfs, WaybillReport) {
    // Lives on the stack without a parent, unlike the forms made on the panel, and is prepared but
    // not shown.
    TfrmTravelReport form(nullptr);
    PrepareWaybill(form);
    const std::string text = Save(form.frReport, "WaybillReport");
    EXPECT_NE(text.find("Карьер"), std::string::npos) << text;
    // A time with its date wraps in its cell; the row grows with it.
    const auto& objects = form.frReport.PreparedPages().at(0).Objects;
    // Finds the first object whose first line is exactly the quarry's name; value(0) is an empty
    // string for an object without lines.
    const auto quarry = std::find_if(objects.begin(), objects.end(),
                                     [](const TfrPreparedObject& o) { return o.Lines.value(0) == "Карьер"; });
    ASSERT_NE(quarry, objects.end());
    // Objects whose top matches the quarry cell's within 0.01 are taken as its row.
    for (const TfrPreparedObject& o : objects)
        if (std::abs(o.Rect.top() - quarry->Rect.top()) < 0.01) {
            // Each line needs 14 units of height, so a cell wrapped to two lines must be at least
            // 28 high; the 0.01 absorbs floating-point rounding.
            EXPECT_GE(o.Rect.height() + 0.01, o.Lines.size() * 14.0) << o.Lines.join('|').toStdString();
        }
}

}  // namespace
