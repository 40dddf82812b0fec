// The main window's lists on a fleet of 100 and of 2,000 cars (two trackers and 30 series
// each), offscreen:
//   car list rebuild     the full rebuild of lvCars (filters, rows, states, sorting)
//   state refresh        RefreshCarStates of a periodic tick
//   series refill        the in-place refill of one car's 30 series
//   idle tick            RefreshAll with nothing changed: statements executed (must not grow
//                        with the number of cars)
// Ends with one line per target: ratio NAME VALUE (time at 2,000 cars / time at 100 cars).
//
//   bench_mainwindow_lists
#include "station/mainwindow/TaskStates.h"
#include "station/mainwindow/f_Main.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/AllRights.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so a change of the system time cannot distort a
// figure.
double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Fills an empty database in one transaction. The three statements are set up once and re-executed
// with new parameters, and nothing is stored unless the loop reaches the commit.
void Fill(int cars) {
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    auto t = c->WriteTransaction();
    TIBSQL car(t->IBTransaction()), device(t->IBTransaction()), series(t->IBTransaction());
    car.SetSQL("insert into Cars(IDs, Name, Number) values (:Id, :Name, :Number)");
    device.SetSQL("insert into Devices(IDs, CarId, Name, DeviceType) values (:Id, :CarId, :Name, 1)");
    series.SetSQL(
        "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) "
        "values (:Id, :DeviceId, :CarId, :F, :L, :L, :L)");
    const double today = Helper::DatePart(Helper::Now()).Val;
    int seriesId = 0;
    for (int i = 1; i <= cars; ++i) {
        car.ParamByName("Id").SetAsInteger(i);
        car.ParamByName("Name").SetAsString("Машина " + std::to_string(100000 + i));
        car.ParamByName("Number").SetAsString("Н" + std::to_string(i));
        car.ExecQuery();
        for (int d = 0; d < 2; ++d) {
            // Two ids per car without overlap: car 1 gets trackers 2 and 3, car 2 gets 4 and 5.
            device.ParamByName("Id").SetAsInteger(i * 2 + d);
            device.ParamByName("CarId").SetAsInteger(i);
            device.ParamByName("Name").SetAsString("Торвел " + std::to_string(i * 2 + d));
            device.ExecQuery();
        }
        // One series a day, alternating between the car's two trackers, 15 each. They run from
        // 07:12 to 16:48: s = 0 falls 30 days ago and s = 29 yesterday, so none is dated today.
        for (int s = 0; s < 30; ++s) {
            series.ParamByName("Id").SetAsInteger(++seriesId);
            series.ParamByName("DeviceId").SetAsInteger(i * 2 + s % 2);
            series.ParamByName("CarId").SetAsInteger(i);
            series.ParamByName("F").SetAsDateTime(today - 30 + s + 0.3);
            series.ParamByName("L").SetAsDateTime(today - 30 + s + 0.7);
            series.ExecQuery();
        }
    }
    t->Commit();
}

// Pumps events until none of the window's three delayed-work timers is pending. The loop is
// bounded: after 100000 passes, at least 10 s of sleeping, it goes on even if a timer is still
// active.
void Settle(TfrmMain& w) {
    for (int i = 0; i < 100000; ++i) {
        QCoreApplication::processEvents();
        if (!w.tmRefreshCars->isActive() && !w.tmRefreshSessions->isActive() &&
            !w.tmSelectSessionsItemBugFix->isActive())
            break;
        QThread::usleep(100);
    }
    // One more pass delivers what the last timer handler may have queued.
    QCoreApplication::processEvents();
}

// The times are means over the rounds of Run, in ms; the statement count is that of a single tick.
struct CFigures {
    double Rebuild = 0, States = 0, Refill = 0;
    unsigned long long IdleStatements = 0;
};

CFigures Run(int cars) {
    Test::CTestDatabase database;
    Fill(cars);
    CFigures f;
    auto w = std::make_unique<TfrmMain>();
    // With 1 ms intervals the figures show the work itself rather than the timers' normal waiting
    // time.
    w->tmRefreshCars->setInterval(1);
    w->tmRefreshSessions->setInterval(1);
    w->tmSelectSessionsItemBugFix->setInterval(1);
    w->show();
    Settle(*w);
    const int rounds = 3;
    auto start = Clock::now();
    // No Settle in this loop, so only work done inside the call is timed.
    for (int r = 0; r < rounds; ++r) w->RequestCarsRefresh(-1, true);
    f.Rebuild = Ms(start) / rounds;

    start = Clock::now();
    for (int r = 0; r < rounds; ++r) w->RefreshCarStates(false);
    f.States = Ms(start) / rounds;

    // Untimed: car 50 of 100 or 1000 of 2000, ids that Fill has created, is requested and its
    // series settle before the refill is measured.
    w->RequestCarsRefresh(cars / 2, true);
    Settle(*w);
    start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        // Settle belongs to the timed part here, so work left to the timers counts, along with
        // their 1 ms intervals and the 100 µs sleeps.
        w->RequestSessionsRefresh(w->LastSelectedSessionId());
        Settle(*w);
    }
    f.Refill = Ms(start) / rounds;

    w->RefreshAll(false);  // the cache's first answers
    Settle(*w);
    QThread::msleep(300);  // past the cache's validity
    const auto before = TIBSQL::ExecutionCount();
    w->RefreshAll(false);
    // The difference of a running counter leaves out the statements of Fill and of the earlier
    // refreshes.
    f.IdleStatements = TIBSQL::ExecutionCount() - before;
    std::printf(
        "%5d cars: rebuild %8.1f ms (%d rows), state refresh %7.1f ms, series refill %6.1f ms (%d rows), "
        "idle tick %llu statements\n",
        cars, f.Rebuild, w->lvCars->topLevelItemCount(), f.States, f.Refill, w->lvSessions->topLevelItemCount(),
        f.IdleStatements);
    std::fflush(stdout);
    // The window must go before the test database it reads from; the declaration order ensures the
    // same if an exception leaves early.
    w.reset();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin in the QApplication constructor, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set after QApplication, which on Unix adopts the environment's locale; the ratios are thus
    // printed with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    Test::CTempFolder settings("torvel-bench-settings");
    Registry::TRegIniFile::SetTestFolder(settings.Path().string());
    // An empty task set, the same for both fleet sizes.
    Station::CTaskStates::SetSourceForTests([] { return std::set<int>(); });
    Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(1, "bench"));
    Test::GrantAllRights();

    const CFigures small = Run(100);
    const CFigures large = Run(2000);
    std::printf("idle tick statements: %llu at 100 cars, %llu at 2000 cars\n", small.IdleStatements,
                large.IdleStatements);
    // The fleet grows 20 times, so a ratio near 20 means linear cost: 10 ms against 200 ms prints
    // 20.00.
    std::printf("ratio car_list_rebuild %.2f\n", large.Rebuild / small.Rebuild);
    std::printf("ratio state_refresh %.2f\n", large.States / small.States);
    // The refilled car has 30 series at both sizes, so a ratio well above 1 means the refill
    // depends on the fleet's size.
    std::printf("ratio series_refill %.2f\n", large.Refill / small.Refill);
    return 0;
}
