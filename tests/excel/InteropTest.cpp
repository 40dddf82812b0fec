// Workbooks exchanged with other programs: ours read by openpyxl and by headless LibreOffice,
// theirs read by us. Skipped when the programs are not installed.
#include "station/refdialogs/excel/Excel.h"

#include "platform/xlsx/Workbook.h"
#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using Xlsx::CValue;

// Gives the file's bytes unchanged: binary mode stops any translation of line endings, so the CSV
// comparisons below are exact. A file that cannot be opened yields an empty string, so a
// conversion that wrote nothing shows up as a mismatch with the expected text.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program; returns its standard output, fails the test on a bad exit.
std::string RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Allows two minutes for the start. The failures here are the non-fatal kind, because gtest's
    // ASSERT macros need a function returning void; the caller therefore goes on, with an empty
    // string when the program did not start.
    if (!p.waitForStarted(120000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    p.waitForFinished(180000);
    // QProcess keeps standard output and standard error apart by default, so a program's warnings
    // do not get into the text the tests compare. The error text is read only for the message on a
    // non-zero exit code.
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return out;
}

// The system's Python first: Debian's python3-openpyxl belongs to it, not to a python3 that a
// user's PATH may put ahead of it.
QString Python()
{
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        // Importing the module, rather than just starting the interpreter, is what proves a
        // candidate usable: a python3 without openpyxl exits with a non-zero code and the loop
        // moves on to the next one.
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        // A candidate that does not exist fails in waitForFinished, so its exit status and code
        // are not looked at.
        if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return candidate;
    }
    // An empty string means that neither interpreter can import openpyxl; HasOpenpyxl relies on
    // this.
    return {};
}

// Runs the search, and so an interpreter, on each call; the tests then call Python() once more to
// get the program itself.
bool HasOpenpyxl() { return !Python().isEmpty(); }

// Looks soffice up on the PATH, the same bare name that Soffice() starts.
bool HasSoffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// gtest builds a new fixture object for each test, so each has its own m_Folder: fixed names such
// as ours.xlsx do not collide, and one test cannot pick up another's output.
class InteropTest : public ::testing::Test {
protected:
    // Converts a file with LibreOffice, leaving the result in m_Folder. The target starts with the
    // new extension, optionally followed by a colon, the filter name and its options. The output
    // keeps the base name: ours.xlsx with target "xls" becomes ours.xls. Callers find the result
    // by that name, not through the returned string, which is empty.
    std::string Soffice(const std::string& target, const std::string& file)
    {
        const QString profile = QString::fromStdString("file://" + m_Folder.File("lo-profile"));
        RunProgram(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                        QStringLiteral("--convert-to"), QString::fromStdString(target),
                                        QStringLiteral("--outdir"), QString::fromStdString(m_Folder.Path().string()),
                                        QString::fromStdString(file)});
        return {};
    }

    // Our sample: the kinds of value the exchanges write.
    std::string WriteSample()
    {
        const std::string file = m_Folder / "ours.xlsx";
        Excel::CExcel excel(file, false);
        excel.AddSheet("Данные");
        // The sheet lists the tests expect do not hold Лист1, so it has to go before Close.
        // Deleting it after Данные is added leaves the workbook with a sheet throughout.
        excel.DeleteSheet("Лист1");
        excel.SetCell("Данные", 1, 1, std::string("ParamIdx"));
        // The semicolon, the quotes and the Cyrillic letters test escaping and encoding on the way
        // through the other programs.
        excel.SetCell("Данные", 1, 2, std::string("Значение; \"в кавычках\""));
        excel.SetCell("Данные", 2, 1, 1018.0);
        excel.SetCell("Данные", 2, 2, 0.125);
        excel.SetCell("Данные", 3, 1, System::TDateTime(46095.75));     // 14.03.2026 18:00
        excel.SetCell("Данные", 3, 2, System::TDateTime(8.0 / 24));     // 08:00:00
        excel.SetValues("Данные", 4, 1, 1, 1, CValue::FromBool(true));
        excel.AddSheet("Второй");
        // A lone cell away from the corner, C2, so that the used range of this sheet does not
        // start at A1.
        excel.SetCell("Второй", 2, 3, std::string("x"));
        // Closed before the path is returned, because callers hand the file to another program or
        // reader at once.
        excel.Close();
        return file;
    }

    ::Test::CTempFolder m_Folder{"torvel-interop"};
};

