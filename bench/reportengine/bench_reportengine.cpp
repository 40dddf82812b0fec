// Preparation and export of a list report at growing row counts: time per page and per row.
// The per-row time at the largest size over that at the smallest shows whether the engine
// stays linear in rows (1.0 = linear).
//   bench_reportengine [largest row count]
#include "foundation/reportengine/Report.h"

#include <QGuiApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Run builds a report whose rows come from callbacks instead of a database, prepares it and
// exports it to three formats, timing each step. The dataset callbacks move a cursor and the value
// callback computes the cells from that same cursor, so the row the engine stands on decides what
// is printed. main discards one small run, then measures a tenth of the largest row count and the
// largest itself, and compares their summed times per row.
struct CResult {
    int Rows;
    size_t Pages;
    double PrepareMs;
    double PdfMs;
    double TextMs;
    double XlsxMs;
};

// The callbacks capture cursor and rows by reference, so the report must not be used after this
// call returns.
CResult Run(int rows, const std::string& folder) {
    TfrReport report;
    TfrUserDataset data("dsData");
    int cursor = 0;
    data.OnFirst = [&] { cursor = 0; };
    data.OnNext = [&] { ++cursor; };
    // The end is reached once cursor equals rows: for 3 rows the cursor takes 0, 1 and 2. With 0
    // rows it is true at once.
    data.OnCheckEOF = [&](bool& eof) { eof = cursor >= rows; };
    TfrPage* page = report.AddPage();
    page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 24)->AddMemo("t", 0, 0, 684, 24, "Список строк");
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "h", 16);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 14);
    band->Dataset = &data;
    const char* heads[] = {"№", "Машина", "Пробег", "Топливо", "Примечание"};
    const char* cells[] = {"[LINE#]", "[Car]", "[Km]", "[Fuel]", "[Note]"};
    // Five columns of 136.8 add up to 684, the width of the title.
    for (int i = 0; i < 5; ++i) {
        header->AddMemo("h" + std::to_string(i), i * 136.8, 0, 136.8, 16, heads[i])->FrameTyp = frAll;
        auto* memo = band->AddMemo("c" + std::to_string(i), i * 136.8, 0, 136.8, 14, cells[i]);
        memo->FrameTyp = frAll;
        memo->Stretched = true;
        if (i == 2) {
            memo->Format.kind = TfrFormat::Kind::Mask;
            memo->Format.Mask = "##0.###";
        }
    }
    // Makes the engine aggregate over all rows: for 200 rows the sum is 1.25 * 19900 = 24875.
    page->AddBand(TfrBandType::MasterFooter, "f", 16)->AddMemo("sum", 0, 0, 400, 16, "Итого: [sum([Km])]");
    // The total is known only when all pages are laid out, so this text cannot be final while the
    // rows are still being placed.
    page->AddBand(TfrBandType::PageFooter, "pf", 20)->AddMemo("p", 500, 0, 184, 20, "Страница [PAGE#]/[TOTALPAGES]");
    // A name not listed leaves v as it was. Car texts repeat every 97 rows, and only every tenth
    // row has a note; the others get an empty text.
    report.OnGetValue = [&](const std::string& name, TfrValue& v) {
        if (name == "Car")
            v.SetText("Газель А" + std::to_string(cursor % 97));
        else if (name == "Km")
            v.SetNumber(cursor * 1.25);
        else if (name == "Fuel")
            v.SetNumber(cursor % 60);
        else if (name == "Note")
            v.SetText(cursor % 10 == 0 ? "Заправка на базе, чек № " + std::to_string(cursor) : "");
    };
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // Each time stamp ends one step and starts the next. Preparation comes first because the
    // exports and the page count work on its result.
    const auto t0 = Clock::now();
    report.PrepareReport();
    const auto t1 = Clock::now();
    report.Export(folder + "/bench.pdf", TfrExportFormat::Pdf);
    const auto t2 = Clock::now();
    report.Export(folder + "/bench.txt", TfrExportFormat::Text);
    const auto t3 = Clock::now();
    report.Export(folder + "/bench.xlsx", TfrExportFormat::Excel);
    const auto t4 = Clock::now();
    return {rows, report.PreparedPages().size(), ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4)};
}

}  // namespace

int main(int argc, char** argv) {
    // Qt keeps a reference to the count and uses the array as long as the application lives, hence
    // the static storage. The row count argument is not passed on to Qt.
    static int qtArgc = 1;
    static char name[] = "bench_reportengine";
    static char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    // Must follow the application object, whose construction can set the locale from the
    // environment; "C" keeps the decimal point in printed numbers.
    std::setlocale(LC_NUMERIC, "C");
    const int largest = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string folder = (std::filesystem::temp_directory_path() / "bench_reportengine").string();
    // Every run writes the same three file names here, so each replaces the files of the one
    // before.
    std::filesystem::create_directories(folder);
    Run(200, folder);  // warm-up: fonts and caches
    std::vector<CResult> results;
    for (int rows : {largest / 10, largest}) results.push_back(Run(rows, folder));
    for (const CResult& r : results)
        std::printf(
            "rows %7d  pages %5zu  prepare %8.1f ms (%.3f ms/page)  pdf %8.1f ms (%.3f ms/page)  text %7.1f ms  "
            "xlsx %7.1f ms\n",
            r.Rows, r.Pages, r.PrepareMs, r.PrepareMs / r.Pages, r.PdfMs, r.PdfMs / r.Pages, r.TextMs, r.XlsxMs);
    const CResult& small = results.front();
    const CResult& big = results.back();
    const double perRowSmall = (small.PrepareMs + small.PdfMs + small.TextMs + small.XlsxMs) / small.Rows;
    const double perRowBig = (big.PrepareMs + big.PdfMs + big.TextMs + big.XlsxMs) / big.Rows;
    // For example, 0.050 ms a row at the small size and 0.055 at the large one print 1.100.
    std::printf("ratio reportengine_linearity %.3f\n", perRowBig / perRowSmall);
    std::filesystem::remove_all(folder);
    return 0;
}
