// The waybill module (508): run synchronously by the host with a TravelSheet::CTravelSheet as
// the context's Data.
#include "station/reporthost/ReportInterface.h"
#include "reports/waybill/f_TravelReport.h"

#include <memory>

namespace {

void RunTravelReport(Report::CExecuteReportParams* params) {
    if (!params->Data) return;
    // Held here and gone before we return: the host unloads the module right after.
    auto form = std::make_unique<TfrmTravelReport>(nullptr);
    form->SetTravelSheet(*static_cast<const TravelSheet::CTravelSheet*>(params->Data));
    form->Execute();
}

}  // namespace

TORVEL_REPORT_ENTRY(RunTravelReport)
