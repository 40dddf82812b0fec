// A report exported as a workbook, read in the package's own XML: the bold title spans the
// columns it covers on the page, and a header twice as tall as a line is a row twice as tall.
#include "foundation/reportengine/Report.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipEntries.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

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
                  out.StyleOf[m[1]] = m[2].matched ? std::stoi(m[2]) : 0;
              });
    EachMatch(sheet, std::regex("<row r=\"([0-9]+)\" ht=\"([0-9.]+)\" customHeight=\"1\""),
              [&](const std::smatch& m) { out.Heights[std::stoi(m[1])] = std::stod(m[2]); });
    EachMatch(sheet, std::regex("<mergeCell ref=\"([A-Z0-9:]+)\"/>"),
              [&](const std::smatch& m) { out.Merged.push_back(m[1]); });
    const std::string& styles = parts["xl/styles.xml"];
    std::vector<bool> fontBold;
    EachMatch(Part(styles, "<fonts", "</fonts>"), std::regex("<font>(.*?)</font>"),
              [&](const std::smatch& m) { fontBold.push_back(m[1].str().find("<b/>") != std::string::npos); });
    EachMatch(Part(styles, "<cellXfs", "</cellXfs>"), std::regex("<xf [^>]*fontId=\"([0-9]+)\""),
              [&](const std::smatch& m) {
                  const std::size_t f = std::stoul(m[1]);
                  out.StyleBold.push_back(f < fontBold.size() && fontBold[f]);
              });
    return out;
}

int RowOf(const std::string& cell) {
    return std::stoi(cell.substr(cell.find_first_of("0123456789")));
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

}  // namespace
