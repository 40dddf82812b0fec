// Every plug-in report's workbook, as the preview exports it, printed by LibreOffice: the pages
// of the printed report, at its size, its graphs on its pages, its rules and its line breaks.
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "reports/tripcount/f_ShiftStatsReport.h"
#include "tests/reportplugins/FieldFleet.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkbookPrint.h"

#include <memory>

namespace {

class WorkbooksAsPages : public PluginTest::CFieldFleet {};

TEST_F(WorkbooksAsPages, EveryReportsWorkbookPrintsAsItsPages) {
    if (!::Test::HasLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    ::Test::CTempFolder folder;
    auto* tanker = new TfrmTankerFillsReport(&m_Panel);
    tanker->SetCar(Car(m_Tanker));
    tanker->SetPeriod(m_Day, m_Day + 2);
    tanker->ShowReport();
    auto* trips = new TripCount::TfrmShiftStatsReport(&m_Panel);
    trips->SetCar(Car(m_Car));
    trips->SetPeriod(m_Day, m_Day + 2);
    trips->SetStops({SiteOf(91), SiteOf(92), SiteOf(91)});
    trips->CalcTrips();
    trips->ShowReport();
    TfrmTravelReport waybill(nullptr);
    PrepareWaybill(waybill);
    const std::vector<WorkbookPrint::CReport> reports = {
        {"ShiftStatsReport", &ShiftStats()->frReport, {}},
        {"FleetSummaryReport", &FleetSummary()->frReport, {}},
        {"PaceWatch", &PaceWatchWithGraphs()->frReport, {"№\nп/п"}},
        {"Graphics", &GraphsOfTheFirstSeries()->frReport, {}},
        {"Leadings", &Leadings()->frReport, {"№\nп/п"}},
        {"TankerFills", &tanker->frReport, {}},
        {"WaybillReport", &waybill.frReport, {"№\nп/п", "Время\nубытия"}},
        {"HaltRoster", &StopList()->frReport, {}},
        {"TripCountReport", &trips->frReport, {}},
    };
    WorkbookPrint::ExpectPrintsAsPages(reports, folder);
}

}  // namespace
