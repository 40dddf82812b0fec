// A report exported as a workbook, read in the package's own XML: the bold title spans the
// columns it covers on the page, a header twice as tall as a line is a row twice as tall, a
// graph's rows are as high as the graph, and a framed span has its lines along all its edges.
#include "foundation/reportengine/Report.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipEntries.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// The suite's other tests may have made the application already.
void App() {
    static int argc = 1;
    static char name[] = "test_reportengine";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// What the package says of its one sheet's cells.
struct CSheetXml {
    std::map<std::string, std::string> CellOf;  // shared text -> its cell ("B3")
    std::map<std::string, int> StyleOf;         // cell -> its style index
    std::map<int, double> Heights;              // row -> its height
    std::vector<std::string> Merged;            // "A1:C1"
    std::vector<bool> StyleBold;                // by style index
    std::vector<int> StyleLines;                // by style index: 1 left, 2 top, 4 right, 8 bottom
    int PictureRow = 0;                         // the first picture's top row (from 1), 0 none
    double PicturePoints = 0;                   // its height
};

template <class F>
void EachMatch(const std::string& text, const std::regex& pattern, F&& take) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        take(*it);
}

std::string Part(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t from = text.find(open), to = text.find(close);
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
}

CSheetXml ReadSheet(const std::string& file) {
    std::map<std::string, std::string> parts;
    for (auto& [name, bytes] : ::Test::ZipEntries(file)) parts[name] = bytes;
    CSheetXml out;
    std::vector<std::string> texts;
    EachMatch(parts["xl/sharedStrings.xml"], std::regex("<si><t[^>]*>([^<]*)</t></si>"),
              [&](const std::smatch& m) { texts.push_back(m[1]); });
    const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
    EachMatch(sheet, std::regex("<c r=\"([A-Z]+[0-9]+)\"(?: s=\"([0-9]+)\")? t=\"s\"><v>([0-9]+)</v>"),
              [&](const std::smatch& m) {
                  const std::size_t text = std::stoul(m[3]);
                  if (text < texts.size()) out.CellOf[texts[text]] = m[1];
              });
    // Every cell's style, those with lines alone included.
    EachMatch(sheet, std::regex("<c r=\"([A-Z]+[0-9]+)\"(?: s=\"([0-9]+)\")?"),
              [&](const std::smatch& m) { out.StyleOf[m[1]] = m[2].matched ? std::stoi(m[2]) : 0; });
    EachMatch(sheet, std::regex("<row r=\"([0-9]+)\" ht=\"([0-9.]+)\" customHeight=\"1\""),
              [&](const std::smatch& m) { out.Heights[std::stoi(m[1])] = std::stod(m[2]); });
    EachMatch(sheet, std::regex("<mergeCell ref=\"([A-Z0-9:]+)\"/>"),
              [&](const std::smatch& m) { out.Merged.push_back(m[1]); });
    const std::string& styles = parts["xl/styles.xml"];
    std::vector<bool> fontBold;
    EachMatch(Part(styles, "<fonts", "</fonts>"), std::regex("<font>(.*?)</font>"),
              [&](const std::smatch& m) { fontBold.push_back(m[1].str().find("<b/>") != std::string::npos); });
    std::vector<int> borderLines;
    EachMatch(Part(styles, "<borders", "</borders>"), std::regex("<border>(.*?)</border>"), [&](const std::smatch& m) {
        int lines = 0;
        for (const auto& [side, bit] : {std::pair("left", 1), {"top", 2}, {"right", 4}, {"bottom", 8}})
            if (m[1].str().find("<" + std::string(side) + " style=") != std::string::npos) lines |= bit;
        borderLines.push_back(lines);
    });
    EachMatch(Part(styles, "<cellXfs", "</cellXfs>"), std::regex("<xf [^>]*fontId=\"([0-9]+)\"[^>]*borderId=\"([0-9]+)\""),
              [&](const std::smatch& m) {
                  const std::size_t f = std::stoul(m[1]), b = std::stoul(m[2]);
                  out.StyleBold.push_back(f < fontBold.size() && fontBold[f]);
                  out.StyleLines.push_back(b < borderLines.size() ? borderLines[b] : -1);
              });
    const std::string& drawing = parts["xl/drawings/drawing1.xml"];
    std::smatch anchor;
    if (std::regex_search(drawing, anchor, std::regex("<xdr:row>([0-9]+)</xdr:row>.*?<xdr:ext cx=\"[0-9]+\" cy=\"([0-9]+)\""))) {
        out.PictureRow = std::stoi(anchor[1]) + 1;
        out.PicturePoints = std::stod(anchor[2]) / 12700;  // EMU per point
    }
    return out;
}

