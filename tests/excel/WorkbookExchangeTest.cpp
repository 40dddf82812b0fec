/*
 * Checks how tracker parameters, fuel ratio tables and time schemes travel to xlsx workbooks and
 * back through the Excel save and load functions. The tests work against the station database:
 * they store data, save or hand-build a workbook, load it, and then read the result back from the
 * database instead of trusting the object in hand. Beside the data they check the side effects of
 * each call, namely the journal entry, the trace log and what remains after a failed load or a
 * rolled back transaction. The fixture holds the shared state: a temporary folder for the
 * workbooks and the redirected trace log.
 */
#include "station/refdialogs/excel/Excel.h"
#include "station/refdialogs/excel/TimeSchemeWorkbook.h"
#include "station/refdialogs/excel/TorvelWorkbook.h"

#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/Torvel.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/Log/LogTestHooks.h"
#include "platform/system/Exception.h"
#include "platform/xlsx/Workbook.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetApp.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using Helper::EncodeTime;
using Xlsx::CValue;

class WorkbookExchangeTest : public Test::CStationFixture {
protected:
    void SetUp() override
    {
        CStationFixture::SetUp();
        Log::CLogMgr::SetActiveUserSource([] { return 1; });
        // The trace goes to a file in the test's own folder, so that TraceLog() can read back what
        // a load reported.
        Log::CLogTestHooks hooks;
        hooks.logFileName = m_Folder / "trace.log";
        Log::SetTestHooks(hooks);
    }
    // The log hooks and the user source are global and outlive the fixture object; left in place,
    // they would carry over into whatever test runs next in this process.
    void TearDown() override
    {
        Log::ResetTestHooks();
        Log::CLogMgr::SetActiveUserSource(nullptr);
    }
    // Returns the whole trace file as text. If nothing was written and the file does not exist,
    // the result is an empty string, so a search in it simply finds nothing.
    std::string TraceLog() const
    {
        std::ifstream in(m_Folder / "trace.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Takes the entry with the highest IDs among those of the given type, so entries of other
    // types written in between do not matter.
    static std::string LastJournal(int type)
    {
        return ::Test::Scalar("select first 1 Descript from ActionJournal where ActionType = " + std::to_string(type) +
                            " order by IDs desc");
    }
    // Builds a new scheme object for the car, so the result does not depend on the object the test
    // worked with. Times become seconds of the day, and rounding removes the floating point
    // residue: 08:00 is a third of a day, and 0.333... * 86400 rounds to exactly 28800, which can
    // be compared with ==.
    static std::vector<double> StoredStarts(int carId)
    {
        TimeScheme::CTimeScheme scheme(carId);
        std::vector<double> starts;
        for (auto it = scheme.Begin(); it != scheme.End(); ++it)
            starts.push_back(std::round(Helper::TimePart(it->BeginTime) * 86400.0));
        return starts;
    }
    // Reads through a table object of its own, in the order Points() gives. Tanks count from 0
    // here, while the sheets count from 1: tank 0 belongs to FuelRatio1.
    static std::vector<std::pair<double, double>> StoredRatios(int deviceId, int tank)
    {
        Device::CFuelRatiosRef table(deviceId, tank);
        std::vector<std::pair<double, double>> rows;
        for (const auto& p : table.Points())
            rows.emplace_back(p.GasLevel, p.Ratio);
        return rows;
    }

    ::Test::CTempFolder m_Folder{"torvel-workbooks"};
};

// The first half pins down the saved file cell by cell; the second loads it into a tracker that
// already has an identifier and fuel ratios of its own.
TEST_F(WorkbookExchangeTest, TrackerWorkbookRoundTripKeepsTheOtherTrackersIdentity)
{
    const int car = AddCar("Газель", "А001АА");
    const int device = AddTracker(car, "12345");
    Torvel::CTorvel torvel(device);
    torvel.SetCarId(car);
    torvel.SetParam(Torvel::kParamIdentifier, "12345", true);
    torvel.SetParam(Torvel::kParamReplServers, "srv1;srv2", true);
    const std::string file = m_Folder / "torvel.xlsx";
    Excel::SaveTorvelParams(torvel, file);
    EXPECT_EQ(LastJournal(301), "Сохранение параметров Торвела для Газель (А001АА) в " + file);

    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file);
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Common", "FuelRatio1", "FuelRatio2"}));
    const Xlsx::CSheet& common = *book.Sheet("Common");
    // Two header cells plus two cells for each of the two parameters set above.
    EXPECT_EQ(common.CellCount(), 6u);
    EXPECT_EQ(common.Cell(1, 1), CValue::FromText("ParamIdx"));
    EXPECT_EQ(common.Cell(1, 2), CValue::FromText("ParamValue"));
    EXPECT_EQ(common.Cell(2, 1), CValue::FromNumber(1000));
    // The index is stored as a number but the value as text, even when it consists of digits only.
    EXPECT_EQ(common.Cell(2, 2), CValue::FromText("12345"));
    EXPECT_EQ(common.Cell(3, 1), CValue::FromNumber(1018));
    EXPECT_EQ(common.Cell(3, 2), CValue::FromText("srv1;srv2"));
    for (const char* sheet : {"FuelRatio1", "FuelRatio2"}) {
        // An empty table still gets its sheet and its header row, and this is what lets the load
        // below tell an empty table from a missing one.
        EXPECT_EQ(book.Sheet(sheet)->CellCount(), 2u) << sheet;
        EXPECT_EQ(book.Sheet(sheet)->Cell(1, 1), CValue::FromText("Liters"));
        EXPECT_EQ(book.Sheet(sheet)->Cell(1, 2), CValue::FromText("Coefficient"));
    }

    // Into another car's tracker, whose tables held rows.
    const int otherCar = AddCar("КамАЗ");
    const int otherDevice = AddTracker(otherCar, "777");
    Torvel::CTorvel other(otherDevice);
    other.SetCarId(otherCar);
    other.SetParam(Torvel::kParamIdentifier, "777", true);
    // These rows must be gone after the load: a sheet with only a header replaces the stored table
    // by an empty one and does not leave it as it was.
    other.FuelRatios(0).SaveToDB({{0, 10, 100}, {0, 20, 200}});
    other.FuelRatios(1).SaveToDB({{0, 5, 50}});
    Excel::LoadTorvelParams(file, other);
    EXPECT_EQ(LastJournal(300), "Загрузка параметров Торвела для КамАЗ из " + file);
    EXPECT_EQ(other.Param(Torvel::kParamReplServers, "?"), "srv1;srv2");
    // The file says 12345 for parameter 1000, but the tracker keeps 777; the skipped row is only
    // mentioned in the trace log.
    EXPECT_EQ(other.Param(Torvel::kParamIdentifier, "?"), "777");
    // Only the value that came from the workbook counts as changed. The identifier set above with
    // true as its last argument is not in the set.
    EXPECT_EQ(other.ChangedParams(), std::set<int>{Torvel::kParamReplServers});
    EXPECT_TRUE(StoredRatios(otherDevice, 0).empty());
    EXPECT_TRUE(StoredRatios(otherDevice, 1).empty());
    EXPECT_NE(TraceLog().find("параметр 1000 из файла " + file + " пропущен"), std::string::npos);
    // The workbook was only read.
    EXPECT_EQ(Xlsx::CWorkbook::Open(file).SheetNames().size(), 3u);
}

TEST_F(WorkbookExchangeTest, TrackerWorkbookEditedElsewhere)
{
    const int car = AddCar("ЗИЛ");
    const int device = AddTracker(car, "555");
    Torvel::CTorvel torvel(device);
    torvel.SetCarId(car);
    torvel.SetParam(Torvel::kParamIdentifier, "555", true);

    // Tables from C5, other header words, an empty row, a fractional index, link counters.
    Xlsx::CWorkbook book;
    Xlsx::CSheet& common = book.AddSheet("Common");
    // The table is found by where its first used row lies, and that row is taken as the header
    // whatever its words are. Here the header is row 5, and the data starts in row 6 of columns C
    // and D.
    common.SetCell(5, 3, CValue::FromText("Номер"));
    common.SetCell(5, 4, CValue::FromText("Значение"));
    // The fraction is cut off, not rounded: 1018.7 must arrive as parameter 1018, not 1019.
    common.SetCell(6, 3, CValue::FromNumber(1018.7));
    common.SetCell(6, 4, CValue::FromText("srv"));
    // Row 7 is left empty on purpose and yields index 0 with an empty value. The value for 1005
    // must not be taken over: asking for it afterwards still gives the default "?".
    common.SetCell(8, 3, CValue::FromNumber(1005));
    common.SetCell(8, 4, CValue::FromText("999999"));
    // An index typed as text is accepted just like a number.
    common.SetCell(9, 3, CValue::FromText("1001"));
    common.SetCell(9, 4, CValue::FromText("0.5"));
    common.SetCell(10, 3, CValue::FromNumber(1013));
    common.SetCell(10, 4, CValue::FromNumber(0.25));  // typed as a number
    Xlsx::CSheet& tank1 = book.AddSheet("FuelRatio1");
    // Only the first column has a header, yet the values in the second must still be read.
    tank1.SetCell(5, 3, CValue::FromText("Liters"));
    tank1.SetCell(6, 3, CValue::FromNumber(10));
    tank1.SetCell(6, 4, CValue::FromNumber(100));
    // A text with a decimal comma counts as a number: "30,5" is read as 30.5.
    tank1.SetCell(8, 3, CValue::FromText("30,5"));
    tank1.SetCell(8, 4, CValue::FromNumber(300));
    book.AddSheet("FuelRatio2").SetCell(1, 1, CValue::FromText("Liters"));
    const std::string file = m_Folder / "edited.xlsx";
    book.Save(file);

    // A user whose numbers read "0,25".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The numeric cell 0.25 has to be stored as "0.25" even under a locale that would print it
    // with a comma.
    Excel::LoadTorvelParams(file, torvel);
    // The default locale applies to the whole process, so it is put back before anything else is
    // checked.
    QLocale::setDefault(::Test::OperatorLocale());
    EXPECT_EQ(torvel.Param(1018, "?"), "srv");
    EXPECT_EQ(torvel.Param(0, "?"), "");  // the empty row
    EXPECT_EQ(torvel.Param(1001, "?"), "0.5");
    EXPECT_EQ(torvel.Param(1013, "?"), "0.25");
    EXPECT_EQ(torvel.Param(1005, "?"), "?");
    EXPECT_EQ(torvel.Param(Torvel::kParamIdentifier, "?"), "555");
    // The empty row 7 becomes the pair {0, 0}. It stood between the other two rows in the sheet
    // but comes first here.
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {10, 100}, {30.5, 300}};
    EXPECT_EQ(StoredRatios(device, 0), expected);  // ordered by reading
    EXPECT_TRUE(StoredRatios(device, 1).empty());
}

