// The fill-up and drain module (506): the selected car over a chosen period.
#include "reports/framework/CarPeriodEntry.h"
#include "reports/leadings/f_LeadingsReport.h"

TORVEL_REPORT_ENTRY(Report::RunCarPeriodReport<TfrmLeadingsReport>)
