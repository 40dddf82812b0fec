// The fleet summary module (502): every car the user sees, over a chosen period.
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "station/reporthost/ReportInterface.h"
#include "station/document/dialogs/f_PeriodDlg.h"

#include <memory>

namespace {

void RunFleetReport(Report::CExecuteReportParams* params) {
    auto dialog = std::make_unique<TfrmPeriodDlg>(params->Owner, false, "Выберите период отчёта");
    if (dialog->exec() != QDialog::Accepted) {
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TfrmAllCarsStatsReport(params->Owner);  // owned by the container's panel
    report->SetPeriod(dialog->FromDate(), dialog->ToDate());
    report->ShowReport();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunFleetReport)