int RowOf(const std::string& cell) {
    return std::stoi(cell.substr(cell.find_first_of("0123456789")));
}

// The cell `right` columns right and `down` rows below (single letter columns).
std::string Beside(const std::string& cell, int right, int down) {
    return std::string(1, static_cast<char>(cell[0] + right)) + std::to_string(RowOf(cell) + down);
}

TEST(WorkbookXml, BoldSpansAndRowHeightsAsOnThePage) {
    App();
    TfrReport report;
    TfrPage* page = report.AddPage();
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 20)
                             ->AddMemo("mmTitle", 0, 0, 300, 20, "Расход топлива");
    title->Bold = true;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 32);
    header->AddMemo("mmHead1", 0, 0, 200, 32, "Машина");
    header->AddMemo("mmHead2", 200, 0, 100, 32, "Литры");
    TfrUserDataset rows{"dsRows"};
    int row = 0;
    rows.OnFirst = [&] { row = 0; };
    rows.OnNext = [&] { ++row; };
    rows.OnCheckEOF = [&](bool& eof) { eof = row >= 1; };
    TfrBand* line = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    line->Dataset = &rows;
    line->AddMemo("mmCar", 0, 0, 200, 16, "Самосвал");
    line->AddMemo("mmValue", 200, 0, 100, 16, "Газель");
    report.PrepareReport();
    ::Test::CTempFolder folder;
    const std::string file = folder.File("page.xlsx");
    ASSERT_TRUE(report.Export(file, TfrExportFormat::Excel));
    const CSheetXml sheet = ReadSheet(file);
    for (const char* text : {"Расход топлива", "Машина", "Литры", "Самосвал"})
        ASSERT_TRUE(sheet.CellOf.count(text)) << text;
    const std::string titleCell = sheet.CellOf.at("Расход топлива"), headCell = sheet.CellOf.at("Машина"),
                      carCell = sheet.CellOf.at("Самосвал");
    // The title over both columns of the table, bold; the table's cells not.
    const std::string lastColumn =
        sheet.CellOf.at("Литры").substr(0, sheet.CellOf.at("Литры").find_first_of("0123456789"));
    EXPECT_EQ(sheet.Merged, std::vector<std::string>{titleCell + ":" + lastColumn + std::to_string(RowOf(titleCell))});
    const auto bold = [&](const std::string& cell) {
        const int style = sheet.StyleOf.at(cell);
        return style < static_cast<int>(sheet.StyleBold.size()) && sheet.StyleBold[style];
    };
    EXPECT_TRUE(bold(titleCell));
    EXPECT_FALSE(bold(headCell));
    EXPECT_FALSE(bold(carCell));
    // Each band's row as tall as the band: the header twice the line.
    ASSERT_TRUE(sheet.Heights.count(RowOf(headCell)));
    ASSERT_TRUE(sheet.Heights.count(RowOf(carCell)));
    EXPECT_GT(sheet.Heights.at(RowOf(carCell)), 5);
    EXPECT_NEAR(sheet.Heights.at(RowOf(headCell)), 2 * sheet.Heights.at(RowOf(carCell)), 0.02);
}

