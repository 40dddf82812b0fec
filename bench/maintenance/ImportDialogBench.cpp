// What the import dialog costs over Alg::CInputDataAlg alone: the same number of TVK06 files
// (two sets of other trackers, so neither run finds the other's data) imported
//   alg     by one CInputDataAlg: ReadFromFile(..., true) per file, then FlushPackets
//   dialog  by TfrmImportDataDlg::ExecuteFiles (offscreen; its 500 ms closing delay set to 0),
//           gauge, message pump and one journal entry per file included
// into one embedded database (forced writes off). Ends with
//   ratio import_dialog_overhead <dialog time / alg time>
//
//   bench_import_dialog [files] [records per file]
#include "calccore/import/InputDataAlg.h"
#include "foundation/Config/ConfigMgr.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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
    try {
        Test::CTestDatabase database;
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
        Config::CBackupParams backup;
        backup.CopyToDB = false;
        backup.RemoveAfter = false;
        Config::CConfigMgr::Instance().SetBackupParams(backup);
        Test::CTempFolder dir("bench-import-dialog");
        const std::list<std::string> algFiles = WriteFiles(dir, 810000, files, records);
        const std::list<std::string> dialogFiles = WriteFiles(dir, 820000, files, records);

        double algTime = 0, dialogTime = 0;
        int result = 0;
        auto runAlg = [&] {
            const auto start = std::chrono::steady_clock::now();
            Alg::CInputDataAlg alg(false);
            for (const std::string& file : algFiles) alg.ReadFromFile(file, nullptr, nullptr, nullptr, true);
            alg.FlushPackets(nullptr, nullptr, nullptr, true);
            algTime = Seconds(start);
        };
        auto runDialog = [&] {
            const auto start = std::chrono::steady_clock::now();
            TfrmImportDataDlg dlg;
            dlg.Timer1->setInterval(0);
            dlg.SetFiles(dialogFiles);
            result = dlg.ExecuteFiles();
            dialogTime = Seconds(start);
        };
        // The first run into a fresh database pays for its growth: the order is alternated.
        if (argc > 3 && std::string(argv[3]) == "dialog-first") {
            runDialog();
            runAlg();
        } else {
            runAlg();
            runDialog();
        }
        std::printf("%d files of %d records: alg %.2f s (%.0f files/s), dialog %.2f s (%.0f files/s)\n", files, records,
                    algTime, files / algTime, dialogTime, files / dialogTime);
        std::printf("ratio import_dialog_overhead %.3f\n", dialogTime / algTime);
        return result == TfrmImportDataDlg::mrOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import_dialog: %s\n", e.what());
        return 1;
    }
}