TEST_F(InteropTest, OpenpyxlReadsOurWorkbook)
{
    if (!HasOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string file = WriteSample();
    // After -c, the file name is sys.argv[1]. The script prints the sheet names, then the
    // coordinate, Python type and value of each filled cell, row by row; B4 is empty and is left
    // out.
    const std::string out = RunProgram(Python(),
                                {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print('|'.join(wb.sheetnames))
for row in wb['Данные'].iter_rows():
    for c in row:
        if c.value is not None:
            print(c.coordinate, type(c.value).__name__, c.value)
)"),
                                 QString::fromStdString(file)});
    // The types matter as much as the values: 1018.0 has to arrive as an int, 46095.75 as a
    // datetime, and 8/24, which has no whole days, as a bare time.
    const std::string expected = "Данные|Второй\n"
                                 "A1 str ParamIdx\n"
                                 "B1 str Значение; \"в кавычках\"\n"
                                 "A2 int 1018\n"
                                 "B2 float 0.125\n"
                                 "A3 datetime 2026-03-14 18:00:00\n"
                                 "B3 time 08:00:00\n"
                                 "A4 bool True\n";
    EXPECT_EQ(out, expected);
}

TEST_F(InteropTest, LibreOfficeConvertsOurWorkbookToTheSameValues)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string file = WriteSample();
    // Comma separated, double quotes, UTF-8; the first sheet.
    Soffice("csv:Text - txt - csv (StarCalc):44,34,76", file);
    const std::string csv = ReadAll(m_Folder / "ours.csv");
    // A quoted field doubles its inner quotes, so the first line ends in three: two for the last
    // inner quote and one closing the field. Row 4 has only A4 filled, and its trailing comma pads
    // it to the two columns of the sheet. The x of the second sheet does not appear.
    const std::string expected = "ParamIdx,\"Значение; \"\"в кавычках\"\"\"\n"
                                 "1018,0.125\n"
                                 "14.03.2026 18:00:00,08:00:00\n"
                                 "TRUE,\n";
    EXPECT_EQ(csv, expected);
}

// Our sample saved by LibreOffice as an Excel 97-2003 workbook reads back with its sheets in
// order and the same texts, numbers, moments and times of day.
TEST_F(InteropTest, OurWorkbookKeptAsXlsReadsBackTheSame)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string file = WriteSample();
    Soffice("xls", file);
    const std::string xls = m_Folder / "ours.xls";
    // Fatal, since nothing below means anything if the conversion left no .xls file.
    ASSERT_TRUE(Xlsx::CWorkbook::IsXls(xls));
    const Xlsx::CWorkbook ours = Xlsx::CWorkbook::Open(file);
    const Xlsx::CWorkbook old = Xlsx::CWorkbook::Open(xls);
    // Equal lists prove both the order and the presence of the sheets, which the dereferences of
    // Sheet() below depend on.
    ASSERT_EQ(old.SheetNames(), ours.SheetNames());
    const Xlsx::CSheet& sheet = *old.Sheet("Данные");
    EXPECT_EQ(sheet.Cell(1, 1), CValue::FromText("ParamIdx"));
    EXPECT_EQ(sheet.Cell(1, 2), CValue::FromText("Значение; \"в кавычках\""));
    EXPECT_EQ(sheet.Cell(2, 1), CValue::FromNumber(1018));
    EXPECT_EQ(sheet.Cell(2, 2), CValue::FromNumber(0.125));
    EXPECT_EQ(sheet.Cell(3, 1).Kind, CValue::Date);
    // Dates are compared by kind and serial rather than as whole values, so their display format
    // is not checked here. The tolerance of 1e-9 day is about 0.09 milliseconds.
    EXPECT_NEAR(sheet.Cell(3, 1).Num, 46095.75, 1e-9);
    EXPECT_EQ(sheet.Cell(3, 2).Kind, CValue::Date);
    EXPECT_NEAR(sheet.Cell(3, 2).Num, 8.0 / 24, 1e-9);
    EXPECT_EQ(old.Sheet("Второй")->Cell(2, 3), CValue::FromText("x"));
    // Through the wrapper, as the exchanges read it.
    Excel::CExcel excel(xls, true);
    int r = 0, c = 0, rows = 0, columns = 0;
    excel.UsedRange("Второй", r, c, rows, columns);
    // UsedRange gives the first row, the first column, then the counts of rows and columns: the
    // single cell C2 is 2, 3, 1, 1.
    EXPECT_EQ(std::vector<int>({r, c, rows, columns}), std::vector<int>({2, 3, 1, 1}));
    EXPECT_NEAR(excel.GetDateTime("Данные", 3, 2), 8.0 / 24, 1e-9);
}

