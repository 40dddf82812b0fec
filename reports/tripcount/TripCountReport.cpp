// The trip-count module (511): the selected car's round trips between two sites.
#include "station/reporthost/ReportInterface.h"
#include "reports/tripcount/f_ShiftStatsReport.h"

namespace {

void RunTripsReport(Report::CExecuteReportParams* params) {
    auto* report = new TripCount::TfrmShiftStatsReport(params->Owner);  // owned by the container's panel
    if (!report->Execute() && params->CloseCallback) params->CloseCallback(params->CloseArgument);
}

}  // namespace

TORVEL_REPORT_ENTRY(RunTripsReport)
