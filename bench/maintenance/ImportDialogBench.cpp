// What the import dialog costs over Alg::CInputDataAlg alone: the same number of TVK06 files
// (two sets of other trackers, so neither run finds the other's data) imported
//   alg     by one CInputDataAlg: ReadFromFile(..., true) per file, then FlushPackets
//   dialog  by TfrmImportDataDlg::ExecuteFiles (offscreen; its 500 ms closing delay set to 0),
//           gauge, message pump and one journal entry per file included
// into one embedded database (forced writes off), in rounds (7 unless told) that alternate which
// of the two runs first, each round with trackers of its own. Ends with
//   ratio import_dialog_overhead <median over the rounds of dialog time / alg time>
//         (_cpu: of CPU time; _best: of the best runs)
//
// Untimed imports of two more sets come first, so that no timed run meets a database the
// other path's runs did not.
//
//   bench_import_dialog [files] [records per file] [rounds]
//
// With `cancel` first, how soon "Прервать загрузку" takes effect instead: a fleet's week (four
// trackers, a file per tracker and field day of 10-second points, so each tracker's days form one
// batch) imported by the dialog, and the button clicked the way a person does it, from outside
// the import (an event posted by another thread), at a random moment of the run; the latency is
// from the click to the dialog's return, counted over `cancels` runs (24 unless told). Ends with
//   ratio cancel_latency_p99_s <the 99th percentile of the latencies, seconds>
//
//   bench_import_dialog cancel [cancels] [trackers] [days]
#include "bench/common/Rounds.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/ConfigMgr.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/FieldDay.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

// `files` files of `records` records every 10 s, a file per tracker and day.
std::list<std::string> WriteFiles(const Test::CTempFolder& dir, int firstDevice, int files, int records) {
    std::list<std::string> paths;
    for (int f = 0; f < files; ++f) {
        std::vector<Fixture::TvkRecord> list;
        for (int r = 0; r < records; ++r) {
            Fixture::TvkRecord rec;
            const int second = r * 10;
            rec.Time = {2024, 1 + f / 28, 1 + f % 28, 6 + second / 3600, second / 60 % 60, second % 60};
            rec.HasPos = true;
            rec.Lat = {55, 45, r % 9000};
            rec.Lon = {37, 37, 0};
            rec.A1 = 100 + r % 50;
            rec.Status = 1;
            list.push_back(rec);
        }
        char name[40];
        std::snprintf(name, sizeof name, "f%06d_%04d.tvk", firstDevice, f);  // the dialog's order is the file order
        const std::string path = dir / name;
        Fixture::WriteFile(path, Fixture::Tvk06File(firstDevice + f % 4, list));
        paths.push_back(path);
    }
    return paths;
}

Fixture::Pos ToPos(double minutes) {
    const int whole = static_cast<int>(std::floor(minutes));
    return {whole / 60, whole % 60, static_cast<int>((minutes - whole) * 10000)};
}

// A fleet's week: `days` field days of each of `trackers` trackers, named so that the path order
// keeps each tracker's days together.
std::list<std::string> WriteFleet(const Test::CTempFolder& dir, int firstDevice, int trackers, int days) {
    std::list<std::string> paths;
    for (int t = 0; t < trackers; ++t) {
        for (int d = 0; d < days; ++d) {
            const double day = 45352.0 + d;  // 2024-03-01
            std::vector<Fixture::TvkRecord> list;
            for (const Test::CFieldPoint& p : Test::FieldDay(day)) {
                Fixture::TvkRecord rec;
                const int second = static_cast<int>(std::lround((p.Time - day) * 86400));
                rec.Time = {2024, 3, 1 + d, second / 3600, second / 60 % 60, second % 60};
                rec.HasPos = rec.HasHeight = true;
                rec.Hdop = 1;
                rec.Sats = 7;
                rec.Lat = ToPos(p.Lat);
                rec.Lon = ToPos(p.Lon + 6 * t);
                rec.HeightDm = 1500;
                rec.A1 = static_cast<int>(p.Fuel1 * 4);
                rec.A2 = 200;
                rec.Status = static_cast<uint8_t>(p.Inputs & 1);
                list.push_back(rec);
            }
            char name[40];
            std::snprintf(name, sizeof name, "t%06d_d%02d.tvk", firstDevice + t, d + 1);
            const std::string path = dir / name;
            Fixture::WriteFile(path, Fixture::Tvk06File(firstDevice + t, list));
            paths.push_back(path);
        }
    }
    return paths;
}

