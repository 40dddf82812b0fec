/*
 * Builds small report templates in code, prepares them into pages, and checks the result either in
 * the prepared objects or by exporting to text, PDF, HTML, RTF or a workbook and reading the file
 * back. A template is pages of bands holding memos and charts; datasets move a cursor through
 * their callbacks, and OnGetValue answers a name in brackets from whatever row the cursor is on.
 * Templates and hooks must therefore be set before PrepareReport, and exports come after it. Tests
 * that measure or draw text share one Qt application, while the number and date pictures are
 * tested with plain tables that need none.
 */
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/Report.h"
#include "tests/reportengine/PdfText.h"
#include "tests/support/TempFolder.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <clocale>
#include <fstream>
#include <sstream>

namespace {

// Makes the application on the first call and hands the same one back afterwards; it is never
// deleted, so it outlives the tests. argc, name and argv are static because QGuiApplication keeps
// references to them for its whole life.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "test_reportengine";
    static char* argv[] = {name, nullptr};
    static auto* app = [] {
        auto* a = new QGuiApplication(argc, argv);
        // Has to come after the constructor, because on Unix Qt sets the process locale from the
        // environment there. With a decimal comma in force, std::stod would read "12.5" as 12, and
        // the word boxes in ReportWordFit are read with it.
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

// Returns the bytes as they are on disk, with line ends untouched, so two exports can be compared
// exactly. A file that can't be opened gives an empty string, which then fails the caller's
// search.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A list report: title, repeated header, rows of (name, value), footer with the sum, page
// footer with the page numbers.
struct CListReport {
    // The callbacks set in the constructor capture this and the band points at Rows, so an object
    // must stay where it was built: a copy or a moved one would still work on the old Cursor and
    // Data.
    TfrReport Report;
    TfrUserDataset Rows{"dsRows"};
    std::vector<std::pair<std::string, TfrValue>> Data;
    // Index of the current row in Data. It equals Data.size() once the rows have run out, which is
    // also its state when the list is empty.
    size_t Cursor = 0;
    TfrBand* Master = nullptr;

    CListReport() {
        TfrPage* page = Report.AddPage();
        page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 20)->AddMemo("mmTitle", 0, 0, 600, 20, "Список машин");
        TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 16);
        // Prints the header again at the top of each page the list runs on to; the page count and
        // hook tests rely on finding it on later pages.
        header->Repeat = true;
        header->AddMemo("mmHead1", 0, 0, 200, 16, "Машина");
        header->AddMemo("mmHead2", 200, 0, 100, 16, "Литры");
        Master = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
        Master->Dataset = &Rows;
        Master->AddMemo("mmLine", 0, 0, 30, 16, "[LINE#]");
        Master->AddMemo("mmName", 30, 0, 170, 16, "[Name]");
        auto* value = Master->AddMemo("mmValue", 200, 0, 100, 16, "[Value]");
        value->Alignment = Report::alRight;
        // The footer prints after the last row, when the cursor is already past the end, so the
        // sum has to be gathered while the rows print and can't be read from the current row.
        page->AddBand(TfrBandType::MasterFooter, "MasterFooter1", 16)
            ->AddMemo("mmTotal", 0, 0, 300, 16, "Итого: [sum([Value])]");
        page->AddBand(TfrBandType::PageFooter, "PageFooter1", 20)
            ->AddMemo("mmPage", 400, 0, 280, 20, "Страница [PAGE#]/[TOTALPAGES]");
        // Rewinds the cursor, so the second pass of a preparation, or a later PrepareReport on the
        // same object, begins at row 0 again.
        Rows.OnFirst = [this] { Cursor = 0; };
        Rows.OnNext = [this] { ++Cursor; };
        Rows.OnCheckEOF = [this](bool& eof) { eof = Cursor >= Data.size(); };
        // Asked also by bands that print after the last row, when Cursor equals Data.size(), hence
        // the range check before Data is indexed. A name that isn't known here leaves the value as
        // it came, and a test can put its own handler in front of this one.
        Report.OnGetValue = [this](const std::string& name, TfrValue& v) {
            if (Cursor >= Data.size()) return;
            if (name == "Name")
                v.SetText(Data[Cursor].first);
            else if (name == "Value")
                v = Data[Cursor].second;
        };
        Report.PinDateTime(46000.5);
    }
};

class ReportEngine : public ::testing::Test {
protected:
    // Font metrics and painting need a live QGuiApplication, so it is made before the body of each
    // test; after the first test this call only returns the existing one.
    void SetUp() override { App(); }
    ::Test::CTempFolder m_Folder;
    std::string Path(const std::string& name) { return m_Folder.File(name); }
};

// The rows alone take 140 * 16 = 2240 units. With the 977.2 units of page height that the band
// hook test expects, two pages hold 1954.4 and three hold 2931.6, so the list ends on page 3 with
// room for the title, headers and total.
TEST_F(ReportEngine, PageNumbersAndTotalOverThreePagesInPdf) {
    CListReport r;
    // 16-unit rows on an A4 page: about 55 to a page; 140 rows take three pages.
    for (int i = 0; i < 140; ++i) r.Data.push_back({"Машина " + std::to_string(i + 1), TfrValue::FromNumber(1)});
    ASSERT_TRUE(r.Report.PrepareReport());
    ASSERT_EQ(r.Report.PreparedPages().size(), 3u);
    const std::string pdf = Path("three.pdf");
    ASSERT_TRUE(r.Report.Export(pdf, TfrExportFormat::Pdf));
    EXPECT_EQ(::Test::PdfPages(pdf), 3);
    const std::string text = ::Test::PdfText(pdf);
    // Page 1 can print "1/3" only if the total is known before that page is final, which is what
    // the second pass is for; a report left at its default prepares twice.
    for (const char* page : {"Страница 1/3", "Страница 2/3", "Страница 3/3"})
        EXPECT_NE(text.find(page), std::string::npos) << page;
    // The header repeats on every page, the title only on the first; [LINE#] runs on.
    size_t heads = 0;
    // Steps on by one byte after each hit and so counts the printed headers, one for each of the
    // three pages.
    for (size_t at = text.find("Литры"); at != std::string::npos; at = text.find("Литры", at + 1)) ++heads;
    EXPECT_EQ(heads, 3u);
    // The first and the last place the title is found are the same, so it isn't repeated with the
    // header.
    EXPECT_EQ(text.find("Список машин"), text.rfind("Список машин"));
    EXPECT_NE(text.find("140 Машина 140"), std::string::npos);
    EXPECT_NE(text.find("Итого: 140"), std::string::npos);
}

