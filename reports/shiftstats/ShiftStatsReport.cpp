// The per-shift module (501): the selected car over a chosen period.
#include "domain/cars/CarsRef.h"
#include "reports/framework/ReportInterface.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"

#include <memory>

namespace {

void RunShiftStatsReport(Report::CExecuteReportParams* params) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    auto dialog = std::make_unique<TfrmPeriodDlg>(params->Owner, false, "Выберите период отчёта");
    dialog->SetPeriod(doc.FromDate(), doc.ToDate());
    if (dialog->exec() != QDialog::Accepted) {
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TfrmShiftStatsReport(params->Owner);  // owned by the container's panel
    Car::CCarsRef cars(-999);
    report->SetCar(cars.ById(doc.CarId()));
    report->SetPeriod(dialog->FromDate(), dialog->ToDate());
    report->ShowReport();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunShiftStatsReport)
