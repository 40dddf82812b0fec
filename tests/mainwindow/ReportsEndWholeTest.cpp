// Every report module, run from TorvelStation's reports menu in a program of its own (the real
// main window, the real modules installed into the seat's database), told to end while it works:
// at the stage where it works longest, by the window manager's close answered "Да" or "Нет" and
// by SIGTERM and SIGHUP, and at each other stage (its dialog, the final pass, the report shown,
// its saving as a PDF file or a workbook) in one module each. "Да" and a quit signal stop the
// work at its next step and the program ends by itself with status 0, no trap file, the log
// saying why it closes, no page half shown and no file half written; "Нет" lets the report
// finish and show. The rows share one database of field days.
#include "tests/mainwindow/InstalledReports.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/OwnLockFolder.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Its children are signalled, and may crash.
const bool kOwnLockFolder = ::Test::UseOwnLockFolder("torvel-reports-end-lock");

namespace fs = std::filesystem;

constexpr double kFirstDay = 46082.0;  // 01.03.2026
constexpr int kDays = 7;
constexpr int kCars = 5;

enum class EWay { Yes, No, Term, Hup };

struct CEndRow {
    int Module;
    const char* Stage;  // as the child holds it (ReportStages.h)
    EWay Way;
};

std::string StageName(const std::string& stage) {
    if (stage == "computing") return "Computing";
    if (stage == "first") return "FirstPass";
    if (stage == "second") return "SecondPass";
    if (stage == "dialog") return "Dialog";
    if (stage == "preview") return "Preview";
    if (stage == "pdf") return "PdfExport";
    return "WorkbookExport";
}

std::string RowName(const CEndRow& row) {
    const char* way = row.Way == EWay::Yes ? "Yes" : row.Way == EWay::No ? "No" : row.Way == EWay::Term ? "SIGTERM" : "SIGHUP";
    return "M" + std::to_string(row.Module) + "_" + StageName(row.Stage) + "_" + way;
}

// What the child writes once at the stage.
std::string StageNote(const std::string& stage) {
    if (stage == "first") return "first pass";
    if (stage == "second") return "second pass";
    if (stage == "pdf" || stage == "xlsx") return "export";
    return stage;
}

std::string FirstLine(const fs::path& file) {
    std::string text = ::Test::ReadAll(file);
    if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
    return text;
}

std::vector<std::string> LastLines(const std::string& log, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

class ReportsEndWhole : public ::Test::CStationFixture, public ::testing::WithParamInterface<CEndRow> {
public:
    // Five trucks, the first a tanker, over field days: one database for every row.
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        for (const char* table : {"Cars", "ActionJournal", "UserParams", "Reports", "Sites"})
            ::Test::Exec(std::string("delete from ") + table);
        AddFieldSites();
        for (int i = 1; i <= kCars; ++i) {
            int tracker = -1;
            const int car = AddFieldCar(i == 1 ? "Бензовоз АЦ-10" : "КамАЗ 65115", "К" + std::to_string(100 + i) + "ОР",
                                        kFirstDay, &tracker);
            for (int d = 1; d < kDays; ++d) {
                const int series = AddSeries(car, tracker, FieldDay(kFirstDay + d));
                AddFieldEvents(car, series, kFirstDay + d, car * 1000 + d * 100);
            }
            if (i == 1)
                ::Test::Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
                             "DeviceParamsIdGen, " + std::to_string(tracker) + ", 1002, '1')");
        }
        // The operators' week in the journal: a change of a car's settings every half minute of the
        // working day.
        ::Test::Exec("insert into ActionJournal(IDs, UserId, ActionTime, ActionType, Descript) "
                     "with recursive n as (select 0 i from rdb$database union all select i + 1 from n where i < 99) "
                     "select gen_id(ActionJournalIdGen, 1), 0, dateadd(mod(a.i * 100 + b.i, 1000) * 30 second to "
                     "dateadd((a.i * 100 + b.i) / 1000 day to timestamp '2026-03-01 08:00:00')), 300 + mod(b.i, 5), "
                     "'Изменены параметры машины К10' || (1 + mod(b.i, 5)) || 'ОР' from n a cross join n b "
                     "where a.i < 70");
        g_Seat = std::make_unique<::Test::CTempFolder>("reports-end-seat");
        MainTest::InstallReports(*g_Seat);
    }
    static void TearDownTestSuite() {
        g_Seat.reset();
        ::Test::CStationFixture::TearDownTestSuite();
    }

