// A pass of the task worker over a database: the cars with a task not done in their current
// shift, each with that task; a car without shift start times has no shift and is not examined.
#include "calccore/algorithms/CalcTasksAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const System::TDateTime kDay = Helper::EncodeDate(2025, 5, 15);

System::TDateTime At(int hour, int minute = 0) {
    return kDay + Helper::EncodeTime(hour, minute, 0, 0);
}

class TasksDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::Exec("delete from Tasks");
        ::Test::Exec("delete from TimeSchemes");
    }

    // A task whose zone is the square of two minutes of arc around (lat, lon).
    static int AddTask(int carId, const char* name, System::TDateTime from, System::TDateTime to, double lat,
                       double lon) {
        Car::CCarTask task;
        task.SetCarId(carId);
        task.SetName(name);
        task.SetValidFrom(from);
        task.SetValidTo(to);
        task.SetLatitudes({lat - 1, lat + 1, lat + 1, lat - 1});
        task.SetLongitudes({lon - 1, lon - 1, lon + 1, lon + 1});
        Car::CCarTasksRef(carId, from, to).InsertToDB(&task);
        return task.Id();
    }

    static void ShiftsFromMidnight(int carId) { TimeScheme::CTimeScheme(carId).SaveScheme({0.0}); }

    // Parked points every minute from `hour` for ten minutes at (lat, lon).
    static void AddVisit(int carId, int hour, double lat, double lon) {
        static int nextSeries = 900;
        const int series = ++nextSeries;
        if (::Test::Count("from Cars where IDs = " + std::to_string(carId)) == 0)
            ::Test::Exec("insert into Cars(IDs, Name) values (" + std::to_string(carId) + ", 'car')");
        ::Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" +
                   std::to_string(series) + ", 1, " + std::to_string(carId) +
                   ", '2025-05-15 00:00:00', '2025-05-16 00:00:00')");
        Device::CDataSession writer(series);
        writer.SetCarId(carId);
        for (int minute = 0; minute < 10; ++minute) {
            Device::CDeviceData p;
            p.SetTime(At(hour, minute));
            p.SetTimePeriod(60);
            p.SetLatitude(lat);
            p.SetLongitude(lon);
            p.SetLevel1(100);
            writer.InsertToDB(&p);
        }
    }
};

TEST_F(TasksDb, CarsWithATaskNotDoneInTheirShift) {
    // Car 21: the first task visited, the second not; car 22: the same task undone but no shift
    // start times; car 23: its only task visited; car 24: its task visited before it was valid.
    ShiftsFromMidnight(21);
    AddTask(21, "visited", At(6), At(18), 3000, 2000);
    const int awaited = AddTask(21, "awaited", At(7), At(20), 3100, 2000);
    AddVisit(21, 10, 3000, 2000);
    AddTask(22, "no shift", At(6), At(20), 3000, 2000);
    ShiftsFromMidnight(23);
    AddTask(23, "visited", At(6), At(20), 3000, 2000);
    AddVisit(23, 9, 3000.5, 2000.5);
    ShiftsFromMidnight(24);
    const int early = AddTask(24, "too early", At(11), At(20), 3000, 2000);
    AddVisit(24, 9, 3000, 2000);

    Alg::CCalcTasksAlg alg;
    Alg::CCalcTasksAlg::CEnvironment env;
    env.Now = [] { return At(12); };
    alg.SetEnvironment(env);
    const auto cars = alg.FindCarsWithIncompleteTasks(At(12));
    std::vector<int> ids;
    for (const auto& entry : cars) ids.push_back(entry.first);
    EXPECT_EQ(ids, (std::vector<int>{21, 24}));
    ASSERT_EQ(cars.count(21), 1u);
    EXPECT_EQ(cars.at(21).Id(), awaited);
    EXPECT_EQ(cars.at(21).State(), Alg::CCalcTasksAlg::Awaited);
    ASSERT_EQ(cars.count(24), 1u);
    EXPECT_EQ(cars.at(24).Id(), early);
}

}  // namespace