TEST_F(ReportEngine, SumSkipsEmptyValuesAndExpressionsCombineVariables) {
    CListReport r;
    // One row each of a number, an unset value, an empty text and a fraction: the sum takes 1 +
    // 2.5 = 3.5 and neither empty kind disturbs it.
    r.Data = {{"a", TfrValue::FromNumber(1)},
              {"b", TfrValue{}},
              {"c", TfrValue::FromText("")},
              {"d", TfrValue::FromNumber(2.5)}};
    TfrBand* summary = r.Report.Page(0)->AddBand(TfrBandType::ReportSummary, "ReportSummary1", 16);
    // With A = 2 and B = 3 the parts give 2 + 3 = 5, 2 * 3 - 1 = 5 and (2 + 3) / 2 = 2.5; two
    // texts are joined by the plus. Unknown is answered by nobody and prints as nothing, and the
    // bar after it makes that empty place visible in the exported line.
    summary->AddMemo("mmExpr", 0, 0, 400, 16, "[[A]+[B]] [[A]*[B]-1] [(A+B)/2] [[T]+[U]] [Unknown]|");
    // The list's own handler is kept as a copy before it is replaced. The new lambda holds that
    // copy; if it called r.Report.OnGetValue instead, it would call itself without end.
    auto base = r.Report.OnGetValue;
    r.Report.OnGetValue = [base](const std::string& name, TfrValue& v) {
        if (name == "A")
            v.SetNumber(2);
        else if (name == "B")
            v.SetNumber(3);
        else if (name == "T")
            v.SetText("при");
        else if (name == "U")
            v.SetText("вет");
        else
            base(name, v);
    };
    r.Report.PrepareReport();
    const std::string txt = Path("sum.txt");
    ASSERT_TRUE(r.Report.Export(txt, TfrExportFormat::Text));
    const std::string text = ReadFile(txt);
    EXPECT_NE(text.find("Итого: 3.5"), std::string::npos) << text;
    EXPECT_NE(text.find("5 5 2.5 привет |"), std::string::npos) << text;
    // Rows whose value is empty still print and still count, so b and c keep the numbers 2 and 3.
    for (const char* line : {"1     a", "2     b", "3     c", "4     d"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ReportEngine, TwoLineCellStretchesItsBand) {
    CListReport r;
    // Objects() keeps the order in which the memos were added, so index 1 is mmName. The elements
    // are held as a base type, and Stretched is reached through the cast below, which is right
    // only while that object is a memo.
    r.Master->Objects()[1]->dx = 170;
    static_cast<TfrMemoView*>(r.Master->Objects()[1].get())->Stretched = true;
    r.Data = {{"Первая строка\nвторая строка", TfrValue::FromNumber(1)}, {"После", TfrValue::FromNumber(2)}};
    r.Report.PrepareReport();
    const auto& objects = r.Report.PreparedPages().at(0).Objects;
    const TfrPreparedObject* two = nullptr;
    const TfrPreparedObject* after = nullptr;
    for (const auto& o : objects) {
        if (!o.Lines.isEmpty() && o.Lines[0] == "Первая строка") two = &o;
        if (!o.Lines.isEmpty() && o.Lines[0] == "После") after = &o;
    }
    ASSERT_TRUE(two && after);
    ASSERT_EQ(two->Lines.size(), 2);
    EXPECT_EQ(two->Lines[1], "вторая строка");
    // The band is 16 units high, so a taller cell shows that the second line made it grow.
    EXPECT_GT(two->Rect.height(), 16);
    // The next row starts below the grown one.
    EXPECT_GE(after->Rect.top(), two->Rect.bottom() - 0.01);
    const std::string pdf = Path("two.pdf");
    ASSERT_TRUE(r.Report.Export(pdf, TfrExportFormat::Pdf));
    const std::string text = ::Test::PdfText(pdf);
    EXPECT_LT(text.find("Первая строка"), text.find("вторая строка"));
}

TEST_F(ReportEngine, BandHooksBreakPagesAndSeeFreeSpace) {
    CListReport r;
    for (int i = 0; i < 6; ++i) r.Data.push_back({"Строка " + std::to_string(i + 1), TfrValue::FromNumber(i)});
    // Collects one reading for each row in each pass: entries 0 to 5 come from the first pass and
    // 6 to 11 from the second.
    std::vector<double> free;
    double pageHeight = 0;
    // Runs before each row is placed, with the cursor already on that row, so Cursor 3 is the
    // fourth row. Visible is assigned on each call and not just cleared for the fifth row, because
    // one band serves all the rows and would otherwise stay hidden for the sixth.
    r.Master->OnBeforePrint = [&](TfrBand& band) {
        free.push_back(r.Report.FreeSpace());
        pageHeight = r.Report.PageHeight();
        if (r.Cursor == 3) r.Report.NewPage();  // the fourth row opens page 2
        band.Visible = r.Cursor != 4;           // the fifth row is left out
    };
    r.Report.PrepareReport();
    const auto& pages = r.Report.PreparedPages();
    ASSERT_EQ(pages.size(), 2u);
    // Compares whole lines, not parts of them, so a text has to make up a full line of the object
    // to be found.
    auto has = [](const TfrPreparedPage& p, const QString& s) {
        for (const auto& o : p.Objects)
            if (o.Lines.contains(s)) return true;
        return false;
    };
    EXPECT_TRUE(has(pages[0], "Строка 3"));
    EXPECT_FALSE(has(pages[0], "Строка 4"));
    EXPECT_TRUE(has(pages[1], "Строка 4"));
    EXPECT_TRUE(has(pages[1], "Машина"));  // repeated header
    EXPECT_FALSE(has(pages[1], "Строка 5"));
    EXPECT_TRUE(has(pages[1], "Строка 6"));
    ASSERT_EQ(free.size(), 12u);  // two passes
    // Both readings are on page 1 with one row printed between them, so they differ by that row's
    // 16 units.
    EXPECT_NEAR(free[0] - free[1], 16, 1e-9);
    EXPECT_NEAR(pageHeight, 1069.2 - 72 - 20, 1e-9);
    // free[3] is read before the hook asks for the new page, when title, header and three rows
    // have used 20 + 16 + 48 = 84 units. free[4] is read after the repeated header and one row on
    // page 2, which is 16 + 16 = 32 units.
    EXPECT_GT(free[4], free[3]);  // the new page gave room again
}

// One case of the memo number formats. Mask is filled in for the Mask kind and Decimals matters
// for Fixed: the mask rows pass 0 decimals and still expect up to three digits, as their picture
// says.
struct CFormatRow {
    const char* Name;
    TfrFormat::Kind Kind;
    const char* Mask;
    char Separator;
    int Decimals;
    double Value;
    const char* Expected;
};

// Takes the parameter interface on top of ReportEngine, not a bare TestWithParam, because
// preparing a memo measures text and so needs the application from SetUp.
class ReportNumberFormats : public ReportEngine, public ::testing::WithParamInterface<CFormatRow> {};

TEST_P(ReportNumberFormats, PrintsTheValueAsFormatted) {
    const CFormatRow& row = GetParam();
    TfrReport report;
    auto* memo = report.AddPage()->AddBand(TfrBandType::ReportTitle, "t", 20)->AddMemo("m", 0, 0, 300, 20, "[V]");
    memo->Format.kind = row.Kind;
    memo->Format.Mask = row.Mask;
    memo->Format.DecimalSeparator = row.Separator;
    memo->Format.Decimals = row.Decimals;
    // Answers any name with the row's number, so the memo's "[V]" is the only thing that shows in
    // the page and the formatting is tested alone.
    report.OnGetValue = [&](const std::string&, TfrValue& v) { v.SetNumber(row.Value); };
    report.PrepareReport();
    ASSERT_EQ(report.PreparedPages().at(0).Objects.size(), 1u);
    // value(0) gives an empty string when the object has no lines, so a memo that printed nothing
    // fails as a mismatch and doesn't stop the run.
    EXPECT_EQ(report.PreparedPages()[0].Objects[0].Lines.value(0).toStdString(), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportNumberFormats,
    ::testing::Values(CFormatRow{"general", TfrFormat::Kind::General, "", '.', 0, 12.5, "12.5"},
                      CFormatRow{"general_int", TfrFormat::Kind::General, "", '.', 0, 1234567, "1234567"},
                      CFormatRow{"mask_comma", TfrFormat::Kind::Mask, "##0.###", ',', 0, 1234.56789, "1234,568"},
                      CFormatRow{"mask_trailing", TfrFormat::Kind::Mask, "##0.###", '.', 0, 2.5, "2.5"},
                      CFormatRow{"mask_small", TfrFormat::Kind::Mask, "##0.###", '.', 0, 0.0004, "0"},
                      CFormatRow{"mask_negative", TfrFormat::Kind::Mask, "##0.###", '.', 0, -7.25, "-7.25"},
                      CFormatRow{"fixed2", TfrFormat::Kind::Fixed, "", ',', 2, 3.14159, "3,14"},
                      CFormatRow{"fixed_half_up", TfrFormat::Kind::Fixed, "", '.', 2, 1.005, "1.01"},
                      CFormatRow{"fixed0", TfrFormat::Kind::Fixed, "", '.', 0, 2.5, "3"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct CFloatRow {
    const char* Name;
    const char* Picture;
    double Value;
    const char* Expected;
};

// Needs no fixture of its own, since FormatFloat turns a picture and a number into a string
// without the report or its fonts.
class FormatFloatTable : public ::testing::TestWithParam<CFloatRow> {};

TEST_P(FormatFloatTable, MatchesTheClassLibrary) {
    EXPECT_EQ(Helper::FormatFloat(GetParam().Picture, GetParam().Value), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFloatTable,
    ::testing::Values(CFloatRow{"zeros", "0.00", 1.5, "1.50"}, CFloatRow{"hash_drop", "#.##", 0.5, ".5"},
                      CFloatRow{"grouping", "#,##0.0", 1234567.89, "1,234,567.9"},
                      CFloatRow{"lead_zeros", "000", 7, "007"}, CFloatRow{"neg_zero", "0.0", -0.04, "0.0"},
                      CFloatRow{"sections_neg", "0.0;(0.0)", -2, "(2.0)"},
                      CFloatRow{"sections_zero", "0.0;-0.0;'ноль'", 0, "ноль"},
                      CFloatRow{"literal", "0.0 'л'", 12.34, "12.3 л"}, CFloatRow{"general", "", 0.1, "0.1"},
                      CFloatRow{"round_half", "0", -2.5, "-3"}, CFloatRow{"carry", "0.00", 9.999, "10.00"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FormatDateTime, WritesThePictureLetters) {
    // 17.12.2026 09:05:07.045
    const double t = 46373 + (9 * 3600 + 5 * 60 + 7.045) / 86400.0;
    EXPECT_EQ(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", t), "17.12.2026 09:05:07");
    EXPECT_EQ(Helper::FormatDateTime("dd.mm.yy hh:nn:ss", t), "17.12.26 09:05:07");
    // The same letters have two meanings: "m" after the day is the month, 12, but "mm" straight
    // after the hour is the minutes, 05. Minutes can also be written "nn", as above, whatever
    // stands before them.
    EXPECT_EQ(Helper::FormatDateTime("d.m.yy h:mm", t), "17.12.26 9:05");
    // "zzz" prints the milliseconds with their leading zero, and the quoted letter is copied as it
    // is and not read as part of the picture.
    EXPECT_EQ(Helper::FormatDateTime("hh:nn:ss.zzz 'в' dd", t), "09:05:07.045 в 17");
}

TEST_F(ReportEngine, SavedOpenedAndExportedReportsAgreeWithCyrillicEverywhere) {
    CListReport r;
    // The second name carries the characters that have a meaning in the target formats: "&" in
    // HTML, braces and the backslash in RTF. The values add up to the 15 looked for below.
    r.Data = {{"Ёлка «Север»", TfrValue::FromNumber(10)}, {"Жук & {скобки}\\", TfrValue::FromNumber(5)}};
    r.Report.PrepareReport();
    const std::string frp = Path("list.frp"), txt1 = Path("a.txt"), txt2 = Path("b.txt");
    ASSERT_TRUE(r.Report.Export(frp, TfrReport::FormatOfFile(frp)));
    ASSERT_TRUE(r.Report.Export(txt1, TfrExportFormat::Text));

    // This report has no template, dataset or handler. What it exports can come only from the
    // saved pages, so equal text files show that saving and opening lost nothing the text export
    // uses.
    TfrReport opened;
    ASSERT_TRUE(opened.LoadPreparedReport(frp));
    ASSERT_EQ(opened.PreparedPages().size(), 1u);
    ASSERT_TRUE(opened.Export(txt2, TfrExportFormat::Text));
    EXPECT_EQ(ReadFile(txt1), ReadFile(txt2));

    const std::string pdf = Path("o.pdf"), html = Path("o.html"), rtf = Path("o.rtf");
    ASSERT_TRUE(opened.Export(pdf, TfrReport::FormatOfFile(pdf)));
    ASSERT_TRUE(opened.Export(html, TfrReport::FormatOfFile(html)));
    ASSERT_TRUE(opened.Export(rtf, TfrReport::FormatOfFile(rtf)));
    const std::string text = ReadFile(txt1);
    const std::string pdfText = ::Test::PdfText(pdf);
    const std::string htmlText = ReadFile(html);
    for (const char* s : {"Ёлка «Север»", "Итого: 15", "Страница 1/1"}) {
        EXPECT_NE(text.find(s), std::string::npos) << s;
        EXPECT_NE(pdfText.find(s), std::string::npos) << s;
        EXPECT_NE(htmlText.find(s), std::string::npos) << s;
    }
    // The ampersand is written as an entity, while braces and the backslash mean nothing in HTML
    // and stay as they are.
    EXPECT_NE(htmlText.find("Жук &amp; {скобки}\\"), std::string::npos);
    // RTF: Cyrillic as \u escapes, braces and backslashes escaped.
    const std::string rtfText = ReadFile(rtf);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // file begins.
    EXPECT_EQ(rtfText.rfind("{\\rtf1", 0), 0u);
    // Each letter is written as its decimal code, U+0401 being 1025, followed by a "?" for readers
    // that don't know the escape.
    EXPECT_NE(rtfText.find("\\u1025?\\u1083?\\u1082?\\u1072?"), std::string::npos);  // Ёлка
    // The opening brace of the word in braces, escaped, and then its first letter, U+0441, which
    // is 1089. The next check finds the closing brace and the backslash that follows it, each with
    // a backslash of its own.
    EXPECT_NE(rtfText.find("\\{\\u1089?"), std::string::npos);
    EXPECT_NE(rtfText.find("\\}\\\\"), std::string::npos);
    // A file of another kind is refused and leaves the pages as they were.
    EXPECT_FALSE(opened.LoadPreparedReport(txt1));
    EXPECT_EQ(opened.PreparedPages().size(), 1u);
}

TEST_F(ReportEngine, ChartPictureIsKeptAsVectors) {
    TfrReport report;
    TfrChartView* chart =
        report.AddPage()->AddBand(TfrBandType::ReportTitle, "t", 200)->AddChart("chGraph", 0, 0, 400, 200);
    int calls = 0;
    // Drawn with ordinary painter calls while the report is prepared; the prepared object keeps
    // the drawing as a picture, and the export works from that.
    chart->OnDraw = [&](QPainter& p, const QRectF& rect) {
        ++calls;
        p.drawLine(rect.topLeft(), rect.bottomRight());
        QFont font("Liberation Sans");
        font.setPixelSize(120);
        p.setFont(font);
        p.drawText(rect.center(), "График");
    };
    // One pass only, so the drawing callback is expected exactly once; a second pass would prepare
    // the chart again.
    report.DoublePass = false;
    report.PrepareReport();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(report.PreparedPages()[0].Objects.size(), 1u);
    EXPECT_EQ(report.PreparedPages()[0].Objects[0].type, TfrPreparedObject::Type::Picture);
    EXPECT_GT(report.PreparedPages()[0].Objects[0].Picture.size(), 0u);
    const std::string pdf = Path("chart.pdf");
    ASSERT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
    EXPECT_NE(::Test::PdfText(pdf).find("График"), std::string::npos);  // text stays text, not pixels
    // Lookup by name gives the very object that AddChart returned, and a null pointer for a name
    // that no object has.
    EXPECT_EQ(report.FindObject("chGraph"), chart);
    EXPECT_EQ(report.FindObject("chNone"), nullptr);
}

}  // namespace

namespace {

TEST_F(ReportEngine, DetailRowsUnderEachMasterRowWithTheirOwnSums) {
    TfrReport report;
    TfrPage* page = report.AddPage();
    std::vector<std::vector<double>> fills = {{10, 20}, {}, {5}};
    // Both cursors are shared by the two datasets and the value handler. The detail rows are
    // looked up as fills[car], so the master has to stand on a valid car whenever the detail
    // dataset is asked for its end.
    int car = 0, fill = 0;
    TfrUserDataset cars("dsCars");
    cars.OnFirst = [&] { car = 0; };
    cars.OnNext = [&] { ++car; };
    cars.OnCheckEOF = [&](bool& eof) { eof = car >= static_cast<int>(fills.size()); };
    TfrUserDataset rows("dsFills");
    // Called anew for each car, which is what starts the fills and their line numbers from the
    // beginning under each master row.
    rows.OnFirst = [&] { fill = 0; };
    rows.OnNext = [&] { ++fill; };
    rows.OnCheckEOF = [&](bool& eof) { eof = fill >= static_cast<int>(fills[car].size()); };
    TfrBand* master = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    master->Dataset = &cars;
    master->AddMemo("m", 0, 0, 300, 16, "Машина [LINE#]");
    TfrBand* detail = page->AddBand(TfrBandType::DetailData, "DetailData1", 16);
    detail->Dataset = &rows;
    detail->AddMemo("d", 20, 0, 300, 16, "заправка [LINE#]: [Fill]");
    // Prints once under each car, also under the second one, which has no fills and shows a sum of
    // 0.
    page->AddBand(TfrBandType::DetailFooter, "DetailFooter1", 16)
        ->AddMemo("df", 20, 0, 300, 16, "по машине: [sum([Fill], DetailData1)]");
    // A sum over the detail band starts afresh with each master row, so after the last car it
    // holds that car's 5 and not the 35 of all fills. The line number here is that of the master
    // rows, 3.
    TfrBand* one = page->AddBand(TfrBandType::ReportSummary, "ReportSummary1", 16);
    one->AddMemo("s", 0, 0, 300, 16, "всего: [sum([Fill], DetailData1)] машин [LINE#]");
    // Footers and the summary may ask for a value after a dataset has ended, when car is 3 or fill
    // is past the last entry; both are checked before indexing, car first because fills[car]
    // depends on it.
    report.OnGetValue = [&](const std::string& name, TfrValue& v) {
        if (name == "Fill" && car < static_cast<int>(fills.size()) && fill < static_cast<int>(fills[car].size()))
            v.SetNumber(fills[car][fill]);
    };
    report.DoublePass = false;
    report.PrepareReport();
    std::vector<std::string> lines;
    // Takes the objects in the order they were placed, which for these one-line bands is the order
    // of reading down the page.
    for (const auto& o : report.PreparedPages().at(0).Objects) lines.push_back(o.Lines.value(0).toStdString());
    EXPECT_EQ(lines, (std::vector<std::string>{"Машина 1", "заправка 1: 10", "заправка 2: 20", "по машине: 30",
                                               "Машина 2", "по машине: 0", "Машина 3", "заправка 1: 5", "по машине: 5",
                                               "всего: 5 машин 3"}));
}

TEST_F(ReportEngine, FixedRecordCountsAndTheUserDatasetRange) {
    TfrReport report;
    TfrPage* page = report.AddPage();
    TfrBand* single = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    // With no dataset the band simply prints this many times.
    single->RecordCount = 3;
    single->AddMemo("m", 0, 0, 100, 16, "[LINE#]");
    report.DoublePass = false;
    report.PrepareReport();
    EXPECT_EQ(report.PreparedPages()[0].Objects.size(), 3u);

    TfrUserDataset ranged("ds");
    // The dataset has no callbacks and ends after two records by its range. Once it is attached it
    // decides the count, although RecordCount is still 3, and the second preparation replaces the
    // earlier pages: 2 objects, not 5.
    ranged.RangeEndCount = 2;
    single->Dataset = &ranged;
    report.PrepareReport();
    EXPECT_EQ(report.PreparedPages()[0].Objects.size(), 2u);
}

}  // namespace

#include <QImage>

namespace {

// One alignment code with the place its text should take. Horz and Vert are written out by hand
// and not worked out from Align, so the test doesn't repeat the engine's own decoding.
struct CAlignRow {
    const char* Name;
    int Align;
    char Horz;  // 'L', 'C', 'R'
    char Vert;  // 'T', 'M', 'B'
};

class ReportAlignment : public ReportEngine, public ::testing::WithParamInterface<CAlignRow> {};

// Renders one tall, wide cell and finds where its text's ink is.
TEST_P(ReportAlignment, PlacesTheTextInTheCell) {
    const CAlignRow& row = GetParam();
    // The page is put together by hand and drawn directly, without a template or a preparation. At
    // scale 1.0 a page unit is one pixel, so the bounds below are pixel positions in the 400 by
    // 200 cell.
    TfrPreparedPage page;
    page.Width = 400;
    page.Height = 200;
    TfrPreparedObject o;
    o.Rect = QRectF(0, 0, 400, 200);
    o.Lines = {"Текст"};
    o.FontName = "Arial";
    o.FontSize = 10;
    o.Alignment = static_cast<quint8>(row.Align);
    page.Objects.push_back(o);
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // Lives in a block of its own, so that painting has ended before the pixels are read.
        QPainter painter(&image);
        frEngine::DrawPage(painter, page, 1.0);
    }
    // The limits start inside out, so the first dark pixel sets all four. If nothing was drawn,
    // right stays -1 and the assertion after the loops stops the test before a middle is computed
    // from these values.
    int left = 400, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing drawn";
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    switch (row.Horz) {
        case 'L':
            EXPECT_LT(left, 10);
            break;
        case 'R':
            EXPECT_GT(right, 390);
            break;
        default:
            EXPECT_NEAR(cx, 200, 6);
    }
    // The limits leave room because the ink of a word is smaller than its line: a line set at the
    // very bottom still has space below its letters.
    switch (row.Vert) {
        case 'T':
            EXPECT_LT(top, 20);
            break;
        case 'B':
            EXPECT_GT(bottom, 185);
            break;
        default:
            EXPECT_NEAR(cy, 100, 8);
    }
}

// The codes add up from a horizontal and a vertical part: 10 is 8 + 2, middle and centred, and 17
// is 16 + 1, bottom and right. 11 is 8 + 3, justified, and a single line of that kind is expected
// at the left.
INSTANTIATE_TEST_SUITE_P(Codes, ReportAlignment,
                         ::testing::Values(CAlignRow{"left", 0, 'L', 'T'}, CAlignRow{"right", 1, 'R', 'T'},
                                           CAlignRow{"center", 2, 'C', 'T'}, CAlignRow{"middle", 8, 'L', 'M'},
                                           CAlignRow{"justify_middle", 11, 'L', 'M'},
                                           CAlignRow{"center_middle", 10, 'C', 'M'},
                                           CAlignRow{"right_bottom", 17, 'R', 'B'}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#include <QPrinter>

namespace {

TEST_F(ReportEngine, LandscapeAndPortraitSheetsInPdfAndOnThePrinter) {
    TfrReport report;
    report.DoublePass = false;
    TfrPage* portrait = report.AddPage();
    portrait->AddBand(TfrBandType::ReportTitle, "t1", 20)->AddMemo("a", 0, 0, 300, 20, "Книжный лист");
    TfrPage* landscape = report.AddPage();
    // Page sizes are in tenths of a millimetre: 2970 is 297 mm, or 842 points in the PDF, and 2100
    // is 210 mm, or 595 points. Swapping the two is all that turns the sheet.
    landscape->pgWidth = 2970;
    landscape->pgHeight = 2100;
    // Placed from 900 to 1050 units on purpose. At the scale that makes A4's 297 mm 1069.2 units,
    // a portrait sheet is 756 wide, so this text would be lost if the page were drawn on one.
    landscape->AddBand(TfrBandType::ReportTitle, "t2", 20)->AddMemo("b", 900, 0, 150, 20, "Край");
    report.PrepareReport();
    ASSERT_EQ(report.PreparedPages().size(), 2u);
    const std::string pdf = Path("sheets.pdf");
    ASSERT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
    // Given a page range, pdfinfo prints a size for each page in it, which is how the two
    // orientations are told apart.
    const std::string info = ::Test::RunCommand("pdfinfo -f 1 -l 2 '" + pdf + "'");
    EXPECT_NE(info.find("Page    1 size:  595 x 842"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  842 x 595"), std::string::npos) << info;
    EXPECT_NE(::Test::PdfText(pdf).find("Край"), std::string::npos);  // not cut off at a portrait edge

    // The printer path draws the same pages (here into a PDF file of the printer).
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string printed = Path("printed.pdf");
    printer.setOutputFileName(QString::fromStdString(printed));
    // Prints from page 2 to page 2, so the file has one page, and it must be the landscape one
    // with its far-right text.
    ASSERT_TRUE(report.PrintPreparedReport(printer, 2, 2));
    EXPECT_EQ(::Test::PdfPages(printed), 1);
    EXPECT_NE(::Test::PdfText(printed).find("Край"), std::string::npos);
}

}  // namespace

namespace {

// A table whose middle cell wraps over several lines while its neighbours stay on one, the
// shape of a waybill or a summary row: rows that grow with their text, and fixed rows whose
// middle-aligned cells run over their frame, in font sizes whose line height is above and below
// the text export's row height.
struct CWrapRow {
    const char* Name;
    double FontSize;
    int Align;
    bool Stretched;
    // At most 4, the number of words the test has to choose from.
    int Words;  // of the wrapped cell
};

class TextExportOfWrappedRows : public ReportEngine, public ::testing::WithParamInterface<CWrapRow> {};

TEST_P(TextExportOfWrappedRows, KeepEachRowTogetherInRowOrder) {
    const CWrapRow& param = GetParam();
    CListReport r;
    // The cast holds because the master band of CListReport has only memos; a chart or other
    // object added to it would break this loop.
    for (const auto& object : r.Master->Objects()) {
        auto* memo = static_cast<TfrMemoView*>(object.get());
        memo->FontSize = param.FontSize;
        memo->Stretched = param.Stretched;
        memo->FrameTyp = frAll;
        memo->Alignment = param.Align;
    }
    // Narrows the name column from 170 units to 60 so that the words have to wrap.
    r.Master->Objects()[1]->dx = 60;
    const char* words[] = {"ряд", "альфа", "бета", "гамма"};
    for (int i = 1; i <= 6; ++i) {
        std::string name;
        // Each word carries its row's number: row 2 with three words reads "ряд2 альфа2 бета2",
        // and its value is 102. Any piece found in the export can so be traced to its row, which
        // works while row numbers have a single digit.
        for (int w = 0; w < param.Words; ++w) name += (w ? " " : "") + std::string(words[w]) + std::to_string(i);
        r.Data.push_back({name, TfrValue::FromNumber(100 + i)});
    }
    r.Report.PrepareReport();
    const std::string txt = Path("wrapped.txt");
    ASSERT_TRUE(r.Report.Export(txt, TfrExportFormat::Text));
    const std::string text = ReadFile(txt);
    // Each line of text holds pieces of one table row at most, the rows follow each other in
    // order, and each row's words keep theirs.
    std::istringstream lines(text);
    std::string line;
    int lastRow = 0;
    std::vector<std::string> seen;
    // Group 2 is the row number after a word, group 3 the last digit of a value such as 102. Other
    // numbers in the report don't match: line numbers stand alone, and the total of 101 to 106 is
    // 621, with no "10" in it.
    static const std::regex piece("(ряд|альфа|бета|гамма)([0-9])|10([0-9])");
    while (std::getline(lines, line)) {
        std::set<int> rows;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), piece); it != std::sregex_iterator(); ++it) {
            rows.insert(std::stoi((*it)[2].matched ? (*it)[2].str() : (*it)[3].str()));
            if ((*it)[1].matched) seen.push_back((*it)[1].str() + (*it)[2].str());
        }
        EXPECT_LE(rows.size(), 1u) << "\"" << line << "\"\n" << text;
        // Title, header, total and page footer hold no such piece and say nothing about the order
        // of rows.
        if (rows.empty()) continue;
        // Equal is allowed, because a wrapped row goes on over several lines; a smaller number
        // would mean an earlier row's text came after a later row's.
        EXPECT_GE(*rows.begin(), lastRow) << "\"" << line << "\"\n" << text;
        lastRow = *rows.begin();
    }
    // Row by row, and the words within each row in the order they were put into the name: a word
    // lost, doubled or moved makes the lists differ.
    std::vector<std::string> expected;
    for (int i = 1; i <= 6; ++i)
        for (int w = 0; w < param.Words; ++w) expected.push_back(words[w] + std::to_string(i));
    EXPECT_EQ(seen, expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextExportOfWrappedRows,
    ::testing::Values(CWrapRow{"small_top", 8, Report::alLeft, true, 4},
                      CWrapRow{"normal_middle", 10, Report::alLeft | Report::alMiddle, true, 4},
                      CWrapRow{"large_middle", 12, Report::alCenter | Report::alMiddle, true, 3},
                      CWrapRow{"normal_bottom", 10, Report::alRight | Report::alBottom, true, 4},
                      CWrapRow{"fixed_rows_overflowing", 10, Report::alCenter | Report::alMiddle, false, 2},
                      CWrapRow{"fixed_small_rows_overflowing", 8, Report::alLeft | Report::alMiddle, false, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// A template page whose bands print nothing (a message page hidden because there is data)
// leaves no page of its own, while a report with nothing at all still prints its first page.
TEST_F(ReportEngine, TemplatePageThatPrintsNothingLeavesNoPage) {
    CListReport r;
    TfrPage* message = r.Report.AddPage();
    TfrBand* band = message->AddBand(TfrBandType::MasterData, "EmptyBand", 40);
    band->RecordCount = 1;
    band->AddMemo("mmEmpty", 0, 0, 300, 40, "Ничего не найдено");
    // Asks about the data at each preparation, so the same template hides the message now and
    // shows it after Data is cleared below.
    band->OnBeforePrint = [&](TfrBand& b) { b.Visible = r.Data.empty(); };
    message->AddBand(TfrBandType::PageFooter, "PageFooter1", 20)
        ->AddMemo("mmPage", 400, 0, 280, 20, "Страница [PAGE#]/[TOTALPAGES]");
    r.Data = {{"a", TfrValue::FromNumber(1)}};
    r.Report.PrepareReport();
    // The message page has a page footer as well, but a footer alone doesn't make a page. If it
    // did, there would be two pages and the first would read "1/2".
    ASSERT_EQ(r.Report.PreparedPages().size(), 1u);
    const std::string pdf = Path("one.pdf");
    ASSERT_TRUE(r.Report.Export(pdf, TfrExportFormat::Pdf));
    EXPECT_NE(::Test::PdfText(pdf).find("Страница 1/1"), std::string::npos);

    r.Data.clear();
    r.Report.PrepareReport();
    EXPECT_EQ(r.Report.PreparedPages().size(), 2u);  // title page and the message

    TfrReport bare;
    TfrBand* hidden = bare.AddPage()->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    // Nothing but a page footer is left to print, the case in which the first page has to come out
    // all the same.
    hidden->Visible = false;
    bare.Page(0)->AddBand(TfrBandType::PageFooter, "PageFooter1", 20)->AddMemo("f", 0, 0, 200, 20, "[PAGE#]");
    bare.PrepareReport();
    EXPECT_EQ(bare.PreparedPages().size(), 1u);
}

}  // namespace

#include "foundation/reportengine/TextLayout.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace {

// A memo whose widest word is wider than the memo is set smaller until that word fits, never
// below 6 pt; the row grows with the size used. Cells of the stop list's layout: the 72-unit
// bold header, the 36-unit row number column.
struct CFitRow {
    const char* Name;
    const char* Text;
    double Width;  // units, frame to frame
    bool Bold;
    bool Shrinks;  // smaller than the memo's 10 pt
    bool Cut;      // no size fits: the word is cut as before, at the memo's own size
};

class ReportWordFit : public ReportEngine, public ::testing::WithParamInterface<CFitRow> {};

TEST_P(ReportWordFit, SetsTheWidestWordWholeAtTheLargestSizeThatFits) {
    const CFitRow& row = GetParam();
    TfrReport report;
    report.DoublePass = false;
    TfrBand* band = report.AddPage()->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->RecordCount = 1;
    TfrMemoView* memo = band->AddMemo("m", 0, 0, row.Width, 18, row.Text);
    memo->Bold = row.Bold;
    memo->FrameTyp = frAll;
    memo->Stretched = true;
    TfrMemoView* next = band->AddMemo("n", row.Width, 0, 100, 18, "сосед");
    next->Alignment = Report::alRight;  // far from the tested text, so paper keeps the words apart
    next->Stretched = true;
    ASSERT_TRUE(report.PrepareReport());
    const auto& objects = report.PreparedPages().at(0).Objects;
    ASSERT_EQ(objects.size(), 2u);
    const TfrPreparedObject& o = objects[0];
    const QString text = QString::fromUtf8(row.Text);
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    // The room for text: the memo's width less the gap on both sides, turned from report units
    // into the units the font metrics measure in.
    const double inner = (row.Width - 2 * frEngine::kGapX) * frEngine::kScale;
    // Measures the widest single word at a given size. Words and not the whole text decide the
    // size, since the text itself may wrap.
    const auto widest = [&](double points) {
        double w = 0;
        for (const QString& word : words)
            w = std::max(w, frEngine::Metrics("Arial", points, row.Bold).horizontalAdvance(word));
        return w;
    };

    if (row.Cut) {
        EXPECT_EQ(o.FontSize, 10);
        EXPECT_GT(o.Lines.size(), 1);
        // Joining without a blank gives the text back only because the case that is cut is one
        // long word.
        EXPECT_EQ(o.Lines.join(""), text);  // cut by characters, nothing lost
        // Confirms the case is what it claims: even at the smallest permitted size the word is
        // wider than the room.
        EXPECT_GT(widest(frEngine::kMinFitPoints), inner);
    } else {
        if (row.Shrinks) {
            EXPECT_LT(o.FontSize, 10);
            EXPECT_GE(o.FontSize, frEngine::kMinFitPoints);
            // The largest half point that fits: half a point more and the word would not.
            EXPECT_GT(widest(o.FontSize + 0.5), inner) << o.FontSize;
        } else {
            EXPECT_EQ(o.FontSize, 10);
        }
        EXPECT_LE(widest(o.FontSize), inner);
        // Every line is made of whole words of the text, in order.
        EXPECT_EQ(o.Lines.join(' ').split(' ', Qt::SkipEmptyParts), words) << o.Lines.join('|').toStdString();
    }
    // The row is as high as its lines at the size used, or its own 18 units; the neighbour
    // reaches down with it.
    const double need = o.Lines.size() * frEngine::LineHeight("Arial", o.FontSize, row.Bold) + 2 * frEngine::kGapY;
    EXPECT_NEAR(o.Rect.height(), std::max(18.0, need), 1e-9);
    EXPECT_NEAR(objects[1].Rect.height(), o.Rect.height(), 1e-9);
    EXPECT_EQ(objects[1].FontSize, 10);

    // Paper shows the same: no text below 6 pt, the words whole.
    const std::string pdf = Path("fit.pdf");
    ASSERT_TRUE(report.Export(pdf, TfrExportFormat::Pdf));
    // Lists each printed word with its box in points. Error output is dropped so that it can't mix
    // with the words.
    const std::string bbox = ::Test::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    static const std::regex box(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<std::string> printed;
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), box); it != std::sregex_iterator(); ++it) {
        printed.push_back((*it)[5].str());
        // Bottom less top edge of the box, that is the height of the printed word.
        EXPECT_GE(std::stod((*it)[4]) - std::stod((*it)[2]), 6.0) << (*it)[5].str();
    }
    // A cut word is printed in pieces, so there is no whole word to look for.
    if (row.Cut) return;
    // The word list is HTML, where special characters are escaped, so the words are escaped the
    // same way before they are compared.
    for (const QString& word : words)
        EXPECT_NE(std::find(printed.begin(), printed.end(), word.toHtmlEscaped().toStdString()), printed.end())
            << word.toStdString() << " not printed whole";
}

// The pairs sit on both sides of the limit: in 36 units "9999" fits at 10 points and "10000"
// doesn't. The address heading wraps over lines yet keeps its size, since no single word of it is
// too wide.
INSTANTIATE_TEST_SUITE_P(
    Cells, ReportWordFit,
    ::testing::Values(CFitRow{"duration_header", "Длительность, час:мин", 72, true, true, false},
                      CFitRow{"row_10000", "10000", 36, false, true, false},
                      CFitRow{"row_123456", "123456", 36, false, true, false},
                      CFitRow{"row_9999_fits", "9999", 36, false, false, false},
                      CFitRow{"header_fits", "п/п", 36, true, false, false},
                      CFitRow{"wrapped_words_fit", "Период остановки по адресу", 72, false, false, false},
                      CFitRow{"word_too_long_even_at_6pt", "Автотранспортноеэкспедиционноепредприятие", 36, false,
                              false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A title wraps between words but never between a date and its time, at whatever width the
// title memo has (the width of a landscape or portrait page, a narrower header cell).
TEST_F(ReportEngine, TitleWrapKeepsEachDateWithItsTime) {
    const QString title = QString::fromUtf8(
        "Отчёт по заправкам и сливам по машине Газель (А123ВС) за период с 14.11.26 00:00 по 14.11.26 23:59, "
        "печать 15.11.2026 08:05:10");
    // A line that ends in a date has sent its time to the next one, and a line that starts with a
    // time has left its date behind. Two to four digits for the year cover both 14.11.26 and
    // 15.11.2026.
    static const QRegularExpression dateAtEnd(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{2,4}$"));
    static const QRegularExpression timeAtStart(QStringLiteral("^\\d\\d:\\d\\d"));
    int wrapped = 0;
    for (double width = 160; width <= 700; width += 4) {
        const QStringList lines = frEngine::WrapText(title, "Arial", 10, 1, width, true);
        if (lines.size() > 1) ++wrapped;
        // Each break takes out exactly one ordinary blank, so joining the lines with blanks gives
        // the title back; any other kind of blank left in a line would fail here too.
        EXPECT_EQ(lines.join(QChar(0x20)).toStdString(), title.toStdString()) << width;
        for (const QString& line : lines) {
            EXPECT_FALSE(dateAtEnd.match(line).hasMatch()) << width << ": " << lines.join('|').toStdString();
            EXPECT_FALSE(timeAtStart.match(line).hasMatch()) << width << ": " << lines.join('|').toStdString();
        }
    }
    // 136 widths are tried. Most have to wrap the title, or the checks above would have looked at
    // single lines only.
    EXPECT_GT(wrapped, 100);
}

// A blank that ends a header's line ("Расход на \nчас работы \nдвиг., л") and falls where the
// line breaks leaves no empty line behind, at every width that wraps it.
TEST_F(ReportEngine, BlankAtALineBreakMakesNoEmptyLine) {
    const QString text = QString::fromUtf8("Расход на \nчас работы \nдвиг., л");
    // The width at which "час работы" just fits without the blank after it, brought back from the
    // font's measure to the units WrapText takes. From here up in quarter units, the trailing
    // blank is what meets the edge.
    const double exact = frEngine::Metrics("Arial", 10, 1).horizontalAdvance(QString::fromUtf8("час работы")) /
                         frEngine::kScale;
    for (double width = exact; width < exact + 3; width += 0.25) {
        const QStringList lines = frEngine::WrapText(text, "Arial", 10, 1, width, true);
        for (const QString& line : lines) EXPECT_FALSE(line.isEmpty()) << width << ": " << lines.join('|').toStdString();
    }
}

// Five-digit row numbers print a little smaller than four-digit ones, six-digit smaller still,
// and the row of each stays one line high.
TEST_F(ReportEngine, RowNumbersFromTenThousandOnStayOnOneLine) {
    TfrReport report;
    report.DoublePass = false;
    TfrBand* band = report.AddPage()->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->RecordCount = 1;
    int number = 0;
    auto* memo = band->AddMemo("m", 0, 0, 36, 18, "[N]");
    // The cell is free to grow, so a height that stays at 18 shows that the number didn't wrap.
    memo->Stretched = true;
    report.OnGetValue = [&](const std::string&, TfrValue& v) { v.SetNumber(number); };
    std::vector<double> sizes;
    // The lowest and highest five-digit numbers with their neighbours on both sides. The handler
    // reads number by reference, so each preparation prints the new one.
    for (int n : {9999, 10000, 99999, 100000}) {
        number = n;
        report.PrepareReport();
        const TfrPreparedObject& o = report.PreparedPages().at(0).Objects.at(0);
        EXPECT_EQ(o.Lines, QStringList{QString::number(n)});
        EXPECT_NEAR(o.Rect.height(), 18, 1e-9) << n;
        sizes.push_back(o.FontSize);
    }
    EXPECT_EQ(sizes[0], 10);
    EXPECT_LT(sizes[1], 10);
    // Numbers of equal length may share a size, but the wider one may not be larger; only the
    // sixth digit must make it smaller again.
    EXPECT_LE(sizes[2], sizes[1]);
    EXPECT_LT(sizes[3], sizes[2]);
    EXPECT_GE(sizes[3], frEngine::kMinFitPoints);
}

}  // namespace

#include "tests/support/WorkbookPrint.h"

namespace {

// Adds nothing to ReportEngine but a suite name of its own for the tests that go through a
// workbook.
class WorkbooksAsPages : public ReportEngine {};

// Three portrait pages of a list, then a landscape page of four graphs two by two: the
// workbook prints each on its own side at its own size, the graphs on the last page, as many
// pages as the report (one sheet a side: a portrait page of rows would not fit a turned one).
TEST_F(WorkbooksAsPages, PortraitTablesAndATurnedPageOfGraphsPrintOnTheirOwnSides) {
    if (!::Test::HasLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    CListReport r;
    for (int i = 0; i < 140; ++i) r.Data.push_back({"Машина " + std::to_string(i + 1), TfrValue::FromNumber(1)});
    TfrPage* graphs = r.Report.AddPage();
    graphs->pgWidth = 2970;
    graphs->pgHeight = 2100;
    TfrBand* band = graphs->AddBand(TfrBandType::ReportTitle, "Graphs", 600);
    graphs->AddBand(TfrBandType::PageFooter, "GraphsFooter", 20)
        ->AddMemo("mmGraphsPage", 700, 0, 280, 20, "Страница [PAGE#]/[TOTALPAGES]");
    for (int k = 0; k < 4; ++k) {
        // k % 2 picks the column and k / 2 the row, giving corners at (0, 0), (500, 0), (0, 292)
        // and (500, 292). A gap of 4 units stays between graphs, and the lowest edge, 292 + 288 =
        // 580, is within the band's 600.
        TfrChartView* chart = band->AddChart("chGraph" + std::to_string(k), k % 2 * 500, k / 2 * 292, 496, 288);
        // k is captured by value because the drawing happens in PrepareReport, after the loop has
        // ended. The line leans by (k + 1) / 5 of the width, so no two graphs look alike.
        chart->OnDraw = [k](QPainter& p, const QRectF& rect) {
            p.drawRect(rect);
            p.drawLine(rect.bottomLeft(), rect.topLeft() + QPointF(rect.width() * (k + 1) / 5, 0));
        };
    }
    ASSERT_TRUE(r.Report.PrepareReport());
    ASSERT_EQ(r.Report.PreparedPages().size(), 4u);
    WorkbookPrint::ExpectPrintsAsPages({{"TurnedPages", &r.Report, {}}}, m_Folder);
}

}  // namespace

namespace {

// A list on A5 turned on its side prints on that paper, as many pages as the report.
TEST_F(WorkbooksAsPages, AnA5ListPrintsOnA5) {
    if (!::Test::HasLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    CListReport r;
    TfrPage& page = *r.Report.Page(0);
    page.pgWidth = 2100;
    page.pgHeight = 1480;
    // 60 rows of 16 units take 960, while the turned A5 sheet is only about 533 high at the scale
    // that makes A4 1069.2, so the list has to break over pages and the page count says something.
    for (int i = 0; i < 60; ++i) r.Data.push_back({"Машина " + std::to_string(i + 1), TfrValue::FromNumber(2)});
    ASSERT_TRUE(r.Report.PrepareReport());
    ASSERT_GE(r.Report.PreparedPages().size(), 2u);
    const std::string workbook = Path("a5.xlsx");
    ASSERT_TRUE(r.Report.Export(workbook, TfrExportFormat::Excel));
    const auto pdfs = ::Test::ConvertWithLibreOffice({workbook}, "pdf", Path("lo"), Path("lo-home"));
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(::Test::PdfPages(pdfs[0]), static_cast<int>(r.Report.PreparedPages().size()));
    const std::string info = ::Test::RunCommand("pdfinfo '" + pdfs[0] + "'");
    // 210 mm is 595.3 points and 148 mm is 419.5. Only the whole points are fixed, as the decimals
    // depend on how the converter rounds the paper size.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595\\.\\d+ x 419\\.\\d+ pts"))) << info;
}

}  // namespace
