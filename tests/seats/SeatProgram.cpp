// A workstation as the seat tests drive it: TorvelStation's own start-up (connection, login,
// journal) with the main window replaced by commands read from standard input, one per line:
//   import <file>   imports a device file as the import dialog does; answers "imported"
//   cars            rereads the car list; answers "cars <count>"
//   quit            ends the "main window": the start-up writes the logout entry
// The login answers come first on standard input (see Secure::CStreamLoginPrompt). Every
// message box is written to standard output as "box: <text>" instead of being shown. Runs with
// the Torvel.ini beside the executable, as the programs do.
#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/cars/CarsRef.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/LoginPrompt.h"
#include "station/mainwindow/StartUp.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/Database.h"

#include <QApplication>
#include <QMessageBox>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The box the station would show, saved as a picture where TORVEL_SEAT_BOX_PNG names a file.
void SaveBox(const std::string& text, const std::string& caption, int flags) {
    const char* file = std::getenv("TORVEL_SEAT_BOX_PNG");
    if (!file || !*file) return;
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption.empty() ? "Torvel" : caption));
    box.setText(QString::fromStdString(text));
    if ((flags & 0xF0) == Helper::MB_ICONERROR) box.setIcon(QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    box.show();
    QCoreApplication::processEvents();
    box.grab().save(QString::fromStdString(file), "PNG");
}

class CPrintPrompt : public Helper::IMessagePrompt {
public:
    int Message(QWidget*, const std::string& text, const std::string& caption, int flags) override {
        SaveBox(text, caption, flags);
        std::string oneLine = text;
        for (char& c : oneLine)
            if (c == '\n' || c == '\r') c = '|';
        Say("box: " + oneLine);
        return (flags & 0xF) == Helper::MB_YESNO ? Helper::IDNO : Helper::IDOK;
    }
    // The details after the box's words, as its "Показать подробности…" holds them.
    int DetailedMessage(QWidget* parent, const std::string& text, const std::string& caption, int flags,
                        const std::string& details) override {
        return Message(parent, details.empty() ? text : text + "\n[details] " + details, caption, flags);
    }
    bool Input(QWidget*, const std::string&, const std::string&, std::string&, bool) override { return false; }
};

class CQuietObserver : public Alg::IImportObserver {
public:
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

void RunCommands() {
    Say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            if (line.rfind("import ", 0) == 0) {
                CQuietObserver observer;
                Alg::CInputDataAlg alg(true);
                const bool ok = alg.ReadFromFile(line.substr(7), &observer, nullptr, nullptr, false);
                Say(ok ? "imported" : "import aborted");
            } else if (line == "cars") {
                Car::CCarsRef cars;
                Say("cars " + std::to_string(cars.Refresh()));
            } else if (line == "quit") {
                return;
            } else {
                Say("unknown command: " + line);
            }
        } catch (const std::exception& e) {
            std::string text = e.what();
            for (char& c : text)
                if (c == '\n' || c == '\r') c = '|';
            Say("error: " + text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    CPrintPrompt prompt;
    Helper::SetMessagePrompt(&prompt);
    Secure::CStreamLoginPrompt login(std::cin);
    Secure::CAccessWarden::Instance().SetLoginPrompt(&login);

    Station::CStartUpSteps steps;
    steps.ConnectionDialog = [] {
        Say("settings dialog");
        return 2;
    };
    // The station's check of the version begins by reading it; its dialog is not shown here.
    steps.CheckVersion = [] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CDBUpdater().DBVersion(connection->Database());
        return true;
    };
    steps.Login = [] { return Secure::CAccessWarden::Instance().Login(); };
    steps.RunMainWindow = &RunCommands;
    const int code = Station::RunStartUp(steps);
    Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
    Helper::SetMessagePrompt(nullptr);
    Say("ended");
    return code;
}
