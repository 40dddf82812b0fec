// LiveBoard: the live map of each watched car's newest position. Reads the database named by
// Torvel.ini beside the program; writes nothing to it.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/ProgramIcons.h"
#include "liveboard/widgets/LiveBoardStart.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/widgets/f_LoginDlg.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Helper::CloseOnQuitSignals();
    Helper::InstallToolkitTranslations();
    Helper::UseToolkitFileDialogs();
    Helper::SetProgramIcon("LiveBoard");
    Secure::CQtLoginPrompt prompt;
    Secure::CAccessWarden::Instance().SetLoginPrompt(&prompt);
    LiveBoard::RunLiveBoard();
    Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
    return 0;
}
