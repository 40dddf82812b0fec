/*
 * Exercises Excel::CExcel, the cell-by-cell workbook access, together with the Xlsx layer that
 * reads and writes the packages. Workbooks come from two sources: the classes under test write
 * them and a second object reads them back, or WritePackage puts raw XML into a zip so that a test
 * can hold shapes, limits and faults the writer need not produce. The ExcelTest fixture gives each
 * test its own folder, which holds the workbooks and the trace log. Refusals are checked as
 * exceptions, and for CExcel by the logged line too. Several tests then look at the folder itself,
 * because a refused or read-only use must leave files as they were.
 */
#include "station/refdialogs/excel/Excel.h"

#include "foundation/Log/LogTestHooks.h"
#include "platform/system/Exception.h"
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/ZipPackage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Test::ReadAll;

// A hand-made package with the given sheet part (and optional styles, strings, workbook flags).
void WritePackage(const fs::path& path, const std::string& sheetXml, const std::string& stylesXml = {},
                  const std::string& sharedXml = {}, const std::string& workbookPr = {})
{
    Xlsx::CZipWriter zip(path.string());
    zip.Add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.Add("_rels/.rels",
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/xl/workbook.xml\"/>"
            "</Relationships>");
    zip.Add("xl/workbook.xml",
            "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                workbookPr + "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // The sheet's target goes through ".." on purpose, and the package's root relationship uses an
    // absolute "/xl/workbook.xml", so a reader has to resolve part names rather than join strings.
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/../worksheets/s1.xml\"/>";
    // A relationship is written only for a part that is really added below; with empty styles or
    // strings the package has neither the link nor the part.
    if (!stylesXml.empty())
        rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    if (!sharedXml.empty())
        rels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"strings.xml\"/>";
    rels += "</Relationships>";
    zip.Add("xl/_rels/workbook.xml.rels", rels);
    zip.Add("xl/worksheets/s1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                        sheetXml + "</sheetData></worksheet>");
    if (!stylesXml.empty())
        zip.Add("xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                     stylesXml + "</styleSheet>");
    if (!sharedXml.empty())
        zip.Add("xl/strings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                      sharedXml + "</sst>");
    // The package must be finished before the caller opens it, or reads its bytes and time for
    // comparison.
    zip.Close();
}

class ExcelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is sent into the test's folder, so TraceLog sees only what this test caused.
        Log::CLogTestHooks hooks;
        hooks.logFileName = (m_Folder.Path() / "trace.log").string();
        Log::SetTestHooks(hooks);
    }
    // Runs before m_Folder is destroyed with the fixture, so the log is no longer directed into a
    // folder that is going away.
    void TearDown() override { Log::ResetTestHooks(); }
    // Reads the whole log afresh at each call; a test that wants only the newest lines remembers
    // the size before and cuts there.
    std::string TraceLog() const { return ReadAll(m_Folder.Path() / "trace.log"); }
    fs::path File(const char* name) const { return m_Folder.Path() / name; }

    ::Test::CTempFolder m_Folder{"torvel-excel"};
};

TEST(CellNameTest, ColumnLetters)
{
    // Column letters count in base 26 without a zero digit, so the rows sit on the carries: 26 is
    // Z and 27 is AA, 702 = 26*26 + 26 is ZZ and 703 is AAA. The last row is the sheet's far
    // corner, XFD = 24*676 + 6*26 + 4 = 16384.
    const struct {
        int Row, Column;
        const char* Name;
    } rows[] = {{1, 1, "A1"}, {7, 2, "B7"}, {5, 26, "Z5"}, {1, 27, "AA1"}, {3, 52, "AZ3"},
                {3, 53, "BA3"}, {9, 702, "ZZ9"}, {10, 703, "AAA10"}, {1048576, 16384, "XFD1048576"}};
    for (const auto& row : rows) {
        EXPECT_EQ(Excel::CExcel::CellName(row.Row, row.Column), row.Name);
        int r = 0, c = 0;
        ASSERT_TRUE(Xlsx::ParseCellRef(row.Name, r, c)) << row.Name;
        EXPECT_EQ(r, row.Row);
        EXPECT_EQ(c, row.Column);
    }
    int r = 0, c = 0;
    // Each breaks one rule: a missing letter or digit part, row 0 (rows start at 1), digits before
    // letters, one column past XFD, one row past 1048576, a sign.
    for (const char* bad : {"", "A", "12", "A0", "1A", "XFE1", "A1048577", "A-1"})
        EXPECT_FALSE(Xlsx::ParseCellRef(bad, r, c)) << bad;
}

TEST_F(ExcelTest, SheetOperationsAndValuesRoundTrip)
{
    const fs::path file = File("book.xlsx");
    {
        Excel::CExcel excel(file.string(), false);
        // The old entry must be gone after the call: SheetNames replaces the list and does not
        // append to it. A new workbook starts with the single sheet Лист1.
        std::vector<std::string> names{"stale"};
        excel.SheetNames(names);
        ASSERT_EQ(names, std::vector<std::string>{"Лист1"});
        excel.AddSheet("S1");
        excel.AddSheet("S2");
        excel.AddSheet("S3");
        excel.AddSheet("S4");            // after the last
        excel.AddSheet("S2");            // exists: nothing
        // The second argument names the sheet to stand before, the third the one to stand after.
        // From S1 S2 S3 S4 the two calls give S0 S1 S5 S2 S3 S4.
        excel.AddSheet("S0", "S1", "");  // before S1
        excel.AddSheet("S5", "", "S1");  // after S1
        excel.DeleteSheet("missing");
        excel.DeleteSheet("Лист1");
        excel.SheetNames(names);
        EXPECT_EQ(names, (std::vector<std::string>{"S0", "S1", "S5", "S2", "S3", "S4"}));

        // Four different odd values, so that a missing sheet is seen to leave all the outputs
        // untouched, and none swapped.
        int r = -7, c = -8, n = -9, m = -10;
        excel.UsedRange("missing", r, c, n, m);
        EXPECT_EQ(std::vector<int>({r, c, n, m}), std::vector<int>({-7, -8, -9, -10}));

        // The text holds what XML would change on the way: markup characters, a carriage return,
        // which a parser folds into the line feed unless it is escaped, and a literal _x0041_,
        // which the format's own escape would turn into "A".
        excel.SetCell("S1", 3, 2, std::string("Текст & <xml> \"кавычки\"\r\nстрока _x0041_"));
        excel.SetCell("S1", 4, 3, 1018.7);
        excel.SetCell("S1", 5, 2, System::TDateTime(46100.75));  // a date with time
        excel.SetCell("S1", 6, 2, System::TDateTime(8.0 / 24));  // a time of day
        excel.SetValues("S1", 7, 2, 1, 1, Xlsx::CValue::FromBool(true));
        // The result is first row, first column, number of rows, number of columns: the cells lie
        // in rows 3 to 7 and columns 2 to 3, hence 3, 2, 5, 2.
        excel.UsedRange("S1", r, c, n, m);
        EXPECT_EQ(std::vector<int>({r, c, n, m}), std::vector<int>({3, 2, 5, 2}));
        excel.Close();
    }
    // Opened only after the writing object is gone, so the values below come from the file and not
    // from memory.
    Excel::CExcel excel(file.string(), true);
    std::vector<std::string> names;
    excel.SheetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"S0", "S1", "S5", "S2", "S3", "S4"}));
    EXPECT_EQ(excel.GetString("S1", 3, 2), "Текст & <xml> \"кавычки\"\r\nстрока _x0041_");
    EXPECT_EQ(excel.GetString("S1", 4, 3), "1018.7");
    EXPECT_EQ(excel.GetString("S1", 1, 1), "");
    EXPECT_DOUBLE_EQ(excel.GetDateTime("S1", 5, 2), 46100.75);
    // A value below one day has no date part, and its text is the time alone: 8/24 of a day is
    // 08:00:00.
    EXPECT_EQ(excel.GetString("S1", 6, 2), "08:00:00");
    EXPECT_DOUBLE_EQ(excel.GetDateTime("S1", 6, 2), 8.0 / 24);
    EXPECT_EQ(excel.GetString("S1", 7, 2), "True");
    EXPECT_DOUBLE_EQ(excel.GetDateTime("S1", 9, 9), 0.0);
    std::vector<Xlsx::CValue> values;
    // The numbers are two corners, rows 4 to 5 and columns 2 to 3, and the values come row by row:
    // index 1 is row 4 column 3, index 2 is row 5 column 2.
    excel.GetValues("S1", 4, 2, 5, 3, values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[1], Xlsx::CValue::FromNumber(1018.7));
    EXPECT_EQ(values[2].Kind, Xlsx::CValue::Date);
}

