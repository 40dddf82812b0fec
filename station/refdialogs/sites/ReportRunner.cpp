#include "station/refdialogs/sites/ReportRunner.h"

#include "foundation/System/Exception.h"

namespace RefDialogs {

namespace {

class CNoReports : public IReportRunner {
public:
    void Execute(int, bool, void*) override { throw System::Exception("Печать отчётов недоступна"); }
};

CNoReports g_NoReports;
IReportRunner* g_Runner = nullptr;

}  // namespace

IReportRunner* ReportRunner() {
    return g_Runner ? g_Runner : &g_NoReports;
}

void SetReportRunner(IReportRunner* runner) {
    g_Runner = runner;
}

}  // namespace RefDialogs
