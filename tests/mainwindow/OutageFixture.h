#pragma once
// What the outage tests of a seat share: waiting on a state while the window's events flow, a
// task the task-state worker waits for, and the main window with the program's application.
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "station/mainwindow/StationApplication.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/SqlHelpers.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace OutageTest {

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
        static int argc = 1;
        static char name[] = "torvel_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new Station::CStationApplication(argc, argv);
        MainTest::CMainFixture::SetUpTestSuite();
    }

protected:
    void TearDown() override {
        Station::CStationApplication::SetExceptionHandler(nullptr);
        MainTest::CMainFixture::TearDown();
        Database().SetUpPool();
    }
};

}  // namespace OutageTest