// Leaves out each of the three sheets in turn. A load has to find all of them before it changes
// anything, so the same stored values are expected after every round.
TEST_F(WorkbookExchangeTest, TrackerWorkbookWithoutASheetChangesNothing)
{
    const int car = AddCar("МАЗ");
    const int device = AddTracker(car, "888");
    Torvel::CTorvel torvel(device);
    torvel.SetCarId(car);
    torvel.FuelRatios(0).SaveToDB({{0, 10, 100}});
    torvel.FuelRatios(1).SaveToDB({{0, 5, 50}});
    for (const char* missing : {"Common", "FuelRatio1", "FuelRatio2"}) {
        SCOPED_TRACE(missing);
        Xlsx::CWorkbook book;
        for (const char* sheet : {"Common", "FuelRatio1", "FuelRatio2"})
            if (std::string(sheet) != missing) {
                auto& s = book.AddSheet(sheet);
                s.SetCell(1, 1, CValue::FromText("h"));
                // The sheets that are present hold a usable row, so a load that started before
                // noticing the gap would show up as a changed parameter 1018 or as a ratio row
                // {1018, 7}.
                s.SetCell(2, 1, CValue::FromNumber(1018));
                s.SetCell(2, 2, CValue::FromNumber(7));
            }
        const std::string file = m_Folder / "partial.xlsx";
        book.Save(file);
        try {
            Excel::LoadTorvelParams(file, torvel);
            ADD_FAILURE() << "no error";
        } catch (const System::Exception& e) {
            // The message has to name the sheet that is missing.
            EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        }
        EXPECT_TRUE(torvel.ChangedParams().empty());
        EXPECT_EQ(StoredRatios(device, 0), (std::vector<std::pair<double, double>>{{10, 100}}));
        EXPECT_EQ(StoredRatios(device, 1), (std::vector<std::pair<double, double>>{{5, 50}}));
    }
}