// Each kind of cell an .xls holds reads as its kind: numbers as numbers, never their text; dates,
// moments and times of day as dates, never their serials; texts that look like either as texts.
TEST_F(InteropTest, XlsCellsReadAsTheirKinds)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const struct {
        const char* Name;
        CValue Value;
    } rows[] = {
        {"a whole number", CValue::FromNumber(1018)},
        {"a fraction", CValue::FromNumber(0.125)},
        {"a negative level", CValue::FromNumber(-3.75)},
        {"a large odometer", CValue::FromNumber(1234567.5)},
        {"a date", CValue::FromDate(46095, "dd.mm.yyyy")},
        {"a moment", CValue::FromDate(46095.75, "dd.mm.yyyy hh:mm:ss")},
        {"a time of day", CValue::FromDate(8.5 / 24, "hh:mm:ss")},
        {"a text like a number", CValue::FromText("12,5")},
        {"a text like a date", CValue::FromText("14.03.2026")},
    };
    Xlsx::CWorkbook book;
    Xlsx::CSheet& sheet = book.AddSheet("Данные");
    int r = 0;
    // Row r of the sheet holds entry r of the table, counting from 1. The reading loop resets r to
    // 0 and walks the table in the same order, so entries may be added without touching either
    // loop.
    for (const auto& row : rows) sheet.SetCell(++r, 1, row.Value);
    const std::string file = m_Folder / "kinds.xlsx";
    book.Save(file);
    Soffice("xls", file);
    const Xlsx::CWorkbook old = Xlsx::CWorkbook::Open(m_Folder / "kinds.xls");
    // Fatal, because the loop below dereferences the sheet.
    ASSERT_TRUE(old.HasSheet("Данные"));
    r = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const CValue read = old.Sheet("Данные")->Cell(++r, 1);
        // Kind, Str and Num are checked for every entry, so the text 12,5 turned into the number
        // 12.5 fails, and so does a date that comes back as a plain number.
        EXPECT_EQ(read.Kind, row.Value.Kind);
        EXPECT_EQ(read.Str, row.Value.Str);
        EXPECT_NEAR(read.Num, row.Value.Num, 1e-9);
    }
}

// An .xls is read within the limits its reader is given, as an .xlsx is.
TEST_F(InteropTest, XlsIsReadWithinTheCallersLimits)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    Soffice("xls", WriteSample());
    const std::string xls = m_Folder / "ours.xls";
    ASSERT_TRUE(Xlsx::CWorkbook::IsXls(xls));
    // Each object changes one limit and leaves the rest at their defaults, so each entry below
    // tries a single limit.
    Xlsx::CLimits fewCells, oneSheet, littleText, smallFile;
    // The sample has eight filled cells, seven on Данные and one on Второй.
    fewCells.MaxCells = 3;
    oneSheet.MaxSheets = 1;
    // ParamIdx alone takes exactly 8 bytes, and the Cyrillic text beside it is longer still, at
    // two bytes a letter in UTF-8.
    littleText.MaxTextBytes = 8;
    smallFile.MaxTotalBytes = 1024;
    const struct {
        const char* Name;
        Xlsx::CLimits Limits;
    } rows[] = {{"cells over the count", fewCells}, {"sheets over the count", oneSheet},
                {"text over its size", littleText}, {"a file over the size", smallFile}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_THROW(Xlsx::CWorkbook::Open(xls, row.Limits), Xlsx::CError);
    }
    // The same file opens under the default limits, which shows that the errors above come from
    // the limits and not from a damaged file. Keep this check when changing the sample.
    EXPECT_EQ(Xlsx::CWorkbook::Open(xls).SheetNames().size(), 2u);
}

