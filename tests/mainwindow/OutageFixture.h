#pragma once
// What the outage tests of a seat share: a database on a server of their own, waiting on a state
// while the window's events flow, a task the task-state worker waits for, and the main window
// with the program's application.
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "station/mainwindow/StationApplication.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/StationApplicationObject.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/Format.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/Tick.h"
#include "foundation/widgets/ErrorBox.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace OutageTest {

// A database on a server of the test's own, with the process's pool pointed at it.
class CServerDatabase {
public:
    explicit CServerDatabase(const char* folder = "torvel-outage")
        : m_Folder(folder), m_Server(m_Folder.Path().string()) {
        m_Server.Start();
        const std::string connection = m_Server.ConnectionString(m_Folder.File("seat.fdb"));
        if (!DB::CDBUpdater::CreateDatabase(connection, m_Server.User(), m_Server.Password(), false, nullptr))
            ADD_FAILURE() << "the database could not be created";
        ::Test::PointPoolAt(connection, m_Server.User(), m_Server.Password());
    }
    ~CServerDatabase() { DB::CConnectionPool::Instance().CloseAll(); }

    // A crash of the server and its start again. A test whose own rows are written beside a
    // worker drops its thread's connection, so that only the worker meets the lost link.
    void Kill() { m_Server.Kill(); }
    // The server stopped as an administrator stops its service: the attachments are told.
    void Stop() { m_Server.Stop(); }
    void Start() { m_Server.Start(); }
    void Restart(bool dropOwnConnection) {
        m_Server.Start();
        auto& pool = DB::CConnectionPool::Instance();
        if (dropOwnConnection) pool.CloseThreadConnections(pool.ThreadKey());
    }

private:
    ::Test::CTempFolder m_Folder;
    ::Test::CFirebirdServer m_Server;
};

// Stops the server as the next statement of the thread that armed it starts, after its
// request's link test: the statement meets the loss on a link that was up, as one under way
// does when the server's service is stopped.
class CStopAtNextStatement {
public:
    explicit CStopAtNextStatement(CServerDatabase& server) : m_Server(server), m_Saved(Log::CurrentTestHooks()) {
        Log::CLogTestHooks hooks = m_Saved;
        hooks.tick = &Tick;
        Log::SetTestHooks(hooks);
    }
    ~CStopAtNextStatement() {
        Armed() = nullptr;
        Log::SetTestHooks(m_Saved);
    }
    CStopAtNextStatement(const CStopAtNextStatement&) = delete;
    CStopAtNextStatement& operator=(const CStopAtNextStatement&) = delete;

    void Arm() {
        m_Thread = SystemHelper::CurrentThreadId();
        Armed() = this;
    }
    bool Stopped() const { return m_Stopped; }

private:
    static std::atomic<CStopAtNextStatement*>& Armed() {
        static std::atomic<CStopAtNextStatement*> armed{nullptr};
        return armed;
    }
    // Every statement's execution reads the tick as it starts.
    static std::uint32_t Tick() {
        CStopAtNextStatement* armed = Armed().load();
        if (armed && armed->m_Thread == SystemHelper::CurrentThreadId() && Armed().exchange(nullptr) == armed) {
            armed->m_Server.Stop();
            armed->m_Stopped = true;
        }
        return SystemHelper::GetTickCount();
    }

    CServerDatabase& m_Server;
    const Log::CLogTestHooks m_Saved;
    unsigned long m_Thread = 0;
    std::atomic<bool> m_Stopped{false};
};

// The clock the outages' first boxes take their time from: the first reading at 08:11:06 of
// today, each later one 45 s on, so that the bar's time tells which box it took.
class CBoxClock {
public:
    CBoxClock() {
        Helper::SetBoxClockForTests([this] { return System::TDateTime(At(++m_Readings)); });
    }
    ~CBoxClock() { Helper::SetBoxClockForTests(nullptr); }
    CBoxClock(const CBoxClock&) = delete;
    CBoxClock& operator=(const CBoxClock&) = delete;

    int Readings() const { return m_Readings; }
    // What the bar says of an outage whose first box took the n-th reading (1: the first).
    static std::string State(int n) {
        return std::string(Except::LinkLostLead) + " с " + Helper::FormatDateTime("hh:nn:ss", At(n)) + "…";
    }

private:
    static double At(int n) {
        return Helper::DatePart(Helper::Now()).Val + (8 * 3600 + 11 * 60 + 6 + 45.0 * (n - 1)) / 86400.0;
    }
    std::atomic<int> m_Readings{0};
};

// True once the condition holds; false after the given seconds.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A task of the car valid for an hour either side of now, in a shift from midnight.
inline void AddAwaitedTask(int carId) {
    ::Test::Exec("insert into Cars(IDs, Name) values (" + std::to_string(carId) + ", 'Газель')");
    TimeScheme::CTimeScheme(carId).SaveScheme({0.0});
    const System::TDateTime now = Helper::Now();
    Car::CCarTask task;
    task.SetCarId(carId);
    task.SetName("Склад");
    task.SetValidFrom(now.Val - 1.0 / 24);
    task.SetValidTo(now.Val + 1.0 / 24);
    task.SetLatitudes({2999, 3001, 3001, 2999});
    task.SetLongitudes({1999, 1999, 2001, 2001});
    Car::CCarTasksRef(carId, task.ValidFrom(), task.ValidTo()).InsertToDB(&task);
}

// The main window with the program's application object, so that an exception of an event
// reaches the window's handler as it does in TorvelStation.
class CStationWindowFixture : public MainTest::CMainFixture {
public:
    static void SetUpTestSuite() {
        MainTest::MakeStationApplication();
        MainTest::CMainFixture::SetUpTestSuite();
        PrepareAsStation();
    }

protected:
    // The main window, its events' exceptions answered by its own handler as in TorvelStation.
    TfrmMain& Window() {
        TfrmMain& w = Main();
        Station::CStationApplication::SetExceptionHandler(
            [&w](const std::string& type, const std::string& message) { w.GUIExceptionsHandler(type, message); });
        return w;
    }
    // A click on a row of the car list, as a hand gives it, and what it sets off.
    void ClickCar(int row) {
        TfrmMain& w = Main();
        QTreeWidgetItem* item = w.lvCars->topLevelItem(row);
        QTest::mouseClick(w.lvCars->viewport(), Qt::LeftButton, {}, w.lvCars->visualItemRect(item).center());
        Settle();
    }
    // One tick of the window's refresh timer, run to its end.
    void RefreshTick() {
        TfrmMain& w = Main();
        w.tmRefresh->start(0);
        ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
        Settle();
    }

    void TearDown() override {
        Station::CStationApplication::SetExceptionHandler(nullptr);
        MainTest::CMainFixture::TearDown();
        Database().SetUpPool();
    }
};

}  // namespace OutageTest