TEST_F(WorkbookExchangeTest, TimeSchemeRoundTrip)
{
    const int car = AddCar("Автобус", "АВ123");
    TimeScheme::CTimeScheme scheme(car);
    // Stored with the later time first; the workbook must list 08:00 before 20:00.
    scheme.SaveScheme({EncodeTime(20, 0, 0, 0), EncodeTime(8, 0, 0, 0)});
    const std::string file = m_Folder / "scheme.xlsx";
    Excel::SaveTimeScheme(scheme, file);
    EXPECT_EQ(LastJournal(201), "Запись временной схемы для Автобус (АВ123) в " + file);

    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file);
    EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"TimeScheme"});
    const Xlsx::CSheet& sheet = *book.Sheet("TimeScheme");
    // One cell per start time and no header row, unlike the tracker's sheets.
    EXPECT_EQ(sheet.CellCount(), 2u);
    EXPECT_EQ(sheet.Cell(1, 1).Kind, CValue::Date);
    EXPECT_NEAR(sheet.Cell(1, 1).Num, 8.0 / 24, 1e-9);
    EXPECT_NEAR(sheet.Cell(2, 1).Num, 20.0 / 24, 1e-9);

    const int other = AddCar("Другой");
    TimeScheme::CTimeScheme otherScheme(other);
    // The 06:00 start must disappear, because a load replaces the scheme and does not add to it.
    otherScheme.SaveScheme({EncodeTime(6, 0, 0, 0)});
    Excel::LoadTimeScheme(file, otherScheme);
    EXPECT_EQ(LastJournal(200), "Загрузка временной схемы для Другой из " + file);
    EXPECT_EQ(StoredStarts(other), (std::vector<double>{8 * 3600, 20 * 3600}));
}

