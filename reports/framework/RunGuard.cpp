#include "reports/framework/RunGuard.h"

#include "foundation/Log/Log.h"
#include "foundation/System/Exception.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/MessagePrompt.h"

#include <exception>

namespace Report {

void RunGuarded(const char* where, const std::function<void()>& work, QWidget* parent) {
    try {
        work();
    } catch (const System::Exception& e) {
        Log::WriteToLog("[%s][E]: %s", where, e.what());
        Helper::ShowError(e.what(), parent);
    } catch (const std::exception& e) {
        SystemHelper::TrapFilter(where);
        Log::WriteToLog("[%s][E]: %s", where, e.what());
        Helper::ShowError(e.what(), parent);
    } catch (...) {
        SystemHelper::TrapFilter(where);
        Log::WriteToLog("[%s][E]: %s", where, "unknown exception");
        Helper::ShowError("Неизвестная ошибка", parent);
    }
}

}  // namespace Report

#include "reports/framework/ReportInterface.h"

#include <dlfcn.h>

namespace Report {

void AdoptHostPrompt() {
    using THostPrompt = Helper::IMessagePrompt* (*)();
    if (auto host = reinterpret_cast<THostPrompt>(dlsym(RTLD_DEFAULT, kHostMessagePromptName))) {
        Helper::IMessagePrompt* prompt = host();
        if (prompt != &Helper::MessagePrompt()) Helper::SetMessagePrompt(prompt);
    }
}

void ExecuteGuarded(CExecuteReportParams* params, void (*run)(CExecuteReportParams* params)) {
    AdoptHostPrompt();
    RunGuarded("ExecuteReport", [&] { run(params); }, params ? params->Owner : nullptr);
}

}  // namespace Report
