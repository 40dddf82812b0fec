// A seat through a Firebird server on loopback that is killed and started again: the task-state
// thread outlives the outage and finds the task set up after it, and the main window shows one
// error box for an outage, however many of its events meet the lost link, and its refresh timer
// ticks on after a refresh that met the outage.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/OutageFixture.h"

#include "calccore/algorithms/CalcTasksAlg.h"
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "station/mainwindow/StationApplication.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

using OutageTest::AddAwaitedTask;
using OutageTest::CServerDatabase;
using OutageTest::WaitFor;

TEST(WorkerOutage, TaskStatesFindTheTasksAgainAfterARestart) {
    CServerDatabase database;
    AddAwaitedTask(1);
    Station::CTaskStates::SetSourceForTests(nullptr);
    Station::CTaskStates states;
    states.Start();
    ASSERT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == std::set<int>{1}; }));

    const ::Test::CLogLines log;
    database.Kill();
    // The failed pass and two more within the outage.
    ASSERT_TRUE(WaitFor([&] { return log.Count("[CCalcTasksAlg::WorkThread][E]: ") > 0; })) << log.Text();
    const long failed = states.Passes();
    ASSERT_TRUE(WaitFor([&] { return states.Passes() >= failed + 2; })) << log.Text();
    EXPECT_EQ(states.CarsWithIncompleteTasks(), std::set<int>{1}) << "the last states stay";

    database.Restart(true);
    AddAwaitedTask(2);
    EXPECT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == (std::set<int>{1, 2}); }))
        << "the passes after the restart work\n"
        << log.Text();
    states.Stop();

    const std::string wrong = log.Mismatches(
        {
            {"DB Connection lost. Try to reconnect... ", 1},
            {"DB Connection restore", 1},
            {"[CCalcTasksAlg::WorkThread][E]: Exception ", 1},
            {"[CCalcTasksAlg::WorkThread]: Проверка заданий восстановлена после ", 1},
            {"[CThread::ThreadProc][E]", 0},
        });
    EXPECT_EQ(wrong, "");
}

using MainWindowOutage = OutageTest::CStationWindowFixture;

TEST_F(MainWindowOutage, AClickAndATimerTickInAnOutageShowOneBox) {
    ::Test::CScriptedPrompt prompt;
    CServerDatabase database;
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    ::Test::Exec("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));


    const ::Test::CLogLines log;
    database.Kill();
    ClickCar(0);
    RefreshTick();
    ClickCar(1);
    EXPECT_EQ(prompt.Messages.size(), 1u) << "one box for the outage";
    // The outage's lost link is logged once, whoever met it with whatever description: the
    // clicks' and the tick's.
    EXPECT_EQ(log.Count("TfrmMain::GUIExceptionsHandler: ExcMessage"), 1u) << log.Text();

    // Back again: the window works; the next outage is a new one and gets its box.
    database.Restart(false);
    RefreshTick();
    EXPECT_EQ(prompt.Messages.size(), 1u) << log.Text();
    database.Kill();
    RefreshTick();
    EXPECT_EQ(prompt.Messages.size(), 2u) << "the next outage's box";
    ClickCar(1);
    EXPECT_EQ(prompt.Messages.size(), 2u);
    database.Restart(false);
}

TEST_F(MainWindowOutage, TheRefreshTimerTicksOnAfterARefreshThatMetTheOutage) {
    ::Test::CScriptedPrompt prompt;
    CServerDatabase database;
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    auto& config = Config::CConfigMgr::Instance();
    const int period = config.RefreshPeriod();
    config.SetRefreshPeriod(30);
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));

    const ::Test::CLogLines log;
    database.Kill();
    w.tmRefresh->start(0);
    ASSERT_TRUE(WaitFor([&] { return log.Count("TfrmMain::GUIExceptionsHandler: ExcMessage") > 0; })) << log.Text();
    Settle();
    EXPECT_EQ(prompt.Messages.size(), 1u);
    EXPECT_TRUE(w.tmRefresh->isActive()) << "the next tick is armed";
    EXPECT_EQ(w.tmRefresh->interval(), 30 * 1000);

    // The tick after the restart refreshes the list.
    database.Restart(false);
    ::Test::Exec("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
    w.tmRefresh->start(0);
    EXPECT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; })) << log.Text();
    EXPECT_TRUE(w.tmRefresh->isActive());
    config.SetRefreshPeriod(period);
}

}  // namespace