// A workbook's journal entry is written on a connection of its own: it stands when the caller's
// transaction (the dialog's, which its "Отмена" or the program's end rolls back) goes, and what a
// load stored goes with that transaction.
TEST_F(WorkbookExchangeTest, AWorkbooksJournalEntryOutlivesTheCallersRollback)
{
    const int car = AddCar("Автобус", "АВ123");
    Torvel::CTorvel torvel(AddTracker(car, "4321"));
    torvel.SetCarId(car);
    torvel.SetParam(Torvel::kParamIdentifier, "4321", true);
    TimeScheme::CTimeScheme scheme(car);
    scheme.SaveScheme({EncodeTime(8, 0, 0, 0)});
    const std::string schemeFile = m_Folder / "scheme.xlsx", torvelFile = m_Folder / "torvel.xlsx";
    Excel::SaveTimeScheme(scheme, schemeFile);
    Excel::SaveTorvelParams(torvel, torvelFile);
    scheme.SaveScheme({EncodeTime(6, 0, 0, 0)});
    ::Test::Exec("delete from ActionJournal");
    struct CRow {
        const char* Name;
        int Type;
        std::function<void()> Run;
    };
    const CRow rows[] = {
        {"time scheme saved", 201, [&] { Excel::SaveTimeScheme(scheme, schemeFile); }},
        {"time scheme loaded", 200, [&] { Excel::LoadTimeScheme(schemeFile, scheme); }},
        {"tracker saved", 301, [&] { Excel::SaveTorvelParams(torvel, torvelFile); }},
        {"tracker loaded", 300, [&] { Excel::LoadTorvelParams(torvelFile, torvel); }},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        {
            DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
            DB::CTransactionPtr caller = connection->WriteTransaction();
            row.Run();
            caller->Rollback();
        }
        // The journal was emptied before the loop and each action type occurs once in the table,
        // so the single entry found belongs to this row's call, although its caller has rolled
        // back.
        EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = " + std::to_string(row.Type)), 1);
    }
    EXPECT_EQ(StoredStarts(car), std::vector<double>{6 * 3600}) << "the load went with the caller's rollback";
}

