#pragma once
// RefDialogs::IReportRunner: how a dialog runs a report with a data record (the travel sheet's
// Print runs report 508 synchronously). By default a report manager of its own runs it through
// the report host; tests install a fake. The runner is not owned.
namespace RefDialogs {

class IReportRunner {
public:
    virtual ~IReportRunner() = default;
    // Runs the report; data is the report's record, valid for the call only.
    virtual void Execute(int reportId, bool synchronous, void* data) = 0;
};

IReportRunner* ReportRunner();
void SetReportRunner(IReportRunner* runner);

}  // namespace RefDialogs
