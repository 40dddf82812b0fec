// LiveBoard as the end tests run it: the program's own body (LiveBoard::RunLiveBoardProgram)
// with the login answered from the file named by the one argument (login then password, or the
// first administrator's new password twice) in place of the login dialog.
#include "crash/faultpack/TrapReporter.h"
#include "foundation/accesswarden/LoginPrompt.h"
#include "liveboard/widgets/LiveBoardStart.h"

#include <QApplication>

#include <fstream>

int main(int argc, char* argv[]) {
    BugCheck::InstallTrapReporter();
    QApplication app(argc, argv);
    std::ifstream answers(argc > 1 ? argv[1] : "");
    Secure::CStreamLoginPrompt prompt(answers);
    return LiveBoard::RunLiveBoardProgram(prompt);
}
