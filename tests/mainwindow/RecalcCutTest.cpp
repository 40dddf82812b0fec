// The tank calibration and the recalculation of the stored points it asks for, in TorvelStation's
// main window in a process of its own, opened by the main window's command or by the car dialog,
// told to end (or killed) while the recalculation runs over field days, early or late: the run
// stops at the point where the end began, the program ends by itself well inside its bound
// (the rollback of a hundred thousand written rows does not undo them one by one) and says the
// change was not kept; afterwards the stored table and every stored level agree, the engine's
// check finds the database whole, and the journal holds a recalculation only when one was done.
// A new shift and the re-import it asks for are one change in the same way.
#include "tests/mainwindow/CalibratedFieldCar.h"
#include "tests/mainwindow/StationWindowsFixture.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/OwnLockFolder.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QuitSignalsOff.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Its children are signalled and killed.
const bool kOwnLockFolder = ::Test::UseOwnLockFolder("torvel-recalc-cut-lock");

namespace fs = std::filesystem;

struct CCutRow {
    const char* Name;
    int Signal;        // 0: not told to end; the run goes to its end
    const char* Hold;  // where the child waits for the signal (see RecalcCutChild.cpp)
    int Days = 2;      // field days recalculated
    // What the log says the end cut short: the recalculation, or the car dialog left open over it.
    const char* NotKept = "пересчёта данных";
};

