// The speed module (503): the chosen cars' series over whole days.
#include "station/reporthost/ReportInterface.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "reports/pacewatch/f_PaceWatchOptionsDlg.h"
#include "station/document/TorvelDoc.h"

#include <memory>

namespace {

// The dialog has to outlive Execute, which reads the choices straight from its widgets. On cancel
// no report is created, and the close callback, if there is one, is called from here instead.
void RunPaceWatch(Report::CExecuteReportParams* params) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    auto dialog = std::make_unique<TfrmPaceWatchOptionsDlg>(params->Owner);
    dialog->SetPeriod(doc.FromDate(), doc.ToDate());
    if (dialog->exec() != QDialog::Accepted) {
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TfrmPaceWatch(params->Owner);  // owned by the container's panel
    // Execute replaces this period with the dialog's dates.
    report->SetPeriod(doc.FromDate(), doc.ToDate());
    report->Execute(dialog.get());
}

}  // namespace

TORVEL_REPORT_ENTRY(RunPaceWatch)
