// The print-list report module (509): run synchronously by the host with a
// Report::CPrintListParams as the context's Data.
#include "station/reporthost/ReportInterface.h"
#include "reports/rosterprint/f_RosterPrintReport.h"

#include <QApplication>

#include <memory>

namespace {

void RunRosterPrintReport(Report::CExecuteReportParams* params) {
    // Held here and gone before we return: the host unloads the module right after.
    auto form = std::make_unique<TfrmRosterPrintReport>(nullptr);
    form->SetData(static_cast<const Report::CPrintListParams*>(params->Data));
    form->Execute();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunRosterPrintReport)
