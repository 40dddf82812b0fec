// The per-shift module (501): the selected car over a chosen period.
#include "reports/framework/CarPeriodEntry.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"

TORVEL_REPORT_ENTRY(Report::RunCarPeriodReport<TfrmShiftStatsReport>)
