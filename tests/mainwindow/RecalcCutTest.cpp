// The tank calibration and the recalculation of the stored points it asks for, in TorvelStation's
// main window in a process of its own, told to end (or killed) while the recalculation runs over
// two field days: afterwards the stored table and every stored level agree, and the journal
// holds a recalculation only when one was done. A new shift and the re-import it asks for are
// one change in the same way.
#include "tests/mainwindow/FieldDayTracker.h"
#include "tests/mainwindow/StationWindowsFixture.h"

#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CQuiet : public Alg::IImportObserver {
public:
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

struct CCutRow {
    const char* Name;
    int Signal;        // 0: not told to end; the run goes to its end
    const char* Hold;  // where the child waits for the signal (see RecalcCutChild.cpp)
};

class EndsWhole : public MainTest::CStationWindowsFixture, public ::testing::WithParamInterface<CCutRow> {
protected:
    // Points of the car whose stored levels of tank 1 differ from what the stored table gives.
    static int Disagreeing(int car, int tracker, int* total = nullptr) {
        Torvel::CTorvelsRef trackers(-1);
        trackers.SetTorvelIdFilter(tracker);
        Torvel::CTorvel stored = trackers.ById(tracker);
        Device::CDataSession all(0, 0, car, 0);
        int points = 0, wrong = 0;
        for (auto it = all.Begin(); it != all.End(); ++it, ++points) {
            Device::CDeviceData point = *it;
            Device::RecalcDeviceData(stored, point);
            if (std::fabs(point.Level1() - it->Level1()) > 0.0005) ++wrong;
        }
        EXPECT_GT(points, 16000) << "two days of 10-second points";
        if (total) *total = points;
        return wrong;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    }
};

TEST_P(EndsWhole, ARecalculationCutOffLeavesTableAndPointsAgreeing) {
    const CCutRow& row = GetParam();
    ::Test::CTempFolder dir("recalc-cut");
    const double today = Helper::DatePart(Helper::Now()).Val;
    const int device = 430181;
    {
        Alg::CInputDataAlg alg(false);
        CQuiet quiet;
        for (double day : {today - 3, today - 2})
            ASSERT_TRUE(alg.ReadFromFile(MainTest::FieldDayFiles(dir.Path().string(), device, day, 1).front(), &quiet,
                                         nullptr, nullptr, false));
    }
    const int tracker = std::stoi(::Test::Scalar(
        "select DeviceId from DeviceParams where ParamIdx = 1000 and ParamValue = '" + std::to_string(device) + "'"));
    const int car = std::stoi(::Test::Scalar("select CarId from Devices where IDs = " + std::to_string(tracker)));
    // A table of tank 1 (0.25 l a step of the sensor) in place of the import's, and the points
    // converted with it.
    ::Test::Exec("delete from FuelRatios where Tank = 0 and DeviceId = " + std::to_string(tracker));
    for (const char* pair : {"0, 0", "999, 3996"})
        ::Test::Exec(
            "insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for "
            "FuelRatiosIdGen, " +
            std::to_string(tracker) + ", 0, " + pair + ")");
    // The tracker writes UTC: the second day runs into the next one here.
    const double from = today - 3, to = today - 1.0 / 86400;
    {
        Torvel::CTorvelDoc doc;
        Alg::CRecalcDataAlg().Execute(tracker, from, to, nullptr, &doc);
    }
    ASSERT_EQ(Disagreeing(car, tracker), 0);
    ::Test::Exec("delete from ActionJournal");

    const std::string shifts = "from TimeSchemes where CarId = " + std::to_string(car);
    const long long shiftsBefore = ::Test::Count(shifts);
    const fs::path progress = dir.Path() / "progress";
    char period[2][32];
    std::snprintf(period[0], sizeof period[0], "%.10f", from);
    std::snprintf(period[1], sizeof period[1], "%.10f", to);
    // A copy beside its own trace log, as the program keeps one beside itself.
    const fs::path exe = ::Test::CopyProgram(RECALCCUT_CHILD, dir.Path());
    ::Test::CProgramRun run(exe, {Database().ConnectionString(), progress.string(), period[0], period[1], row.Hold},
                            dir.Path() / "home");
    ASSERT_TRUE(run.Started());
    // Signalled where the child holds; a run not cut goes to its end.
    std::string seen;
    ASSERT_TRUE(run.WaitUntil(
        [&] {
            seen = Read(progress);
            return seen == "held" || seen.rfind("done", 0) == 0;
        },
        300000))
        << "the child ended before its run: " << seen << ", " << ::Test::DescribeStatus(run.WaitForExit(0));
    if (row.Signal != 0) {
        ASSERT_EQ(seen, "held");
    } else {
        EXPECT_EQ(seen, "done 1");
    }
    // The operator's work done, the program is told to end.
    ASSERT_EQ(::kill(run.Pid(), row.Signal != 0 ? row.Signal : SIGTERM), 0);
    const int status = run.WaitForExit(120000);
    ASSERT_NE(status, -1) << "still running after the signal";
    if (row.Signal == SIGKILL)
        EXPECT_TRUE(WIFSIGNALED(status)) << ::Test::DescribeStatus(status);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ::Test::DescribeStatus(status);

    const std::string litres =
        ::Test::Scalar("select max(GasLevel) from FuelRatios where Tank = 0 and DeviceId = " + std::to_string(tracker));
    const bool changed = std::stod(litres) > 1000;
    int points = 0;
    const int wrong = Disagreeing(car, tracker, &points);
    const std::string recalculated = ::Test::Scalar("select count(*) from ActionJournal where ActionType = 400");
    const std::string calibrated = ::Test::Scalar("select count(*) from ActionJournal where ActionType = 303");
    const std::string log = ::Test::ReadAll(exe.string() + ".log");
    const bool notKept = log.find("до конца пересчёта данных: изменение не сохранено") != std::string::npos;
    std::printf("[ cut ] %s: %s; table %s l; %d of %d points disagree; journal 400: %s, 303: %s; logged not kept: %d\n",
                row.Name, ::Test::DescribeStatus(status).c_str(), litres.c_str(), wrong, points, recalculated.c_str(),
                calibrated.c_str(), notKept);
    EXPECT_EQ(changed, row.Signal == 0) << "the table is " << litres;
    EXPECT_EQ(wrong, 0) << "the table is " << litres;
    const std::string journal = changed ? "1" : "0";
    EXPECT_EQ(recalculated, journal);
    EXPECT_EQ(calibrated, journal);
    EXPECT_EQ(notKept, row.Signal != 0 && row.Signal != SIGKILL) << log;
    EXPECT_EQ(::Test::Count(shifts), shiftsBefore) << "a shift kept without its re-import";
    EXPECT_EQ(::Test::Scalar("select count(*) from ActionJournal where ActionType = 202"), "0");
}

INSTANTIATE_TEST_SUITE_P(Cuts, EndsWhole,
                         ::testing::Values(CCutRow{"SIGTERM_BeforeTheRun", SIGTERM, "dialog"},
                                           CCutRow{"SIGTERM_Early", SIGTERM, "point:1000"},
                                           CCutRow{"SIGHUP_Halfway", SIGHUP, "point:8600"},
                                           CCutRow{"SIGINT_AtTheLastPoints", SIGINT, "point:17200"},
                                           CCutRow{"SIGKILL_Halfway", SIGKILL, "point:8600"},
                                           CCutRow{"SIGHUP_ShiftBeforeItsReimport", SIGHUP, "scheme"},
                                           CCutRow{"NotCut", 0, "none"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
