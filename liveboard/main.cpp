// LiveBoard: the live map of each watched car's newest position. Reads the database named by
// Torvel.ini beside the program; writes nothing to it.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/accesswarden/widgets/f_LoginDlg.h"
#include "foundation/widgets/NoDisplay.h"
#include "liveboard/widgets/LiveBoardStart.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    if (const int status = Helper::CheckProgramArguments(argc, argv, "LiveBoard", "usage: LiveBoard\n", {});
        status >= 0)
        return status;
    if (const int status = Helper::SayWhenNoDisplay("LiveBoard"); status >= 0) return status;
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    Secure::CQtLoginPrompt prompt;
    return LiveBoard::RunLiveBoardProgram(prompt);
}