protected:
    // The field days' depot (where each day starts and ends) and their client (the delivery
    // stop), so that the trip count finds trips between them.
    static void AddFieldSites() {
        using namespace ::Test::FieldDayPlan;
        double lat = 0, lon = 0;
        for (const CPoint& p : FieldDay(kFirstDay + 1))
            if ((p.Time - (kFirstDay + 1)) * 24 >= (kDeliveryFrom + kDeliveryTo) / 2) {
                lat = p.Lat;
                lon = p.Lon;
                break;
            }
        char sql[400];
        std::snprintf(sql, sizeof sql,
                      "insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values "
                      "(61, 'База', 0, %.6f, %.6f, 600, 0)", kGarageLat, kGarageLon);
        ::Test::Exec(sql);
        std::snprintf(sql, sizeof sql,
                      "insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values "
                      "(62, 'Клиент', 0, %.6f, %.6f, 1500, 0)", lat, lon);
        ::Test::Exec(sql);
    }

    static inline std::unique_ptr<::Test::CTempFolder> g_Seat;
};

TEST_P(ReportsEndWhole, TheProgramToldToEndWhileAReportWorks) {
    const CEndRow& row = GetParam();
    const bool signal = row.Way == EWay::Term || row.Way == EWay::Hup;
    const int signo = row.Way == EWay::Hup ? SIGHUP : SIGTERM;
    const std::string stage = row.Stage;
    const bool exporting = stage == "pdf" || stage == "xlsx";

    ::Test::CTempFolder dir("reports-end");
    fs::copy_file(g_Seat->File("Torvel.ini"), dir.Path() / "Torvel.ini");
    const fs::path progress = dir.Path() / "progress", out = dir.Path() / "out";
    fs::create_directories(out);
    char from[32], to[32];
    std::snprintf(from, sizeof from, "%.10f", kFirstDay);
    std::snprintf(to, sizeof to, "%.10f", kFirstDay + kDays - 1);
    const std::string way = row.Way == EWay::Yes ? "yes" : row.Way == EWay::No ? "no" : "close";
    const fs::path exe = ::Test::CopyProgram(RECALCCUT_CHILD, dir.Path());
    std::string hold = "report:" + std::to_string(row.Module) + ":" + stage + ":" + way;
    // The pictures of a few rows: the stop list's dialog computing and its close's question, the
    // graphs' final pass, a report saved.
    const std::string name = RowName(row);
    for (const char* shot : {"M510_Computing_Yes", "M504_SecondPass_No", "M506_WorkbookExport_SIGHUP"})
        if (name == shot) hold += ":TfrmMain_ReportsEndWhole_" + name;
    ::Test::CProgramRun run(exe, {Database().ConnectionString(), progress.string(), from, to, hold},
                            dir.Path() / "home");
    ASSERT_TRUE(run.Started());
    const auto log = [&] { return ::Test::ReadAll(exe.string() + ".log"); };
    const auto told = std::chrono::steady_clock::now();

    // At the stage: held there until the signal, or the close asked there.
    std::string seen;
    const bool reached = run.WaitUntil(
        [&] {
            seen = FirstLine(progress);
            if (seen.rfind("no ", 0) == 0) return true;
            // Past the stage without a hold there: the row fails at once.
            if (!exporting && stage != "preview" && (seen.rfind("shown:", 0) == 0 || seen.rfind("closed:", 0) == 0))
                return true;
            if (!signal) return seen.rfind("asked:", 0) == 0 || seen.rfind("shown:", 0) == 0 ||
                                seen.rfind("closed:", 0) == 0 || seen.find("close refused") != std::string::npos;
            return seen == StageNote(stage) && (stage != "pdf" || ::Test::WritingIn(run.Pid(), out) > 0);
        },
        300000);
    ASSERT_TRUE(reached) << "not at the stage: " << seen << ", " << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n"
                         << log() << ::Test::TrapsIn(dir.Path());
    ASSERT_EQ(seen.rfind("no ", 0), std::string::npos) << seen;
    // Only "Нет" lets the report be shown.
    if (row.Way == EWay::Yes && stage != "preview") {
        ASSERT_EQ(seen.rfind("shown:", 0), std::string::npos) << "not held";
    }
    if (signal) {
        ASSERT_EQ(seen, StageNote(stage)) << "not held there";
        ASSERT_EQ(::kill(run.Pid(), signo), 0);
    }
    // "Нет": the report is built to its end and shown; then the program is told to end.
    if (row.Way == EWay::No) {
        ASSERT_TRUE(run.WaitUntil([&] { return (seen = FirstLine(progress)).rfind("shown:", 0) == 0; }, 300000))
            << "not shown after \"Нет\": " << seen << "\n" << log();
        ASSERT_EQ(::kill(run.Pid(), SIGTERM), 0);
    }
    const int status = run.WaitForExit(180000);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told).count());
    ASSERT_NE(status, -1) << "still running: " << FirstLine(progress) << "\n" << ::Test::DescribeThreads(run.Pid());
    const std::string text = log(), traps = ::Test::TrapsIn(dir.Path()), last = FirstLine(progress);
    std::string tail;
    for (const std::string& line : LastLines(text, 2)) tail += "\n    " + line;
    std::printf("[ end ] %s: %s after %ld ms; %s%s\n", RowName(row).c_str(), ::Test::DescribeStatus(status).c_str(), ms,
                last.c_str(), tail.c_str());

    const bool bound = WIFEXITED(status) && WEXITSTATUS(status) == SystemHelper::kForcedEndStatus;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ::Test::DescribeStatus(status) << (bound ? ": the end's bound ended it" : "") << "\n" << text << traps;
    EXPECT_EQ(traps, "");
    EXPECT_EQ(text.find("Программа не завершилась"), std::string::npos) << text;
    // The close's question is asked once for the window manager's close and never for a signal
    // (the operator logs each box it answers).
    size_t asked = 0;
    for (size_t at = 0; (at = text.find("operator answered: Вы уверены, что хотите закрыть", at)) != std::string::npos; ++at)
        ++asked;
    EXPECT_EQ(asked, signal ? 0u : 1u) << text;
    if (signal || row.Way == EWay::No) {
        const std::string said = "сигнал " + std::to_string(signo) + ": программа закрывается";
        EXPECT_NE(text.find(said), std::string::npos) << text;
    }
    // A report is either whole or not shown (a module that computes in its dialog shows no window
    // of the report then); a file either whole or not written; no window closed under the work.
    EXPECT_EQ(last.find("under the build"), std::string::npos) << last;
    const bool shown = last.rfind("shown:", 0) == 0 || last.rfind("closed: pages", 0) == 0;
    if (row.Way == EWay::No || stage == "preview" || exporting)
        EXPECT_EQ(last.rfind("closed: pages", 0), 0u) << last;
    else
        EXPECT_FALSE(shown) << last;
    if (stage == "pdf") {
        EXPECT_TRUE(fs::is_empty(out)) << "a PDF file left";
    }
    if (stage == "xlsx")
        for (const auto& file : fs::directory_iterator(out)) {
            EXPECT_EQ(file.path().filename().string(), "report.xlsx");
            EXPECT_FALSE(::Test::ZipEntries(file.path()).empty()) << "a workbook in part";
        }
}

// Each module where it works longest, by each way; each other stage in one module.
std::vector<CEndRow> Rows() {
    const struct {
        int Module;
        const char* Stage;
    } longest[] = {{501, "first"}, {502, "first"}, {503, "computing"},     {504, "second"}, {505, "first"},
                   {506, "first"}, {507, "first"}, {510, "computing"}, {511, "first"}};
    std::vector<CEndRow> rows;
    for (const auto& m : longest)
        for (EWay way : {EWay::Yes, EWay::No, EWay::Term, EWay::Hup}) rows.push_back({m.Module, m.Stage, way});
    rows.push_back({510, "dialog", EWay::Term});
    rows.push_back({502, "preview", EWay::Yes});
    rows.push_back({504, "pdf", EWay::Term});
    rows.push_back({506, "xlsx", EWay::Hup});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Modules, ReportsEndWhole, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
