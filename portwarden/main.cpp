// Portwarden: the settings of the data-receiving server. "-auto" stores the settings, installs
// and restarts the service without showing the window and ends (exit code 0 when all went well).
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/ProgramIcons.h"
#include "portwarden/widgets/PortwardenStart.h"
#include "portwarden/widgets/f_Main.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Helper::CloseOnQuitSignals();
    Helper::InstallToolkitTranslations();
    Helper::UseToolkitFileDialogs();
    Helper::SetProgramIcon("Portwarden");
    return Portwarden::RunPortwarden({});
}
