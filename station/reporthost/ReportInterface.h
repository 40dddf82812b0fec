#pragma once
// The interface between the report host and a report module (both sides include this).
//
// A module exports one C function, ExecuteReport, called with the context record below:
//   container mode (the reports menu): Owner is the container's panel; the module shows its
//     dialog, places its report window on the panel and returns, or calls CloseCallback with
//     CloseArgument when the dialog was cancelled;
//   synchronous mode (the fixed reports 508 and 509): Owner and words 3 to 5 are empty; the
//     module shows its own modal preview and frees everything before it returns.
// Nothing escapes ExecuteReport: errors are shown in a message box.
#include "foundation/reportengine/Align.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class QApplication;
class QScreen;
class QWidget;

namespace Report {

using TCloseCallback = void (*)(void* argument);

// Seven pointer-sized words, owned by the host for the length of the call.
struct CExecuteReportParams {
    QApplication* Application = nullptr;
    QScreen* Screen = nullptr;
    QWidget* Owner = nullptr;
    std::uintptr_t ContainerHandle = 0;
    TCloseCallback CloseCallback = nullptr;
    void* CloseArgument = nullptr;
    void* Data = nullptr;
};
static_assert(sizeof(CExecuteReportParams) == 7 * sizeof(void*));

// The request of the print-list report 509: a title, columns (captions, widths in percent of
// the printable width, alignments of some columns) and rows of texts. At most five columns
// are printed; a row shorter than the columns prints empty cells.
struct CPrintListParams {
    std::string m_Caption;
    std::vector<std::string> m_Columns;
    std::vector<double> m_Widths;
    std::map<int, enuAlign> m_Aligns;
    std::list<std::vector<std::string>> m_Rows;
};

using TExecuteReport = void (*)(CExecuteReportParams* params);
constexpr const char* kExecuteReportName = "ExecuteReport";

}  // namespace Report

extern "C" __attribute__((visibility("default"))) void ExecuteReport(Report::CExecuteReportParams* params);

namespace Report {
// The host exports this C function (returning its Helper::IMessagePrompt*): a module shows
// its message boxes through the host's prompt, so there is one way to answer them.
constexpr const char* kHostMessagePromptName = "Torvel_HostMessagePrompt";
// The host exports this C function too (bool (const char* text, QWidget* parent), true when it
// showed the box): a module's error box goes through the host's record of the outage said, so an
// outage that a report meets is said once with the rest of the seat's boxes.
constexpr const char* kHostErrorBoxName = "Torvel_HostErrorBox";
void AdoptHostPrompt();
// ExecuteReport's body: the module's run function inside the guard (RunGuard.h).
void ExecuteGuarded(CExecuteReportParams* params, void (*run)(CExecuteReportParams* params));
}  // namespace Report

// Defines the module's ExecuteReport over its run function; used once per module, in a .cpp.
#define TORVEL_REPORT_ENTRY(run)                                                                                 \
    extern "C" __attribute__((visibility("default"))) void ExecuteReport(Report::CExecuteReportParams* params) { \
        Report::ExecuteGuarded(params, run);                                                                     \
    }
