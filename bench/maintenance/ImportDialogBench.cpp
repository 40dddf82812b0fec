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
#include "bench/common/Rounds.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/ConfigMgr.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 80;
    const int records = argc > 2 ? std::atoi(argv[2]) : 1500;
    const int roundCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    try {
        Test::CTestDatabase database;
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        Config::CBackupParams backup;
        backup.CopyToDB = false;
        backup.RemoveAfter = false;
        Config::CConfigMgr::Instance().SetBackupParams(backup);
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