class EndsWhole : public MainTest::CStationWindowsFixture, public ::testing::WithParamInterface<CCutRow> {
protected:
    // The log has "программа закрывается до конца <what>…: изменение не сохранено" on one line.
    static bool SaysNotKept(const std::string& log, const std::string& what) {
        const std::string head = "программа закрывается до конца " + what, tail = ": изменение не сохранено";
        for (auto at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            const auto end = log.find('\n', at);
            const auto said = log.find(tail, at);
            if (said != std::string::npos && said < end) return true;
        }
        return false;
    }
    // What the child's log says its connection's rollbacks undid row by row; -1 when not said.
    static long BackedOut(const std::string& log) {
        const std::string said = " record versions backed out";
        const auto at = log.find(said);
        if (at == std::string::npos) return -1;
        const auto from = log.rfind(' ', at - 1);
        return std::stol(log.substr(from + 1, at - from - 1));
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
    const MainTest::CCalibratedCar field = MainTest::ImportCalibratedCar(dir.Path().string(), 430181, row.Days);
    ASSERT_NE(field.Tracker, -1);
    const int car = field.Car, tracker = field.Tracker;
    const double from = field.From, to = field.To;
    int points = 0;
    ASSERT_EQ(MainTest::Disagreeing(car, tracker, &points), 0);
    ASSERT_GT(points, row.Days * 8000) << "field days of 10-second points";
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
            return row.Signal != 0 ? seen == "held" : seen.rfind("done", 0) == 0;
        },
        300000))
        << "the child ended before its run: " << seen << ", " << ::Test::DescribeStatus(run.WaitForExit(0))
        << "\n" << ::Test::ReadAll(exe.string() + ".log") << ::Test::TrapsIn(dir.Path());
    if (row.Signal != 0) {
        ASSERT_EQ(seen, "held");
        // The program's main thread works on the database: it keeps the quit signals off.
        EXPECT_TRUE(::Test::KeepsQuitSignalsOff(run.Pid())) << "TorvelStation's main thread lets the quit signals in";
    } else {
        EXPECT_EQ(seen, "done 1");
    }
    // The operator's work done, the program is told to end.
    const auto told = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.Pid(), row.Signal != 0 ? row.Signal : SIGTERM), 0);
    const int status = run.WaitForExit(120000);
    const long endedMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told).count());
    ASSERT_NE(status, -1) << "still running after the signal";
    // The end's own work (the rollback, the detach) fits well inside the program's bound, on a
    // starved machine too: the bound ending the process would cut the engine's page writes.
    if (row.Signal == SIGKILL)
        EXPECT_TRUE(WIFSIGNALED(status)) << ::Test::DescribeStatus(status);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ::Test::DescribeStatus(status);

    const std::string litres =
        ::Test::Scalar("select max(GasLevel) from FuelRatios where Tank = 0 and DeviceId = " + std::to_string(tracker));
    const bool changed = std::stod(litres) > 1000;
    const int wrong = MainTest::Disagreeing(car, tracker, &points);
    const std::string recalculated = ::Test::Scalar("select count(*) from ActionJournal where ActionType = 400");
    // The table stored by the main window's command (303) or with the tracker's changes (302).
    const std::string calibrated = ::Test::Scalar("select count(*) from ActionJournal where ActionType in (302, 303)");
    const std::string log = ::Test::ReadAll(exe.string() + ".log");
    const bool notKept = SaysNotKept(log, row.NotKept);
    const long backedOut = BackedOut(log);
    std::printf("[ cut ] %s: %s after %ld ms; table %s l; %d of %d points disagree; journal 400: %s, 303: %s; logged not kept: %d; "
                "rows undone one by one: %ld\n",
                row.Name, ::Test::DescribeStatus(status).c_str(), endedMs, litres.c_str(), wrong, points, recalculated.c_str(),
                calibrated.c_str(), notKept, backedOut);
    EXPECT_EQ(changed, row.Signal == 0) << "the table is " << litres;
    EXPECT_EQ(wrong, 0) << "the table is " << litres;
    const std::string journal = changed ? "1" : "0";
    EXPECT_EQ(recalculated, journal);
    EXPECT_EQ(calibrated, journal);
    // The change not kept is said whichever dialog opened the recalculation.
    EXPECT_EQ(notKept, row.Signal != 0 && row.Signal != SIGKILL) << log;
    // The change given up at the end is dropped whole by the engine, wherever the run was: none of
    // the rows written is undone one by one (that takes as long as their writing did).
    if (row.Signal != 0 && row.Signal != SIGKILL) {
        EXPECT_EQ(backedOut, 0) << log;
    }
    EXPECT_EQ(log.find("Программа не завершилась за"), std::string::npos) << log;
    EXPECT_EQ(log.find("the run went on"), std::string::npos) << "the end was not heard at its point\n" << log;
    EXPECT_EQ(::Test::Count(shifts), shiftsBefore) << "a shift kept without its re-import";
    EXPECT_EQ(::Test::Scalar("select count(*) from ActionJournal where ActionType = 202"), "0");
    const std::string check = ::Test::ValidateDatabase(Database().ConnectionString());
    std::printf("[ cut ] %s: gfix -v -full: %s\n", row.Name, check.empty() ? "nothing found" : check.c_str());
    if (row.Signal != SIGKILL) {
        EXPECT_EQ(check, "");
    } else {
        // A kill leaves what the engine guarantees: the committed data whole (checked above) and a
        // database that opens, whose page lists may miss pages the killed process had begun to
        // use. The administrator's repair (README) takes those back, and the check is clean then.
        const std::string mend = ::Test::MendDatabase(Database().ConnectionString());
        const std::string again = ::Test::ValidateDatabase(Database().ConnectionString());
        std::printf("[ cut ] %s: gfix -mend -full: %s; gfix -v -full again: %s\n", row.Name,
                    mend.empty() ? "nothing said" : mend.c_str(), again.empty() ? "nothing found" : again.c_str());
        EXPECT_EQ(again, "") << "after gfix -mend; before it:\n" << check;
        EXPECT_EQ(MainTest::Disagreeing(car, tracker), 0) << "after gfix -mend";
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, EndsWhole,
                         ::testing::Values(CCutRow{"SIGTERM_BeforeTheRun", SIGTERM, "dialog"},
                                           CCutRow{"SIGTERM_Early", SIGTERM, "point:1000"},
                                           CCutRow{"SIGHUP_Halfway", SIGHUP, "point:8600"},
                                           CCutRow{"SIGINT_AtTheLastPoints", SIGINT, "point:17200"},
                                           CCutRow{"SIGKILL_Halfway", SIGKILL, "point:8600"},
                                           CCutRow{"SIGHUP_ShiftBeforeItsReimport", SIGHUP, "scheme"},
                                           CCutRow{"SIGTERM_LateInTwoWeeks", SIGTERM, "point:100000", 14},
                                           CCutRow{"SIGHUP_LateInTwoWeeks", SIGHUP, "point:90000", 14},
                                           CCutRow{"SIGHUP_CarDialogHalfway", SIGHUP, "car:point:8600"},
                                           CCutRow{"SIGINT_CarDialogLateInTwoWeeks", SIGINT, "car:point:110000", 14},
                                           // Between 40 and 70 % of 120,960 points.
                                           CCutRow{"SIGTERM_At40PercentOfTwoWeeks", SIGTERM, "point:48400", 14},
                                           CCutRow{"SIGHUP_At55PercentOfTwoWeeks", SIGHUP, "point:66500", 14},
                                           CCutRow{"SIGINT_CarDialogAt70PercentOfTwoWeeks", SIGINT, "car:point:84600", 14},
                                           CCutRow{"SIGKILL_At55PercentOfTwoWeeks", SIGKILL, "point:66500", 14},
                                           // The run over, the car dialog still open over what it wrote.
                                           CCutRow{"SIGTERM_CarDialogOverAFinishedRun", SIGTERM, "car:after", 2,
                                                   "правки машины"},
                                           CCutRow{"NotCut", 0, "none"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
