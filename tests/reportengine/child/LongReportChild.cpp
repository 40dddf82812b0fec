// reportengine_longreport <file.pdf> <days> [page]: (page: the first pass held at that page until
// the end begins) a report of a truck's 10-second points over that
// many field days (hundreds of pages), prepared in two passes and exported to the file, in a
// program that ends on SIGTERM, SIGINT and SIGHUP as the console tools do. Its trace log says
// which page the first pass and the final pass reached, and how the report ended: exit 0 when it was saved, 1 when
// it could not be, 128 + the signal when the program's end stopped it.
#include "foundation/Helper/Format.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "foundation/reportengine/Report.h"
#include "tests/support/FieldDay.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 3) return 2;
    SystemHelper::InstallEndOnSignals();
    const std::string file = argv[1];
    const int holdAt = argc > 3 ? std::atoi(argv[3]) : -1;
    std::vector<Test::CFieldPoint> points;
    const double firstDay = 46300;  // a working week in the winter of 2026
    for (int d = 0; d < std::atoi(argv[2]); ++d) {
        const std::vector<Test::CFieldPoint> day = Test::FieldDay(firstDay + d);
        points.insert(points.end(), day.begin(), day.end());
    }

    TfrReport report;
    TfrUserDataset rows("dsPoints");
    size_t row = 0;
    rows.OnFirst = [&] { row = 0; };
    rows.OnNext = [&] { ++row; };
    rows.OnCheckEOF = [&](bool& eof) { eof = row >= points.size(); };
    report.OnGetValue = [&](const std::string& name, TfrValue& value) {
        const Test::CFieldPoint& p = points[row];
        if (name == "Time") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", System::TDateTime(p.Time)));
        else if (name == "Speed") value.SetNumber(p.Speed);
        else if (name == "Fuel") value.SetNumber(p.Fuel1);
    };
    TfrPage* page = report.AddPage();
    TfrBand* header = page->AddBand(TfrBandType::PageHeader, "PageHeader1", 20);
    header->AddMemo("mmHead", 0, 0, 600, 20, "Точки машины, страница [PAGE#] из [TOTALPAGES]");
    header->OnBeforePrint = [&](TfrBand&) {
        static int pages = 0, firstPassPages = 0;
        if (report.FinalPass())
            Log::WriteToLog("LongReport: страница %d", ++pages);
        else
            Log::WriteToLog("LongReport: первый проход, страница %d", ++firstPassPages);
        // Held there until a quit signal has begun the end, as a busy machine may let one land.
        if (!report.FinalPass() && firstPassPages == holdAt)
            while (!SystemHelper::EndBegun()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    TfrBand* data = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    data->Dataset = &rows;
    data->AddMemo("mmLine", 0, 0, 60, 16, "[LINE#]");
    data->AddMemo("mmTime", 60, 0, 200, 16, "[Time]");
    data->AddMemo("mmSpeed", 260, 0, 100, 16, "[Speed]");
    data->AddMemo("mmFuel", 360, 0, 100, 16, "[Fuel]");

    if (!report.PrepareReport()) {
        Log::WriteToLog("LongReport: отчёт оставлен при подготовке");
        return SystemHelper::ToolStatus(1);
    }
    Log::WriteToLog("LongReport: подготовлено страниц %zu", report.PreparedPages().size());
    const bool saved = report.Export(file, TfrExportFormat::Pdf);
    Log::WriteToLog("LongReport: %s", saved ? "отчёт сохранён" : "отчёт не сохранён");
    return SystemHelper::ToolStatus(saved ? 0 : 1);
}