// Cells with display formats of their own (a report's printed pictures) read in LibreOffice
// as they were printed; cells without keep the default ones.
TEST_F(InteropTest, LibreOfficeShowsTheCellsOwnFormats)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    Xlsx::CWorkbook book;
    Xlsx::CSheet& sheet = book.AddSheet("Отчёт");
    // 10:15 is 615 minutes of the day's 1440, about 0.427 of a day. The divisor has to be a
    // floating-point number: 615 / 1440 in integers would be 0 and lose the time.
    const double moment = 46357 + (10 * 60 + 15) / 1440.0;  // 01.12.2026 10:15
    sheet.SetCell(1, 1, CValue::FromDate(moment, "dd.mm.yy hh:mm"));
    sheet.SetCell(1, 2, CValue::FromDate(46358, "dd.mm.yyyy"));
    sheet.SetCell(1, 3, CValue::FromDate(moment, "d.m.yyyy h:mm:ss"));
    // No format is given, so this cell shows the default one: the expected line has it as
    // 01.12.2026 10:15:00.
    sheet.SetCell(1, 4, CValue::FromDate(moment));
    sheet.SetCell(2, 1, CValue::FromNumber(1234.5, "0.00"));
    sheet.SetCell(2, 2, CValue::FromDate(46358, "dd.mm.yyyy"));  // the same format once more
    const std::string file = m_Folder / "formats.xlsx";
    book.Save(file);
    Soffice("csv:Text - txt - csv (StarCalc):44,34,76", file);
    // The CSV carries the cells as displayed, which is what makes the formats visible: the same
    // moment appears in three forms, and 1234.5 gains a second decimal. The second row has two
    // cells and gets two commas to match the four columns of the first.
    EXPECT_EQ(ReadAll(m_Folder / "formats.csv"), "01.12.26 10:15,02.12.2026,1.12.2026 10:15:00,01.12.2026 10:15:00\n"
                                                 "1234.50,02.12.2026,,\n");
}

TEST_F(InteropTest, WeReadOpenpyxlWorkbooks)
{
    if (!HasOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string file = m_Folder / "theirs.xlsx";
    // The table starts at C5 to leave empty rows and columns before it, and its numbers are stored
    // as numbers, not as text. TimeScheme holds a time without a date, a full moment and a
    // boolean.
    RunProgram(Python(), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Common'
ws['C5'] = 'ParamIdx'; ws['D5'] = 'ParamValue'
ws['C6'] = 1018; ws['D6'] = 'srv1;srv2'
ws['C7'] = 1001.5; ws['D7'] = 'Текст'
t = wb.create_sheet('TimeScheme')
t['A1'] = datetime.time(8, 0); t['A2'] = datetime.datetime(2026, 3, 14, 20, 0)
t['A3'] = True
wb.save(sys.argv[1])
)"),
                                                   QString::fromStdString(file)});
    Excel::CExcel excel(file, true);
    std::vector<std::string> names;
    excel.SheetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Common", "TimeScheme"}));
    int r = 0, c = 0, n = 0, m = 0;
    excel.UsedRange("Common", r, c, n, m);
    // Rows 5 to 7 and columns C to D: the range starts at the first filled cell, with 3 rows and 2
    // columns.
    EXPECT_EQ(std::vector<int>({r, c, n, m}), std::vector<int>({5, 3, 3, 2}));
    EXPECT_EQ(excel.GetString("Common", 5, 3), "ParamIdx");
    // GetString turns a numeric cell into text without a needless fraction, 1018 rather than
    // 1018.0, while 1001.5 below keeps its point.
    EXPECT_EQ(excel.GetString("Common", 6, 3), "1018");
    EXPECT_EQ(excel.GetString("Common", 6, 4), "srv1;srv2");
    EXPECT_EQ(excel.GetString("Common", 7, 3), "1001.5");
    EXPECT_EQ(excel.GetString("Common", 7, 4), "Текст");
    EXPECT_NEAR(excel.GetDateTime("TimeScheme", 1, 1), 8.0 / 24, 1e-9);
    // 20:00 is 20/24 of a day on top of 46095, the serial of 14.03.2026.
    EXPECT_NEAR(excel.GetDateTime("TimeScheme", 2, 1), 46095 + 20.0 / 24, 1e-9);
    // The boolean comes back as the word True, not as 1 or TRUE.
    EXPECT_EQ(excel.GetString("TimeScheme", 3, 1), "True");
}

