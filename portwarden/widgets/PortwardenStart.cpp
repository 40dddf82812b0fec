#include "portwarden/widgets/PortwardenStart.h"

#include "foundation/Customs/Customs.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"
#include "platform/system/Exception.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace Portwarden {

int RunPortwarden(CEnvironment environment, const std::function<void(TfrmMain&)>& runWindow) {
    Helper::AcceptTypedValuesEverywhere();
    const bool autoRun = Helper::HasCmdLineSwitch("-auto", nullptr);
    std::unique_ptr<TfrmMain> form;
    try {
        // Settings that cannot be read would pass for settings that name no database, and OK
        // would write those over the administrator's.
        const Customs::CCustoms& ini = environment.Customs ? *environment.Customs : Customs::CCustoms::Instance();
        if (const std::string unreadable = ini.UnreadableFile(); !unreadable.empty())
            throw System::Exception(unreadable);
        form = std::make_unique<TfrmMain>(nullptr, std::move(environment));
    } catch (const std::exception& e) {
        const std::string text = Except::LogText(e.what());
        Log::WriteToLog("[Portwarden][E]: %s", text.c_str());
        if (autoRun) {
            std::fprintf(stderr, "Portwarden: %s\n", Except::OneLineText(e.what()).c_str());
            return SystemHelper::ToolStatus(2);
        }
        Helper::ShowError(e.what());
        return 1;
    }
    // Told to end before it applied the settings: nothing is applied, and the run says so.
    if (form->IsAuto())
        return SystemHelper::EndBegun() ? SystemHelper::ToolStatus(2) : SystemHelper::ToolStatus(form->RunAuto());
    if (runWindow) {
        runWindow(*form);
    } else {
        form->show();
        QApplication::exec();
    }
    return 0;
}

}  // namespace Portwarden
