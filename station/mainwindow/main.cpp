// TorvelStation: the operator's program (cars, series, views, reports). "-IgnoreServer" lets it
// upgrade a database whose server is another computer.
#include "station/mainwindow/StartUp.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/StationWindows.h"
#include "station/mainwindow/f_Main.h"

#include "crash/faultpack/TrapReporter.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/NoDisplay.h"
#include "foundation/widgets/ProgramStart.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/widgets/f_LoginDlg.h"
#include "station/admin/widgets/f_CheckVersionDlg.h"
#include "station/admin/widgets/f_Splash.h"
#include "station/document/TorvelDoc.h"

#include <QGuiApplication>
#include <QScreen>
#include <QPointer>

#include <memory>

int main(int argc, char** argv) {
    if (const int status = Helper::CheckProgramArguments(argc, argv, "TorvelStation",
                                                         "usage: TorvelStation [-IgnoreServer]\n", {{"-IgnoreServer"}});
        status >= 0)
        return status;
    if (const int status = Helper::SayWhenNoDisplay("TorvelStation"); status >= 0) return status;
    BugCheck::InstallTrapReporter();
    Station::CStationApplication app(argc, argv);
    Helper::PrepareProgram("TorvelStation");
    QApplication::setApplicationName("Торвел");
    // A signal closes the program as its close command does; before the main window exists,
    // the dialog in hand is cancelled and the start-up ends by itself.
    QPointer<TfrmMain> mainWindow;
    Helper::CloseOnQuitSignals([&mainWindow] {
        if (mainWindow && mainWindow->isVisible()) mainWindow->CloseOnRequest();
    });

    TfrmSplash splash;

    Station::CStartUpSteps steps;
    steps.Splash = [&](bool show) {
        splash.setVisible(show);
        if (show) splash.repaint();
    };
    steps.ConnectionDialog = [] {
        TfrmCustomsDlg dialog(nullptr, true);
        return dialog.exec();
    };
    steps.CheckVersion = [] {
        TfrmCheckVersionDlg dialog(nullptr);
        return dialog.ShowModal() == 1;
    };
    Secure::CQtLoginPrompt loginPrompt;
    steps.Login = [&loginPrompt] {
        Secure::CAccessWarden& warden = Secure::CAccessWarden::Instance();
        warden.SetLoginPrompt(&loginPrompt);
        return warden.Login();
    };
    Station::RegisterStationWindows();
    std::unique_ptr<TfrmMain> frmMain;
    steps.RunMainWindow = [&] {
        Torvel::CTorvelDoc::Instance();  // the executable hosts the document
        frmMain = std::make_unique<TfrmMain>();
        mainWindow = frmMain.get();
        Station::CStationApplication::SetExceptionHandler(
            [w = frmMain.get()](const std::string& type, const std::string& message) {
                w->GUIExceptionsHandler(type, message);
            });
        // Without a window manager a maximised request is not honoured: fill the screen anyway.
        frmMain->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        frmMain->showMaximized();
        steps.Splash(false);
        QApplication::exec();
        Station::CStationApplication::SetExceptionHandler(nullptr);
    };
    steps.FreeMainWindow = [&] { frmMain.reset(); };
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return DB::EndProgram(Station::RunStartUp(steps));
}