TEST_F(InteropTest, WeReadLibreOfficeWorkbooks)
{
    if (!HasSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    // A flat OpenDocument sheet with typed cells: a table from C5, a date and a time.
    const std::string fods = m_Folder / "lo.fods";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before LibreOffice opens it. The XML declaration follows the opening parenthesis
    // directly because it must be the very first thing in the file. Four repeated empty rows and
    // two repeated empty columns move the table to C5. Styles cD and cT give the last row date and
    // time formats; an .xlsx stores dates as plain numbers, told apart by their format.
    std::ofstream(fods) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:date-style style:name="D1"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
<number:time-style style:name="T1"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<style:style style:name="cD" style:family="table-cell" style:data-style-name="D1"/>
<style:style style:name="cT" style:family="table-cell" style:data-style-name="T1"/>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Лист A">
<table:table-row table:number-rows-repeated="4"><table:table-cell table:number-columns-repeated="4"/></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="string"><text:p>ParamIdx</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>ParamValue</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="float" office:value="1018"/><table:table-cell office:value-type="string"><text:p>srv1;srv2</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="float" office:value="1001.5"/><table:table-cell office:value-type="string"><text:p>Текст</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell table:style-name="cD" office:value-type="date" office:date-value="2026-03-14T20:00:00"/><table:table-cell table:style-name="cT" office:value-type="time" office:time-value="PT08H00M00S"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";
    Soffice("xlsx:Calc MS Excel 2007 XML", fods);
    Excel::CExcel excel(m_Folder / "lo.xlsx", true);
    std::vector<std::string> names;
    excel.SheetNames(names);
    // Fatal, because names[0] is used next.
    ASSERT_EQ(names, std::vector<std::string>{"Лист A"});
    const std::string sheet = names[0];
    int r = 0, c = 0, n = 0, m = 0;
    excel.UsedRange(sheet, r, c, n, m);
    // One row more than the openpyxl table: rows 5 to 8, the last holding the date and the time.
    EXPECT_EQ(std::vector<int>({r, c, n, m}), std::vector<int>({5, 3, 4, 2}));
    EXPECT_EQ(excel.GetString(sheet, 5, 3), "ParamIdx");
    EXPECT_EQ(excel.GetString(sheet, 6, 3), "1018");
    EXPECT_EQ(excel.GetString(sheet, 6, 4), "srv1;srv2");
    EXPECT_EQ(excel.GetString(sheet, 7, 3), "1001.5");
    EXPECT_EQ(excel.GetString(sheet, 7, 4), "Текст");
    std::vector<CValue> v;
    // The raw values are read here, not their text, so that the kind can be checked: v[0] is C8,
    // the moment, and v[1] is D8, the time of day.
    excel.GetValues(sheet, 8, 3, 8, 4, v);
    EXPECT_EQ(v[0].Kind, CValue::Date);
    EXPECT_NEAR(v[0].Num, 46095 + 20.0 / 24, 1e-9);
    EXPECT_EQ(v[1].Kind, CValue::Date);
    EXPECT_NEAR(v[1].Num, 8.0 / 24, 1e-9);
}

}  // namespace