// A graph over rows of the sheet: they are as high as the graph, the last one shortened, so that
// what follows stands where the page has it; graphs lower than a row, of several rows and of
// heights between.
TEST(WorkbookXml, GraphRowsAsHighAsTheGraph) {
    App();
    for (const double height : {16.0, 46.0, 100.0, 181.3}) {
        SCOPED_TRACE(height);
        TfrReport report;
        TfrPage* page = report.AddPage();
        TfrBand* band = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 20 + height);
        band->AddMemo("mmTitle", 0, 0, 300, 20, "Уровень топлива");
        TfrChartView* chart = band->AddChart("chFuel", 0, 20, 300, height);
        chart->OnDraw = [](QPainter& p, const QRectF& rect) { p.drawLine(rect.bottomLeft(), rect.topRight()); };
        page->AddBand(TfrBandType::ReportSummary, "ReportSummary1", 16)->AddMemo("mmTotal", 0, 0, 300, 16, "Итого");
        report.PrepareReport();
        ::Test::CTempFolder folder;
        const std::string file = folder.File("graph.xlsx");
        ASSERT_TRUE(report.Export(file, TfrExportFormat::Excel));
        const CSheetXml sheet = ReadSheet(file);
        ASSERT_GT(sheet.PictureRow, 0) << "no graph on the sheet";
        EXPECT_NEAR(sheet.PicturePoints, height * 72 / 25.4 / kfrUnitsPerMM, 0.05);
        ASSERT_TRUE(sheet.CellOf.count("Итого"));
        const int below = RowOf(sheet.CellOf.at("Итого"));
        ASSERT_GT(below, sheet.PictureRow);
        double rows = 0;
        for (int r = sheet.PictureRow; r < below; ++r) {
            ASSERT_TRUE(sheet.Heights.count(r)) << "row " << r << " of the graph has the default height";
            rows += sheet.Heights.at(r);
        }
        EXPECT_NEAR(rows, sheet.PicturePoints, 0.05) << "rows " << sheet.PictureRow << " to " << below - 1;
    }
}

// Framed cells that span columns or rows carry the frame's lines on every cell along each edge,
// the cells inside a span none of the frame's other sides.
TEST(WorkbookXml, FrameLinesAlongEveryEdgeOfASpan) {
    App();
    TfrReport report;
    TfrPage* page = report.AddPage();
    TfrBand* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 20);
    title->AddMemo("mmTitle", 0, 0, 300, 20, "Расход топлива")->FrameTyp = frAll;
    TfrBand* header = page->AddBand(TfrBandType::PageHeader, "PageHeader1", 32);
    header->AddMemo("mmCar", 0, 0, 200, 32, "Машина")->FrameTyp = frAll;
    header->AddMemo("mmLitres", 200, 0, 100, 16, "Литры")->FrameTyp = frAll;
    header->AddMemo("mmDay", 200, 16, 100, 16, "за сутки")->FrameTyp = frLeft | frRight | frBottom;
    report.PrepareReport();
    ::Test::CTempFolder folder;
    const std::string file = folder.File("frames.xlsx");
    ASSERT_TRUE(report.Export(file, TfrExportFormat::Excel));
    const CSheetXml sheet = ReadSheet(file);
    for (const char* text : {"Расход топлива", "Машина", "Литры", "за сутки"}) ASSERT_TRUE(sheet.CellOf.count(text)) << text;
    const std::string titleCell = sheet.CellOf.at("Расход топлива"), carCell = sheet.CellOf.at("Машина");
    ASSERT_EQ(Beside(carCell, 1, 0), sheet.CellOf.at("Литры"));
    ASSERT_EQ(Beside(carCell, 1, 1), sheet.CellOf.at("за сутки"));
    const struct {
        const char* Name;
        std::string Cell;
        int Lines;
    } rows[] = {
        {"the title's first column", titleCell, frLeft | frTop | frBottom},
        {"the title's last column", Beside(titleCell, 1, 0), frTop | frRight | frBottom},
        {"the car's upper row", carCell, frLeft | frTop | frRight},
        {"the car's lower row", Beside(carCell, 0, 1), frLeft | frRight | frBottom},
        {"a cell of its own", sheet.CellOf.at("Литры"), frAll},
        {"a cell with three lines", sheet.CellOf.at("за сутки"), frLeft | frRight | frBottom},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Name) + " " + row.Cell);
        // A cell not written has the default style, no lines.
        const int style = sheet.StyleOf.count(row.Cell) ? sheet.StyleOf.at(row.Cell) : 0;
        ASSERT_LT(style, static_cast<int>(sheet.StyleLines.size()));
        EXPECT_EQ(sheet.StyleLines[style], row.Lines);
    }
    std::vector<std::string> merged = sheet.Merged, spans{titleCell + ":" + Beside(titleCell, 1, 0), carCell + ":" + Beside(carCell, 0, 1)};
    std::sort(merged.begin(), merged.end());
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(merged, spans);
}

}  // namespace
