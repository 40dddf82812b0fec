// Portwarden: the settings of the data-receiving server. "-auto" stores the settings, installs
// and restarts the service without showing the window and ends (exit code 0 when all went well).
#include "foundation/Helper/CmdLine.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramStart.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Helper::PrepareProgram("Portwarden");
    Helper::CloseOnQuitSignals();
    const bool autoRun = Helper::HasCmdLineSwitch("-auto", nullptr);
    std::unique_ptr<Portwarden::TfrmMain> form;
    try {
        form = std::make_unique<Portwarden::TfrmMain>();
    } catch (const std::exception& e) {
        Log::WriteToLog("[Portwarden][E]: %s", e.what());
        if (autoRun) {
            std::fprintf(stderr, "Portwarden: %s\n", e.what());
            return 2;
        }
        Helper::ShowError(e.what());
        return 1;
    }
    if (form->IsAuto()) return form->RunAuto();
    form->show();
    app.exec();
    return 0;
}
