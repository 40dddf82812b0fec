// The fleet summary and the stop list against the algorithms they run, on a database of
// synthetic drives (10-second points with parkings, fill-ups and drains; sites at parkings):
//   (a) the algorithms alone, car by car as the reports call them (load, filter, then
//       Alg::CCalcStatsAlg::Calc, or Alg::CCalcStopoversAlg::Execute for the stops);
//   (b) the reports through both passes to PDF: the fleet summary, and the stop list of all
//       cars with every site checked and four sort keys.
// Prints the times, their ratios, the engine time per page and the peak memory of each.
//   bench_reports [cars] [days]        (defaults 6 cars, 2 days: a run of a few minutes at most)
#include "Synthetic.h"
#include "bench/common/PeakSampler.h"
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "station/document/TorvelDoc.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Build fills a fresh database with one synthetic drive per car, and main then measures three
// blocks over the same cars and period: the bare algorithms, the fleet summary and the stop list.
// Each block has its own memory sampler and clock, and the report times are divided by the
// matching algorithm times. Settings folder, database and active user are set up before Build,
// since everything after it works through shared instances. Loading the series is part of the
// measured time of the algorithms.
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Each statement runs in a write transaction of its own and is committed at once, independently of
// a transaction the caller may have open.
void Exec(const std::string& statement) {
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    auto tr = c->WriteTransaction();
    TIBSQL sql(tr->IBTransaction());
    sql.SetSQL(statement);
    sql.ExecQuery();
    tr->Commit();
}

// The car ids with the one period that all measured blocks use, in days.
struct CFleet {
    std::vector<int> Cars;
    double From = 0, To = 0;
};

