// The graphs module (504): the chosen series' graphs over the document's period.
#include "station/reporthost/ReportInterface.h"
#include "reports/graphics/f_GraphsReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"
#include "station/document/TorvelDoc.h"

#include <memory>

namespace {

// Lets the user choose series in a modal dialog, then opens the report window on the chosen ones.
void RunGraphsReport(Report::CExecuteReportParams* params) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    auto dialog = std::make_unique<TfrmGraphsReportOptionsDlg>(params->Owner);
    dialog->SetPeriod(doc.FromDate(), doc.ToDate());
    if (dialog->exec() != QDialog::Accepted) {
        // No report window exists after a cancel, so the caller's close callback is called from
        // here.
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TfrmGraphsReport(params->Owner);  // owned by the container's panel
    // Period and series must be set before ShowReport, which reads them while it prepares the
    // pages.
    report->SetPeriod(doc.FromDate(), doc.ToDate());
    report->SetSessions(dialog->CollectSessions());
    report->ShowReport();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunGraphsReport)
