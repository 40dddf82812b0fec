#pragma once
// The entry of the modules that report on the document's selected car over a period the user
// picks (501, 506, 507): only the report window differs between them. Header-only, so the
// framework itself does not link the document; the modules using it do.
#include "domain/cars/CarsRef.h"
#include "station/reporthost/ReportInterface.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"

#include <memory>

namespace Report {

template <class TReportForm>
void RunCarPeriodReport(CExecuteReportParams* params) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    auto dialog = std::make_unique<TfrmPeriodDlg>(params->Owner, false, "Выберите период отчёта");
    // The document's period in the pickers, the time boxes unticked: whole days unless the user
    // ticks them.
    dialog->SetPickers(doc.FromDate(), doc.ToDate());
    if (dialog->exec() != QDialog::Accepted) {
        if (params->CloseCallback) params->CloseCallback(params->CloseArgument);
        return;
    }
    auto* report = new TReportForm(params->Owner);  // owned by the container's panel
    Car::CCarsRef cars(-999);
    report->SetCar(cars.ById(doc.CarId()));
    report->SetPeriod(dialog->FromDate(), dialog->ToDate());
    report->ShowReport();
}

}  // namespace Report
