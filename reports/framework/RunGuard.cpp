#include "reports/framework/RunGuard.h"

#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/MessagePrompt.h"
#include "platform/system/Exception.h"
#include "station/reporthost/ReportInterface.h"

#include <dlfcn.h>

#include <exception>
#include <memory>
#include <string>

namespace Report {

namespace {

using THostErrorBox = bool (*)(const char* text, QWidget* parent);

// Through the host where there is one: it says an outage once for the whole seat.
void ShowErrorBox(const std::string& text, QWidget* parent) {
    static const auto host = reinterpret_cast<THostErrorBox>(dlsym(RTLD_DEFAULT, kHostErrorBoxName));
    if (host)
        host(text.c_str(), parent);
    else
        Helper::ShowError(text, parent);
}

}  // namespace

bool RunGuarded(const char* where, const std::function<void()>& work, QWidget* parent) {
    // The module's code and its windows stay while it runs: the program's close waits.
    SystemHelper::CForegroundScope onTheStack;
    try {
        work();
        return true;
    } catch (const System::Exception& e) {
        Log::WriteToLog("[%s][E]: %s", where, Except::LogText(e.what()).c_str());
        ShowErrorBox(Except::BoxText(e), parent);
    } catch (const std::exception& e) {
        SystemHelper::TrapFilter(where);
        Log::WriteToLog("[%s][E]: %s", where, Except::LogText(e.what()).c_str());
        ShowErrorBox(Except::BoxText(e), parent);
    } catch (...) {
        SystemHelper::TrapFilter(where);
        Log::WriteToLog("[%s][E]: %s", where, "unknown exception");
        ShowErrorBox("Неизвестная ошибка", parent);
    }
    return false;
}

namespace {

using THostPrompt = Helper::IMessagePrompt* (*)();

// Hands every box of the module to whatever prompt the host has at that moment.
class CHostPrompt : public Helper::IMessagePrompt {
public:
    explicit CHostPrompt(THostPrompt host) : m_Host(host) {}
    int Message(QWidget* parent, const std::string& text, const std::string& caption, int flags) override {
        return m_Host()->Message(parent, text, caption, flags);
    }
    int DetailedMessage(QWidget* parent, const std::string& text, const std::string& caption, int flags,
                        const std::string& details) override {
        return m_Host()->DetailedMessage(parent, text, caption, flags, details);
    }
    bool Input(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value,
               bool password) override {
        return m_Host()->Input(parent, caption, prompt, value, password);
    }

private:
    THostPrompt m_Host;
};

}  // namespace

void AdoptHostPrompt() {
    static std::unique_ptr<CHostPrompt> forward;
    if (forward) return;
    if (auto host = reinterpret_cast<THostPrompt>(dlsym(RTLD_DEFAULT, kHostMessagePromptName))) {
        // The host's own copy of this code finds itself: nothing to forward.
        if (host() == &Helper::MessagePrompt()) return;
        forward = std::make_unique<CHostPrompt>(host);
        Helper::SetMessagePrompt(forward.get());
    }
}

void ExecuteGuarded(CExecuteReportParams* params, void (*run)(CExecuteReportParams* params)) {
    AdoptHostPrompt();
    const bool done = RunGuarded(
        "ExecuteReport", [&] { run(params); }, params ? params->Owner : nullptr);
    // A report that failed is over: its container closes as after a cancelled dialog, rather
    // than stand on its preparing caption with nothing to follow.
    if (!done && params && params->CloseCallback) params->CloseCallback(params->CloseArgument);
}

}  // namespace Report
