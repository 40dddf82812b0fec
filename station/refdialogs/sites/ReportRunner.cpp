#include "station/refdialogs/sites/ReportRunner.h"

#include "station/reporthost/ReportMgr.h"

namespace RefDialogs {

namespace {

// A report manager of its own for each run, as the dialogs have always printed.
class CReportMgrRunner : public IReportRunner {
public:
    void Execute(int reportId, bool synchronous, void* data) override {
        Report::CReportMgr manager;
        manager.Execute(reportId, synchronous, data);
    }
};

CReportMgrRunner g_ReportMgr;
IReportRunner* g_Runner = nullptr;

}  // namespace

IReportRunner* ReportRunner() {
    return g_Runner ? g_Runner : &g_ReportMgr;
}

void SetReportRunner(IReportRunner* runner) {
    g_Runner = runner;
}

}  // namespace RefDialogs
