// A seat whose login a Firebird server on loopback refuses (another seat set a new password of the
// seats' account), with its task worker running, as an operator meets it:
//   refusal box    the refresh tick that first meets the refused login, up to its box
//   settings       Настройки from the main window's menu, up to the dialog on the screen
// Each round sets the seat's password anew on the server and restarts it; each figure is given
// in ms with the logins the process tried meanwhile (the server delays a run of refused logins
// by seconds). Ends with the medians and maxima.
//
//   bench_seat_refused [rounds]        (6 by default)
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/TaskStates.h"
#include "station/mainwindow/f_Main.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "platform/ibx/IBDatabase.h"
#include "tests/support/AllRights.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SeatCustoms.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

const char* const kLogin = "fleet_seat";

struct CSample {
    double Ms = 0;
    std::uint64_t Logins = 0;
};

void Pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// One refresh tick of the window, whatever it meets (the refresh period is off: a tick does not
// arm the timer again).
void Tick(TfrmMain& w) {
    w.tmRefresh->start(0);
    while (w.tmRefresh->isActive()) QCoreApplication::processEvents();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

// Настройки from the menu: the time until the dialog shows, which is then closed.
CSample OpenSettings(TfrmMain& w) {
    CSample s;
    QTimer look;
    bool seen = false;
    Clock::time_point start;
    std::uint64_t logins = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TfrmCustomsDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || seen) return;
        seen = true;
        s.Ms = Ms(start);
        s.Logins = TIBDatabase::AttachCount() - logins;
        dlg->reject();
    });
    look.start(1);
    start = Clock::now();
    logins = TIBDatabase::AttachCount();
    w.actConfig->trigger();
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's application: an error of an event reaches the window's handler and its box.
    Station::CStationApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    Test::CTempFolder settings("torvel-bench-settings");
    Registry::TRegIniFile::SetTestFolder(settings.Path().string());
    Test::CTempFolder folder("torvel-bench-refused");
    Customs::CCustoms::Instance().SetFileName(folder.File("Torvel.ini"));

    Test::CFirebirdServer server(folder.Path().string());
    server.Start();
    const std::string host = "localhost/" + std::to_string(server.Port());
    const std::string alias = folder.File("fleet.fdb");
    const std::string connection = server.ConnectionString(alias);
    const DB::SAdminLogin admin{server.User(), server.Password()};
    if (!DB::CDBUpdater::CreateDatabase(connection, server.User(), server.Password(), false, nullptr)) {
        std::fprintf(stderr, "the database could not be created\n");
        return 1;
    }
    std::string password = "Seat-pw-0";
    DB::CreateSeatAccount(host, alias, admin, kLogin, password);
    Test::PointPoolAt(connection, kLogin, password);
    Config::CConfigMgr::Instance().SetDBCustoms(Test::SeatCustoms(host, alias, kLogin, password));

    Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(1, "bench"));
    Test::GrantAllRights();
    Test::CScriptedPrompt prompt;

    std::vector<double> boxes, dialogs;
    {
        // The seat as it runs: its window and its task worker, which keeps trying every 3 s.
        Station::CTaskStates::SetSourceForTests(nullptr);
        Station::CTaskStates states;
        states.Start();
        TfrmMain w;
        Station::CStationApplication::SetExceptionHandler(
            [&w](const std::string& type, const std::string& message) { w.GUIExceptionsHandler(type, message); });
        w.show();
        Pump(500);
        for (int round = 1; round <= rounds; ++round) {
            // Another seat sets a new password; the server restarts.
            const std::string next = "Seat-pw-" + std::to_string(round);
            DB::AddServerUser(host, admin, kLogin, next);
            server.Kill();
            server.Start();
            const std::uint64_t refusedFrom = TIBDatabase::AttachCount();
            const auto refusedAt = Clock::now();
            // The workers meet the refusal too, as they do in the field; the window's tick comes
            // at another moment of their passes each round.
            Pump(500 + 1500 * ((round - 1) % 6));
            const size_t before = prompt.Messages.size();
            const std::uint64_t logins = TIBDatabase::AttachCount();
            const auto start = Clock::now();
            while (prompt.Messages.size() == before && Ms(start) < 60000) Tick(w);
            CSample box{Ms(start), TIBDatabase::AttachCount() - logins};
            std::printf("round %d: refusal box %8.1f ms, %llu logins tried by the process\n", round, box.Ms,
                        static_cast<unsigned long long>(box.Logins));
            boxes.push_back(box.Ms);
            for (int i = 0; i < 3; ++i) {
                const CSample s = OpenSettings(w);
                std::printf("round %d: settings    %8.1f ms, %llu logins tried by the process\n", round, s.Ms,
                            static_cast<unsigned long long>(s.Logins));
                dialogs.push_back(s.Ms);
                Pump(1000);
            }
            std::printf("round %d: %llu logins tried by the process in %.1f s of refusal\n", round,
                        static_cast<unsigned long long>(TIBDatabase::AttachCount() - refusedFrom),
                        Ms(refusedAt) / 1000);
            // The seat gets the new password: it works again before the next round.
            password = next;
            DB::CConnectionPool::Instance().SetLogin(kLogin, password);
            Tick(w);
            Pump(3500);
        }
        states.Stop();
        Station::CStationApplication::SetExceptionHandler(nullptr);
    }
    std::printf("refusal box: median %.1f ms, max %.1f ms\n", Median(boxes),
                *std::max_element(boxes.begin(), boxes.end()));
    std::printf("settings: median %.1f ms, max %.1f ms\n", Median(dialogs),
                *std::max_element(dialogs.begin(), dialogs.end()));
    DB::CConnectionPool::Instance().CloseAll();
    return 0;
}
