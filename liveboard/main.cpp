// LiveBoard: the live map of each watched car's newest position. Reads the database named by
// Torvel.ini beside the program; writes nothing to it.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ProgramStart.h"
#include "liveboard/widgets/LiveBoardStart.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/widgets/f_LoginDlg.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Helper::PrepareProgram("LiveBoard");
    Helper::CloseOnQuitSignals();
    Secure::CQtLoginPrompt prompt;
    Secure::CAccessWarden::Instance().SetLoginPrompt(&prompt);
    LiveBoard::RunLiveBoard();
    Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
    return DB::EndProgram(0);
}
