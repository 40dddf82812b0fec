// TorvelStation: the operator's program (cars, series, views, reports).
#include "station/mainwindow/StartUp.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/f_Main.h"

#include "station/document/TorvelDoc.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "platform/accesswarden/AccessWarden.h"

#include <QLabel>
#include <QPointer>

#include <clocale>
#include <memory>

int main(int argc, char** argv) {
    SystemHelper::InstallTrapHandler();
    Station::CStationApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Торвел");

    QLabel splash(QString::fromUtf8("Торвел\nЗагрузка..."));
    splash.setObjectName("frmSplash");
    splash.setAlignment(Qt::AlignCenter);
    splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.resize(320, 160);

    Station::CStartUpSteps steps;
    steps.Splash = [&](bool show) {
        splash.setVisible(show);
        if (show) splash.repaint();
    };
    steps.ConnectionDialog = [] {
        TfrmCustomsDlg dialog(nullptr, true);
        return dialog.exec();
    };
    // Until the login library offers its dialog, the workstation's operator is the installation's
    // first user.
    steps.Login = [] {
        Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(1, "Администратор"));
        return true;
    };
    steps.RunMainWindow = [&] {
        Torvel::CTorvelDoc::Instance();  // the executable hosts the document
        auto frmMain = std::make_unique<TfrmMain>();
        Station::CStationApplication::SetExceptionHandler(
            [w = frmMain.get()](const std::string& type, const std::string& message) {
                w->GUIExceptionsHandler(type, message);
            });
        frmMain->showMaximized();
        steps.Splash(false);
        QApplication::exec();
        Station::CStationApplication::SetExceptionHandler(nullptr);
    };
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return Station::RunStartUp(steps);
}
