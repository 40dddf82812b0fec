// The stop list module (510): the options dialog computes the rows, the window prints them.
#include "station/reporthost/ReportInterface.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"

#include <memory>

namespace {

void RunStopoversReport(Report::CExecuteReportParams* params) {
    auto dialog = std::make_unique<TfrmStopoversOptionsDlg>(params->Owner);
    if (dialog->exec() != QDialog::Accepted) {
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TfrmStopoversReport(params->Owner);  // owned by the container's panel
    report->SetReportInfo(dialog->MakeReportInfo());
    report->ShowReport();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunStopoversReport)