CFleet Build(int cars, int days) {
    CFleet fleet;
    // One point every 10 seconds makes 86400 / 10 = 8640 a day, so two days give 17280. The cast
    // comes first so that the product is computed in size_t.
    const size_t points = static_cast<size_t>(days) * 8640;
    fleet.From = AlgTest::BaseDay;
    // One millisecond before the midnight that ends the last day, since a day has 86400000 of
    // them. This keeps the period from touching the next day.
    fleet.To = AlgTest::BaseDay + days - 1 / 86400000.0;
    int sites = 0;
    for (int c = 1; c <= cars; ++c) {
        // Car, device and session share the number c, so the writer below can use c for both its
        // session and its car.
        Exec("insert into Cars(IDs, Name, Number) values (" + std::to_string(c) + ", 'Машина " + std::to_string(c) +
             "', '')");
        Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (" + std::to_string(c) + ", " + std::to_string(c) +
             ", 'Торвел', 1)");
        Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" + std::to_string(c) + ", " +
             std::to_string(c) + ", " + std::to_string(c) + ", '2025-12-09 00:00:00', '2025-12-31 00:00:00')");
        AlgTest::SyntheticOptions options;
        options.Points = points;
        // A seed per car (1001 for the first) makes the drives differ from each other, yet stay
        // the same from run to run.
        options.Seed = 1000 + static_cast<unsigned>(c);
        auto drive = AlgTest::SyntheticDrive(options);
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        // All points of one car go into one transaction, while the statements sent through Exec
        // commit separately.
        auto tr = connection->WriteTransaction();
        Device::CDataSession writer(c);
        writer.SetCarId(c);
        writer.SetTransaction(tr.get());
        // Holds whether the previous point stood still, so a row of standing points has one
        // beginning. Starting with false lets a drive that begins at rest count too.
        bool parked = false;
        for (Device::CDeviceData& p : drive) {
            // Sites at the first point of some parkings, 300 over the fleet.
            const bool stands = p.Path() == 0;
            if (stands && !parked && sites < 300 && (sites % cars) + 1 == c) {
                ++sites;
                Exec("insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values (" +
                     std::to_string(sites) + ", 'Площадка " + std::to_string(sites) + "', 0, " +
                     std::to_string(p.Latitude()) + ", " + std::to_string(p.Longitude()) + ", 150, 0)");
            }
            parked = stands;
            // The writer gets a copy, so the points of the drive stay as generated.
            Device::CDeviceData copy = p;
            writer.InsertToDB(&copy);
        }
        // Detached before the commit, so the writer does not hold on to a finished transaction.
        writer.SetTransaction(nullptr);
        tr->Commit();
        fleet.Cars.push_back(c);
    }
    return fleet;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this has to come first. A
    // value already in the environment is kept, which allows a run on a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int cars = argc > 1 ? std::atoi(argv[1]) : 6;
    const int days = argc > 2 ? std::atoi(argv[2]) : 2;
    Test::CTempFolder settings;
    // Set before anything below asks for configuration. The folder object is declared at the top
    // of main and so outlives the measured blocks.
    Registry::TRegIniFile::SetTestFolder(settings.Path().string());
    Test::CTestDatabase database;
    Secure::CUser user(1, "bench");
    user.SetAccessWord(32 | 128);
    Secure::CAccessWarden::Instance().SetActiveUser(user);

    const auto b0 = Clock::now();
    const CFleet fleet = Build(cars, days);
    std::printf("database: %d cars x %d days of 10-second points, built in %.1f s\n", cars, days,
                Seconds(b0, Clock::now()));

    // (a) the algorithms alone.
    double statsSec = 0, stopsSec = 0, peakA = 0;
    {
        // Covers both loops, so peakA is the higher of the two algorithms' peaks, not one for
        // each.
        Bench::CPeakSampler peak;
        auto t0 = Clock::now();
        for (int car : fleet.Cars) {
            // The series are built anew for each car and released at the end of each pass, so just
            // one car is held at a time. raw stands before filtered because filtered refers to it
            // and must be destroyed first.
            Device::CDataSession raw(fleet.From, fleet.To, car, 0);
            Device::CFilteredDataSession filtered(&raw);
            Alg::CCalcStatsAlg alg;
            alg.Calc(&raw, &filtered);
        }
        auto t1 = Clock::now();
        for (int car : fleet.Cars) {
            Device::CDataSession raw(fleet.From, fleet.To, car, 0);
            Device::CFilteredDataSession filtered(&raw);
            Alg::CStopoverParams params;
            // The car's configuration is merged first and the duration set afterwards, so 5 / 1440
            // of a day, five minutes, holds for every car whatever is configured.
            params.MergeParams(Config::CConfigMgr::Instance().CarParams(car, Alg::CStopoverParams::BaseConfig));
            params.m_MinDuration = 5 / 1440.0;
            Alg::CCalcStopoversAlg alg;
            alg.Execute(&filtered, 0, 0, &params);
        }
        auto t2 = Clock::now();
        statsSec = Seconds(t0, t1);
        stopsSec = Seconds(t1, t2);
        peakA = peak.Stop();
    }

    Test::CTempFolder out;
    // (b) the fleet summary.
    double fleetSec = 0, peakFleet = 0;
    size_t fleetPages = 0;
    {
        Bench::CPeakSampler peak;
        auto t0 = Clock::now();
        // Building the form counts towards the report's time. The period has to be set before the
        // report is prepared.
        TfrmAllCarsStatsReport form(nullptr);
        form.SetPeriod(fleet.From, fleet.To);
        form.frReport.PrepareReport();
        form.frReport.Export(out.File("fleet.pdf"), TfrExportFormat::Pdf);
        fleetSec = Seconds(t0, Clock::now());
        // Counted after the clock is read, so it adds nothing to the time.
        fleetPages = form.frReport.PreparedPages().size();
        peakFleet = peak.Stop();
    }
    // (b) the stop list.
    double stopListSec = 0, peakStops = 0;
    size_t stopPages = 0, stopRows = 0;
    {
        // The document is a shared instance; its period is set before the dialog is built and
        // outside the measured time.
        Torvel::CTorvelDoc::Instance().SetPeriod(fleet.From, fleet.To);
        Bench::CPeakSampler peak;
        auto t0 = Clock::now();
        TfrmStopoversOptionsDlg dialog(nullptr);
        dialog.rbAllCars->setChecked(true);
        dialog.btnSelAllSites->click();
        // The same five minutes as in the bare stop search, so both apply the same limit.
        dialog.dtMinInterval->setTime(QTime(0, 5));
        dialog.m_SortCols = {3, 0, 2, 1};
        dialog.m_SortDest = {true, true, false, true};
        // Runs the dialog's report action directly, without showing the dialog. It comes after all
        // options are set and before the report information is taken from the dialog.
        dialog.btnDoReportClick();
        TfrmStopoversReport report(nullptr);
        report.SetReportInfo(dialog.MakeReportInfo());
        report.frReport.PrepareReport();
        report.frReport.Export(out.File("stops.pdf"), TfrExportFormat::Pdf);
        stopListSec = Seconds(t0, Clock::now());
        stopPages = report.frReport.PreparedPages().size();
        // Read from the dialog, which is declared before the report and therefore still alive.
        stopRows = dialog.m_Rows.size();
        peakStops = peak.Stop();
    }

    const double mb = 1024.0 * 1024.0;
    std::printf("(a) statistics alone: %.3f s; stops alone: %.3f s; peak +%.1f MB\n", statsSec, stopsSec, peakA / mb);
    // Seconds times 1000 over the pages: 3 s for 60 pages prints 50.0 ms. A report without pages
    // prints 0.0 instead of dividing by zero.
    std::printf("(b) fleet summary: %.3f s, %zu pages (%.1f ms a page), peak +%.1f MB\n", fleetSec, fleetPages,
                fleetPages ? fleetSec * 1000 / fleetPages : 0.0, peakFleet / mb);
    std::printf("(b) stop list: %.3f s, %zu rows, %zu pages (%.1f ms a page), peak +%.1f MB\n", stopListSec, stopRows,
                stopPages, stopPages ? stopListSec * 1000 / stopPages : 0.0, peakStops / mb);
    // 1.000 would mean the report costs no more than its algorithm alone; 6 s against 4 s prints
    // 1.500. A base of zero prints 0.000.
    std::printf("ratio fleet_summary_vs_algorithms %.3f\n", statsSec > 0 ? fleetSec / statsSec : 0.0);
    std::printf("ratio stop_list_vs_algorithms %.3f\n", stopsSec > 0 ? stopListSec / stopsSec : 0.0);
    // The higher of the two report peaks is compared, so one ratio bounds both.
    std::printf("ratio peak_memory_vs_algorithms %.3f\n",
                peakA > 0 ? std::max(peakFleet, peakStops) / peakA : 0.0);
    return 0;
}
