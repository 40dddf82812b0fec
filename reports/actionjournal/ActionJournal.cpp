// The users' actions report module (505), started from the reports menu into a container.
#include "foundation/widgets/MessagePrompt.h"
#include "reports/actionjournal/f_ActionJournalReport.h"
#include "station/reporthost/ReportInterface.h"
#include "reports/framework/ReportVariables.h"
#include "station/document/dialogs/f_PeriodDlg.h"

#include <memory>

namespace {

constexpr unsigned long kAdminRight = 32;

void CloseContainer(Report::CExecuteReportParams* params) {
    if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
}

void RunActionJournal(Report::CExecuteReportParams* params) {
    // The menu hides the report from users without the right, but only once its rules have
    // run; the module does not rely on that.
    if (!Report::ActiveUserHasAccess(kAdminRight)) {
        Helper::ShowError("Недостаточно прав для просмотра отчёта \"Действия пользователей\"", params->Owner);
        CloseContainer(params);
        return;
    }
    auto dialog = std::make_unique<TfrmPeriodDlg>(params->Owner, false, "Выберите период отчёта");
    if (dialog->exec() != QDialog::Accepted) {
        CloseContainer(params);
        return;
    }
    auto* report = new TfrmActionJournalReport(params->Owner);  // owned by the container's panel
    report->SetPeriod(dialog->FromDate(), dialog->ToDate());
    report->ShowReport();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunActionJournal)