TEST_F(ExcelTest, TextsReadAsDatesOrRaiseTheConversionError)
{
    const fs::path file = File("texts.xlsx");
    {
        Excel::CExcel excel(file.string(), false);
        // Stored as text, not as dates, so the conversion is left to GetDateTime. Close is not
        // called here: the end of the block alone must leave the values in the file.
        excel.SetCell("Лист1", 1, 1, std::string("07:30:00"));
        excel.SetCell("Лист1", 2, 1, std::string("14.03.2026 06:15:00"));
        excel.SetCell("Лист1", 3, 1, std::string("утро"));
    }
    Excel::CExcel excel(file.string(), true);
    EXPECT_NEAR(excel.GetDateTime("Лист1", 1, 1), 7.5 / 24, 1e-9);
    EXPECT_NEAR(excel.GetDateTime("Лист1", 2, 1), 46095 + 6.25 / 24, 1e-9);
    EXPECT_THROW(excel.GetDateTime("Лист1", 3, 1), System::Exception);
}

TEST_F(ExcelTest, FailuresCarryCodeDescriptionAndLogLine)
{
    struct CRow {
        const char* Name;
        std::function<void()> Run;
        const char* MessageStart;
        const char* LogStart;
    };
    // The rows' functions capture these strings by reference and run later, in the loop, so the
    // strings have to be declared outside the table and outlive it.
    const std::string missing = File("nothing.xlsx").string();
    const std::string notZip = File("plain.xlsx").string();
    std::ofstream(notZip) << "not a workbook";
    const std::string xls = File("old.xls").string();
    std::ofstream(xls) << "\xD0\xCF\x11\xE0";
    const std::string good = File("good.xlsx").string();
    { Excel::CExcel create(good, false); }
    const CRow rows[] = {
        {"missing file", [&] { Excel::CExcel e(missing, true); }, "Ошибка при открытии файла ",
         "Exception: Code: 67, Descript: Ошибка при открытии файла "},
        {"not a zip", [&] { Excel::CExcel e(notZip, true); }, "Ошибка при открытии файла ",
         "Exception: Code: 67, Descript: Ошибка при открытии файла "},
        {"binary xls", [&] { Excel::CExcel e(xls, true); }, "Ошибка при открытии файла ",
         "Exception: Code: 67, Descript: Ошибка при открытии файла "},
        {"create xls", [&] { Excel::CExcel e(File("new.xls").string(), false); }, "Ошибка при открытии файла ",
         "Exception: Code: 67, Descript: Ошибка при открытии файла "},
        {"folder missing", [&] { Excel::CExcel e(File("no/such/dir.xlsx").string(), false); },
         "Ошибка при открытии файла ", "Exception: Code: 67, Descript: Ошибка при открытии файла "},
        {"cell of a missing sheet",
         [&] {
             // The workbook itself opens; the error must come from the call on the sheet. Here the
             // description is empty, while reading from a missing sheet, in the next row, names
             // the sheet in it.
             Excel::CExcel e(good, true);
             e.SetCell("Нет", 1, 1, 1.0);
         },
         "\r", "Exception: Code: 271, Descript: , Ext: "},
        {"values of a missing sheet",
         [&] {
             Excel::CExcel e(good, true);
             e.GetString("Нет", 1, 1);
         },
         "Ошибка при получении значений с листа Нет\r", "Exception: Code: 424, Descript: Ошибка при получении значений с листа Нет"},
        {"after Close",
         [&] {
             Excel::CExcel e(good, true);
             e.Close();
             std::vector<std::string> names;
             e.SheetNames(names);
         },
         "\r", "Exception: Code: 126, Descript: , Ext: "},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Several rows expect the same log text, so the search starts from the log's present end;
        // otherwise a line of an earlier row would satisfy a later one.
        const std::size_t logBefore = TraceLog().size();
        try {
            row.Run();
            ADD_FAILURE() << "no error";
        } catch (const System::Exception& e) {
            const std::string message = e.what();
            // rfind with position 0 matches only at the start. The description comes first and a
            // carriage return follows it, so an error with an empty description begins with "\r".
            EXPECT_EQ(message.rfind(row.MessageStart, 0), 0u) << message;
            EXPECT_NE(message.find('\r'), std::string::npos);
        }
        const std::string log = TraceLog().substr(logBefore);
        EXPECT_NE(log.find(row.LogStart), std::string::npos) << log;
    }
    EXPECT_NE(TraceLog().find("Ошибка при открытии файла " + xls), std::string::npos);
    EXPECT_NE(TraceLog().find(".xlsx"), std::string::npos);
    // The refusal to create an .xls has to come before anything is put on disk under that name.
    EXPECT_FALSE(fs::exists(File("new.xls")));
}