// Clicks the dialog's break button from another thread after `delay`, unless the run ended first.
class CLateClick {
public:
    CLateClick(TfrmImportDataDlg& dlg, std::chrono::duration<double> delay)
        : m_Thread([this, &dlg, delay] {
              std::unique_lock<std::mutex> lock(m_Mutex);
              if (m_Ended.wait_for(lock, delay, [this] { return m_Done; })) return;
              m_ClickedAt = std::chrono::steady_clock::now();
              m_Clicked = true;
              QMetaObject::invokeMethod(dlg.btnBreak, &QPushButton::click, Qt::QueuedConnection);
          }) {}
    // The seconds from the click to now; negative when the run ended before the click.
    double End() {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Ended.notify_all();
        m_Thread.join();
        return m_Clicked ? std::chrono::duration<double>(now - m_ClickedAt).count() : -1.0;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    bool m_Done = false, m_Clicked = false;
    std::chrono::steady_clock::time_point m_ClickedAt;
    std::thread m_Thread;
};

// What every timed import runs with: no parameter cache, and sources neither copied into the
// database nor removed, so that each round imports the same files again.
void ImportSettings() {
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams backup;
    backup.CopyToDB = false;
    backup.RemoveAfter = false;
    Config::CConfigMgr::Instance().SetBackupParams(backup);
}

int CancelLatency(int cancels, int trackers, int days) {
    Test::CTestDatabase database;
    ImportSettings();
    auto runDialog = [&](const std::list<std::string>& files, double clickAfter, double* latency) {
        TfrmImportDataDlg dlg;
        dlg.SetFiles(files);
        CLateClick click(dlg, std::chrono::duration<double>(clickAfter));
        const int result = dlg.ExecuteFiles();
        *latency = click.End();
        return result;
    };
    // One whole run first: its length bounds the moments of the clicks.
    double whole = 0;
    {
        Test::CTempFolder dir("bench-import-cancel");
        const std::list<std::string> files = WriteFleet(dir, 840000, trackers, days);
        double none = 0;
        const Bench::STimes t = Bench::Measure([&] { runDialog(files, 1e6, &none); });
        whole = t.Wall;
        std::printf("whole import of %zu files: %.2f s\n", files.size(), whole);
    }
    std::mt19937 rnd(20240301);
    std::uniform_real_distribution<double> moment(0.02, 0.95);
    std::vector<double> latencies;
    for (int i = 0; latencies.size() < static_cast<size_t>(cancels) && i < cancels * 2; ++i) {
        Test::CTempFolder dir("bench-import-cancel");
        const std::list<std::string> files = WriteFleet(dir, 850000 + i * 10, trackers, days);
        const double at = moment(rnd) * whole;
        double latency = 0;
        const int result = runDialog(files, at, &latency);
        if (latency < 0) {
            std::printf("cancel %2d at %.2f s: the import ended first\n", i + 1, at);
            continue;
        }
        std::printf("cancel %2d at %5.2f s: latency %.3f s, result %d\n", i + 1, at, latency, result);
        std::fflush(stdout);
        latencies.push_back(latency);
    }
    if (latencies.empty()) return 1;
    std::sort(latencies.begin(), latencies.end());
    // Nearest rank.
    auto percentile = [&](double p) {
        const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(latencies.size())));
        return latencies[std::clamp<size_t>(rank, 1, latencies.size()) - 1];
    };
    std::printf("%zu cancels: latency median %.3f s, max %.3f s\n", latencies.size(), percentile(50),
                latencies.back());
    std::printf("ratio cancel_latency_p99_s %.3f\n", percentile(99));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "cancel") == 0) {
        try {
            return CancelLatency(argc > 2 ? std::max(1, std::atoi(argv[2])) : 24,
                                 argc > 3 ? std::max(1, std::atoi(argv[3])) : 4,
                                 argc > 4 ? std::max(1, std::atoi(argv[4])) : 7);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_import_dialog: %s\n", e.what());
            return 1;
        }
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 80;
    const int records = argc > 2 ? std::atoi(argv[2]) : 1500;
    const int roundCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    try {
        Test::CTestDatabase database;
        ImportSettings();
        Test::CTempFolder dir("bench-import-dialog");
        // Two untimed imports first: counted in instructions, the same import costs a tenth less
        // into an empty database and 4 % less into one holding one import than later on, which
        // would favour whichever path the first round runs first.
        for (int warm = 0; warm < 2; ++warm) {
            Alg::CInputDataAlg alg(false);
            for (const std::string& file : WriteFiles(dir, 800000 + warm * 10, files, records))
                alg.ReadFromFile(file, nullptr, nullptr, nullptr, true);
            alg.FlushPackets(nullptr, nullptr, nullptr, true);
        }
        Bench::CRounds rounds;
        int result = TfrmImportDataDlg::mrOk;
        for (int r = 0; r < roundCount; ++r) {
            const std::list<std::string> algFiles = WriteFiles(dir, 810000 + r * 10, files, records);
            const std::list<std::string> dialogFiles = WriteFiles(dir, 820000 + r * 10, files, records);
            auto runAlg = [&] {
                Alg::CInputDataAlg alg(false);
                for (const std::string& file : algFiles) alg.ReadFromFile(file, nullptr, nullptr, nullptr, true);
                alg.FlushPackets(nullptr, nullptr, nullptr, true);
            };
            auto runDialog = [&] {
                TfrmImportDataDlg dlg;
                dlg.Timer1->setInterval(0);
                dlg.SetFiles(dialogFiles);
                if (dlg.ExecuteFiles() != TfrmImportDataDlg::mrOk) result = TfrmImportDataDlg::mrCancel;
            };
            for (int path : Bench::CRounds::Order(2, r)) {
                const Bench::STimes t = Bench::Measure(path == 0 ? std::function<void()>(runAlg) : runDialog);
                rounds.Add(path == 0 ? "alg" : "dialog", t);
                std::printf("round %d %-6s %.2f s (%.0f files/s, cpu %.2f s)\n", r + 1, path == 0 ? "alg" : "dialog",
                            t.Wall, files / t.Wall, t.Cpu);
                std::fflush(stdout);
            }
        }
        const Bench::STimes alg = rounds.Median("alg"), dialog = rounds.Median("dialog");
        std::printf("%d files of %d records, medians: alg %.2f s (%.0f files/s), dialog %.2f s (%.0f files/s)\n", files,
                    records, alg.Wall, files / alg.Wall, dialog.Wall, files / dialog.Wall);
        const Bench::STimes ratio = rounds.Ratio("dialog", "alg");
        std::printf("ratio import_dialog_overhead %.3f\n", ratio.Wall);
        std::printf("ratio import_dialog_overhead_cpu %.3f\n", ratio.Cpu);
        std::printf("ratio import_dialog_overhead_best %.3f\n", rounds.Best("dialog").Wall / rounds.Best("alg").Wall);
        return result == TfrmImportDataDlg::mrOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import_dialog: %s\n", e.what());
        return 1;
    }
}