TEST_F(WorkbookExchangeTest, TimeSchemeWorkbookShapes)
{
    struct CRow {
        const char* Name;
        // The position is row first, then column, both counted from 1.
        std::vector<std::pair<std::pair<int, int>, CValue>> Cells;  // in sheet "TimeScheme" unless empty name
        bool HasSheet;
        bool Fails;
        // The failure is the operator's workbook, refused as a file that cannot be read: one box,
        // no trap report, wherever it is called from.
        bool Refused;
        std::vector<double> Starts;  // seconds of day stored afterwards
    };
    // In the first row the column starts at C3: 09:00, then an empty C4 that counts as midnight,
    // then the text "07:30:00". The number in D4 lies outside the column and is ignored. Sorted,
    // this gives 0, 27000 and 32400 seconds. In the last row the first cell is readable, but the
    // second is not, so neither is stored.
    const CRow rows[] = {
        {"column from C3 with an empty cell and a text",
         {{{3, 3}, CValue::FromDate(EncodeTime(9, 0, 0, 0))}, {{5, 3}, CValue::FromText("07:30:00")},
          {{4, 4}, CValue::FromNumber(123)}},
         true, false, false, {0, 7.5 * 3600, 9 * 3600}},
        {"an empty sheet empties the scheme", {}, true, false, false, {}},
        {"missing sheet", {}, false, true, true, {6 * 3600}},
        {"unreadable cell", {{{1, 1}, CValue::FromDate(EncodeTime(9, 0, 0, 0))}, {{2, 1}, CValue::FromText("утро")}},
         true, true, false, {6 * 3600}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const int car = AddCar(row.Name);
        TimeScheme::CTimeScheme scheme(car);
        // Every car starts with 06:00, which shows whether a load replaced the scheme, emptied it
        // or left it alone.
        scheme.SaveScheme({EncodeTime(6, 0, 0, 0)});
        Xlsx::CWorkbook book;
        // The workbook of the "missing sheet" row still has a sheet, only under another name.
        Xlsx::CSheet& sheet = book.AddSheet(row.HasSheet ? "TimeScheme" : "Лист1");
        for (const auto& [pos, value] : row.Cells)
            sheet.SetCell(pos.first, pos.second, value);
        const std::string file = m_Folder / "shape.xlsx";
        book.Save(file);
        if (row.Fails) {
            try {
                Excel::LoadTimeScheme(file, scheme);
                ADD_FAILURE() << "no error";
            } catch (const System::Exception& e) {
                // Both failing rows must throw, but only the missing sheet has to be classified as
                // a file that cannot be read.
                if (row.Refused) {
                    EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::FileRead) << e.what();
                }
            }
        } else {
            Excel::LoadTimeScheme(file, scheme);
        }
        // Checked after failures as well: a refused workbook must leave 06:00 in place.
        EXPECT_EQ(StoredStarts(car), row.Starts);
    }
}

}  // namespace