TEST_F(ExcelTest, ReadOnlyUseLeavesTheFileAlone)
{
    const fs::path file = File("keep.xlsx");
    // A workbook with a part we do not model: it must survive a read.
    WritePackage(file, "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
    const std::string before = ReadAll(file);
    // The bytes alone would not show a rewrite with equal content; the time of the last write
    // does.
    const auto mtime = fs::last_write_time(file);
    {
        Excel::CExcel excel(file.string(), true);
        EXPECT_EQ(excel.GetString("Data", 1, 1), "5");
        excel.SetCell("Data", 2, 2, 7.0);  // changed in memory only
        excel.AddSheet("Extra");
    }
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(fs::last_write_time(file), mtime);
}

TEST_F(ExcelTest, ReadsForeignShapes)
{
    const fs::path file = File("foreign.xlsx");
    // Rows and cells without numbers, inline and shared strings with runs and phonetics,
    // a custom date format, a built-in time format, a 1904 workbook, a formula's cached value.
    WritePackage(file,
                 "<row><c t=\"inlineStr\"><is><t>ин</t><r><t>лайн</t></r></is></c><c s=\"1\"><v>1</v></c></row>"
                 "<row><c t=\"s\"><v>0</v></c><c s=\"2\"><v>0.5</v></c><c><f>1+1</f><v>2</v></c>"
                 "<c t=\"b\"><v>0</v></c><c t=\"str\"><f>A1</f><v>x</v></c></row>"
                 "<row r=\"5\"><c r=\"C5\" s=\"3\"><v>3.25</v></c></row>",
                 "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"[$-419]d\\ mmmm\\ yyyy;@\"/></numFmts>"
                 "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"21\"/>"
                 "<xf numFmtId=\"4\"/></cellXfs>",
                 "<si><t>об</t><r><t>щий</t></r><rPh><t>х</t></rPh></si>", "<workbookPr date1904=\"1\"/>");
    // Cells without a reference take the next column, and rows without a number the next row. A
    // cell's s is an index into cellXfs: 1 leads to the custom date format, 2 to the built-in
    // time, 3 to a plain number format.
    Excel::CExcel excel(file.string(), true);
    EXPECT_EQ(excel.GetString("Data", 1, 1), "инлайн");
    // The 1904 day count starts 1462 days after the one used here, so the stored 1 becomes 1463;
    // the time 0.5 below likewise becomes 1462.5. The phonetic text of the shared string is left
    // out of "общий".
    EXPECT_DOUBLE_EQ(excel.GetDateTime("Data", 1, 2), 1463.0);  // 02.01.1904
    EXPECT_EQ(excel.GetString("Data", 2, 1), "общий");
    std::vector<Xlsx::CValue> v;
    excel.GetValues("Data", 2, 2, 2, 5, v);
    EXPECT_EQ(v[0].Kind, Xlsx::CValue::Date);
    EXPECT_DOUBLE_EQ(v[0].Num, 1462.5);
    EXPECT_EQ(v[1], Xlsx::CValue::FromNumber(2));
    EXPECT_EQ(v[2], Xlsx::CValue::FromBool(false));
    EXPECT_EQ(v[3], Xlsx::CValue::FromText("x"));
    EXPECT_EQ(excel.GetString("Data", 5, 3), "3.25");
    int r = 0, c = 0, n = 0, m = 0;
    // Row 5 is the last and row 2 reaches column 5, so the range is five by five although rows 3
    // and 4 are absent.
    excel.UsedRange("Data", r, c, n, m);
    EXPECT_EQ(std::vector<int>({r, c, n, m}), std::vector<int>({1, 1, 5, 5}));
}

TEST_F(ExcelTest, HostileWorkbooksAreRefused)
{
    struct CRow {
        const char* Name;
        std::string Sheet;
        Xlsx::CLimits Limits;
    };
    Xlsx::CLimits small;
    // The sheet built below is 6984 bytes of rows, well over this limit; the next limit allows 3
    // cells where it has 200.
    small.MaxPartBytes = 2048;
    Xlsx::CLimits fewCells;
    fewCells.MaxCells = 3;
    Xlsx::CLimits total;
    std::string big;
    for (int i = 1; i <= 200; ++i)
        big += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
    // Every part fits on its own, all of them together do not.
    total.MaxPartBytes = big.size() + 1000;
    // With its wrapper the sheet part is 7117 bytes: within the part limit of 7984, and within
    // this total of 7384, but the 267 bytes left cannot hold the workbook and relationship parts.
    total.MaxTotalBytes = big.size() + 400;
    const CRow rows[] = {
        {"part over the size limit", big, small},
        {"cells over the count limit", big, fewCells},
        {"parts over the total limit", big, total},
        {"shared string out of range", "<row><c t=\"s\"><v>9</v></c></row>", {}},
        {"bad cell reference", "<row><c r=\"1A\"><v>1</v></c></row>", {}},
        {"malformed xml", "<row><c><v>1</c></row>", {}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const fs::path file = File("hostile.xlsx");
        WritePackage(file, row.Sheet);
        // Opened through CWorkbook because the limits are passed there. The last three rows keep
        // the default limits and are refused for their content alone.
        EXPECT_THROW(Xlsx::CWorkbook::Open(file.string(), row.Limits), Xlsx::CError);
    }
    // The same big sheet within the limits reads.
    const fs::path file = File("fine.xlsx");
    WritePackage(file, big);
    EXPECT_EQ(Xlsx::CWorkbook::Open(file.string()).Sheet("Data")->CellCount(), 200u);
}

// Peak resident memory while `work` runs, above what was resident before it, in MiB (the
// kernel's high-water mark is reset first).
template <class F>
long PeakGrowthMiB(F work)
{
    // Finds the line that begins with the name and reads its number in kB; stol skips the blanks
    // before it and stops at the unit. A field that is absent gives 0.
    auto field = [](const char* name) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0)
                return std::stol(line.substr(std::strlen(name)));
        return 0L;
    };
    // Writing 5 sets the high-water mark back to the present resident size. The temporary stream
    // is closed at the end of the statement, so the reset is done before the base is read; without
    // it an earlier, higher peak of the process would be counted.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long base = field("VmRSS:");
    work();
    return (field("VmHWM:") - base) / 1024;
}

