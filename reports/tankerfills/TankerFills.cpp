// The tanker fills module (507): the selected fuel tanker over a chosen period.
#include "reports/framework/CarPeriodEntry.h"
#include "reports/tankerfills/f_TankerFillsReport.h"

TORVEL_REPORT_ENTRY(Report::RunCarPeriodReport<TfrmTankerFillsReport>)