// One long shared string named by many cells: a small file whose cells would hold gigabytes.
// Opened as the tracker and time-scheme dialogs open a workbook, it is refused with a message
// before the memory goes.
TEST_F(ExcelTest, AmplifiedSharedStringsAreRefusedWithinBoundedMemory)
{
    struct CRow {
        const char* Name;
        std::size_t StringBytes;
        int Cells;
        std::size_t MaxFileBytes;  // the package as the field met it
    };
    // Copied into each cell, the strings would take 3000 * 1 MiB, nearly 3 GiB, and 200 * 24 MiB,
    // about 4.7 GiB.
    const CRow rows[] = {
        {"1 MiB string in 3,000 cells", 1u << 20, 3000, 20u << 10},
        {"24 MiB string in 200 cells", 24u << 20, 200, 100u << 10},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string sheet;
        for (int r = 1; r <= row.Cells; ++r)
            sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
        const fs::path file = File("amplified.xlsx");
        WritePackage(file, sheet, {}, "<si><t>" + std::string(row.StringBytes, 'x') + "</t></si>");
        // The run of equal letters packs down to a few KiB, so the file's size gives no hint of
        // what its cells would hold.
        EXPECT_LT(fs::file_size(file), row.MaxFileBytes);
        // The package is built before the measurement starts, so only the opening counts,
        // including memory that is already released when it fails.
        const long grownMiB = PeakGrowthMiB([&] {
            try {
                Excel::CExcel excel(file.string(), true);
                ADD_FAILURE() << "opened";
            } catch (const std::exception& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find("Ошибка при открытии файла"), std::string::npos) << text;
                // The reason is checked too: a refusal for some other fault of the package would
                // not show that the text limit works.
                EXPECT_NE(text.find("Текст ячеек книги больше 16 МБ"), std::string::npos) << text;
            }
        });
        std::printf("%s: %ju bytes of file, peak memory grew by %ld MiB\n", row.Name,
                    static_cast<std::uintmax_t>(fs::file_size(file)), grownMiB);
        // The bound leaves room for unpacking the 24 MiB string once, but not for a copy in each
        // of its 200 cells.
        EXPECT_LT(grownMiB, 256);
    }
    // Many cells naming one short string still read.
    std::string sheet;
    // As many cells as in the first row above, but 8 bytes of text each, 24,000 in all: the limit
    // is on the text held, not on how often a string is named.
    for (int r = 1; r <= 3000; ++r)
        sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    const fs::path file = File("fine.xlsx");
    WritePackage(file, sheet, {}, "<si><t>Бак 1</t></si>");
    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file.string());
    EXPECT_EQ(book.Sheet("Data")->CellCount(), 3000u);
    EXPECT_EQ(book.Sheet("Data")->Cell(3000, 1), Xlsx::CValue::FromText("Бак 1"));
}

TEST_F(ExcelTest, ExternalEntitiesAreNotFollowed)
{
    const fs::path file = File("entity.xlsx");
    Xlsx::CZipWriter zip(file.string());
    zip.Add("xl/workbook.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"a&e;\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.Close();
    // Two outcomes pass: the open is refused with CError, or it succeeds and no sheet name carries
    // text of the named file, where "root" would be expected. An exception of another type fails
    // the test.
    try {
        const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file.string());
        for (const std::string& name : book.SheetNames())
            EXPECT_EQ(name.find("root"), std::string::npos);
    } catch (const Xlsx::CError&) {
        SUCCEED();
    }
}

TEST_F(ExcelTest, FailedSaveKeepsTheOldFile)
{
    const fs::path file = File("old.xlsx");
    Xlsx::CWorkbook book;
    book.AddSheet("A").SetCell(1, 1, Xlsx::CValue::FromNumber(1));
    book.Save(file.string());
    const std::string before = ReadAll(file);
    // A workbook without sheets cannot be saved, which gives a failing save onto a path where a
    // good file already stands.
    Xlsx::CWorkbook empty;
    EXPECT_THROW(empty.Save(file.string()), Xlsx::CError);
    EXPECT_EQ(ReadAll(file), before);
    // No temporary file is left behind.
    int files = 0;
    // Counts names that begin with the target's name, so a leftover such as old.xlsx.tmp-... would
    // make it 2, while the trace log in the same folder does not matter.
    for (const auto& entry : fs::directory_iterator(m_Folder.Path()))
        files += entry.path().filename().string().rfind("old.xlsx", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(ExcelTest, SaveNeverWritesThroughALinkPlacedAtItsTemporaryName)
{
    // Another user of a shared folder can guess the process id; a link there must not lead
    // the save into a file of the saving user.
    const fs::path victim = File("victim.txt");
    std::ofstream(victim) << "untouched";
    const fs::path file = File("shared.xlsx");
    // The links take the names shared.xlsx.tmp-<process id>-0 to -63: a whole range, so the test
    // does not depend on which number the save tries.
    for (int n = 0; n < 64; ++n)
        fs::create_symlink(victim, file.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    Xlsx::CWorkbook book;
    book.AddSheet("A").SetCell(1, 1, Xlsx::CValue::FromNumber(1));
    book.Save(file.string());
    EXPECT_EQ(ReadAll(victim), "untouched");
    // Had the save moved a planted link into place, the target would now be a link to the victim;
    // it must be a real file holding the new value.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(Xlsx::CWorkbook::Open(file.string()).Sheet("A")->Cell(1, 1).Num, 1);
}

}  // namespace
