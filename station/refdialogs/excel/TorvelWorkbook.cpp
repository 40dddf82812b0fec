/*
 * Exchanges a tracker's parameters and two calibration tables with a three-sheet workbook. Each
 * sheet has a header row with data from the second row on, and the readers and writers here depend
 * on that shared layout. Saving fills the sheets, then drops those the new workbook came with.
 * Loading runs in a fixed order: check the sheets, read them all, store both tables in one
 * transaction, and only then set the parameters, so a failure in an earlier step leaves the
 * parameters alone.
 */
#include "station/refdialogs/excel/TorvelWorkbook.h"

#include "domain/calibration/FuelRatiosRef.h"
#include "domain/cars/Car.h"
#include "domain/cars/CarsRef.h"
#include "domain/trackers/Torvel.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogMgr.h"
#include "platform/xlsx/Workbook.h"
#include "station/refdialogs/excel/Excel.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace Excel {

const char* const kCommonSheet = "Common";
const char* const kFuelRatio1Sheet = "FuelRatio1";
const char* const kFuelRatio2Sheet = "FuelRatio2";

namespace {

std::string CarFullName(int carId)
{
    Car::CCarsRef cars(-999);
    return cars.ById(carId).FullName();
}

// Parameters that belong to one physical tracker and its link: taking them from a file written
// for another tracker would route that tracker's data to this car.
bool IsOwnParam(int index)
{
    // The middle test is an inclusive range and relies on the numbering of the parameters: one
    // added between kParamFirmwareVersion and kParamBalanceDate would be skipped on load as well.
    return index == Torvel::kParamIdentifier || (index >= Torvel::kParamFirmwareVersion && index <= Torvel::kParamBalanceDate) ||
           index == Torvel::kParamPhone;
}

// A parameter typed into the sheet as a number is stored in the locale-free form every reader
// of parameters expects, not in the user's notation.
std::string ParamText(CExcel& excel, const std::string& sheet, int row, int column)
{
    std::vector<Xlsx::CValue> values;
    excel.GetValues(sheet, row, column, row, column, values);
    // Only number cells take this path; other kinds use GetString. In a locale with a decimal
    // comma GetString would give "12,5", while to_chars gives "12.5", and 3.0 becomes "3".
    if (values.at(0).Kind == Xlsx::CValue::Number) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, values[0].Num);
        // to_chars writes no terminating zero, so the end of the text comes from res.ptr.
        return std::string(buf, res.ptr);
    }
    return excel.GetString(sheet, row, column);
}

void RequireSheet(CExcel& excel, const std::string& fileName, const std::string& sheet)
{
    if (!excel.HasSheet(sheet))
        Except::RaiseHandledError("Ошибка при загрузке параметров из файла " + fileName,
                                  "В книге нет листа \"" + sheet + "\"", -1, Except::EHandledKind::FileRead);
}

// Reads the table relative to the used range: the range's first row is taken as the header, its
// first column as litres and the next as the reading. With the header in row 1 and 4 rows in all,
// rows 2 to 4 become points. An empty sheet, or one with only a header, gives an empty list.
Device::CFuelRatiosRef::TPoints ReadFuelRatios(const std::string& sheet, CExcel& excel)
{
    int r0 = 1, c0 = 1, rows = 0, cols = 0;
    excel.UsedRange(sheet, r0, c0, rows, cols);
    Device::CFuelRatiosRef::TPoints points;
    for (int r = r0 + 1; r < r0 + rows; ++r) {
        const double litres = static_cast<double>(Helper::StrToDouble(excel.GetString(sheet, r, c0).c_str()));
        const double reading = static_cast<double>(Helper::StrToDouble(excel.GetString(sheet, r, c0 + 1).c_str()));
        points.emplace_back(0, litres, reading);
    }
    return points;
}

}  // namespace

// Expects a sheet without older rows: AddSheet leaves an existing sheet as it is, and only the
// cells written here change.
void SaveFuelRatios(const std::string& sheet, Device::CFuelRatiosRef& table, CExcel& excel)
{
    excel.AddSheet(sheet);
    excel.SetCell(sheet, 1, 1, std::string("Liters"));
    excel.SetCell(sheet, 1, 2, std::string("Coefficient"));
    // Row 1 holds the header that ReadFuelRatios skips.
    int r = 2;
    for (const Device::CFuelRatio& point : table.Points()) {
        excel.SetCell(sheet, r, 1, point.GasLevel);
        excel.SetCell(sheet, r, 2, point.Ratio);
        ++r;
    }
}

void LoadFuelRatios(const std::string& sheet, Device::CFuelRatiosRef& table, CExcel& excel)
{
    if (!excel.HasSheet(sheet))
        Except::RaiseHandledError("Ошибка при загрузке таблицы нормировок", "В книге нет листа \"" + sheet + "\"", -1,
                                  Except::EHandledKind::FileRead);
    // The sheet is read completely before SaveToDB is entered, so a cell that raises an error
    // cannot leave the table half replaced.
    table.SaveToDB(ReadFuelRatios(sheet, excel));
}

void SaveTorvelParams(Torvel::CTorvel& torvel, const std::string& fileName)
{
    // Journalled before the workbook is made, on its own: the entry stands when the save then
    // fails or the dialogs are left with Cancel.
    Log::CLogMgr::Instance().WriteUserActionAlone(
        301, "Сохранение параметров Торвела для " + CarFullName(torvel.CarId()) + " в " + fileName);
    CExcel excel(fileName, false);
    excel.SetVisible(true);
    std::vector<std::string> original;
    excel.SheetNames(original);

    excel.AddSheet(kCommonSheet);
    excel.SetCell(kCommonSheet, 1, 1, std::string("ParamIdx"));
    excel.SetCell(kCommonSheet, 1, 2, std::string("ParamValue"));
    // Parameter i goes to row i + 2, below the header, so the first one is in row 2. The index is
    // written as a number and the value as text, which lets ParamText return the value as it was
    // stored.
    for (unsigned i = 0; i < torvel.ParamCount(); ++i) {
        const auto [index, text] = torvel.ParamAt(i);
        excel.SetCell(kCommonSheet, static_cast<int>(i) + 2, 1, static_cast<double>(index));
        excel.SetCell(kCommonSheet, static_cast<int>(i) + 2, 2, text);
    }
    SaveFuelRatios(kFuelRatio1Sheet, torvel.FuelRatios(0), excel);
    SaveFuelRatios(kFuelRatio2Sheet, torvel.FuelRatios(1), excel);

    // Deletion comes last and skips the three sheets just filled, so the workbook keeps at least
    // these and an initial sheet that shares a name with one of them survives.
    const std::set<std::string> ours = {kCommonSheet, kFuelRatio1Sheet, kFuelRatio2Sheet};
    for (const std::string& name : original)
        if (!ours.count(name))
            excel.DeleteSheet(name);
    // An explicit Close lets a failed save reach the caller; the destructor would only log it.
    excel.Close();
}

void LoadTorvelParams(const std::string& fileName, Torvel::CTorvel& torvel)
{
    Log::CLogMgr::Instance().WriteUserActionAlone(
        300, "Загрузка параметров Торвела для " + CarFullName(torvel.CarId()) + " из " + fileName);
    CExcel excel(fileName, true);
    excel.SetVisible(true);
    // All three sheets are required up front. UsedRange leaves its outputs unchanged for a missing
    // sheet, so without this check an absent table would read as an empty one.
    for (const char* sheet : {kCommonSheet, kFuelRatio1Sheet, kFuelRatio2Sheet})
        RequireSheet(excel, fileName, sheet);

    // Everything is read before anything changes.
    std::vector<std::pair<int, std::string>> params;
    int r0 = 1, c0 = 1, rows = 0, cols = 0;
    excel.UsedRange(kCommonSheet, r0, c0, rows, cols);
    // Starts below the header. The index cell is read as text and parsed, so a cell holding 12
    // gives "12" and then 12.
    for (int r = r0 + 1; r < r0 + rows; ++r) {
        const std::string value = ParamText(excel, kCommonSheet, r, c0 + 1);
        const long index = std::atol(excel.GetString(kCommonSheet, r, c0).c_str());
        params.emplace_back(static_cast<int>(index), value);
    }
    // Both tables are read before a connection is taken, so a bad sheet fails before any
    // transaction starts.
    const auto tank1 = ReadFuelRatios(kFuelRatio1Sheet, excel);
    const auto tank2 = ReadFuelRatios(kFuelRatio2Sheet, excel);

    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        // Commit follows both saves: if the second table fails, the first is not committed either.
        try {
            torvel.FuelRatios(0).SaveToDB(tank1);
            torvel.FuelRatios(1).SaveToDB(tank2);
            transaction->Commit();
        } catch (...) {
            // Reloaded inside the transaction that is rolled back now.
            torvel.FuelRatios(0).Clear();
            // Both tables are cleared whichever save failed, since either may hold rows the
            // database is about to drop.
            torvel.FuelRatios(1).Clear();
            throw;
        }
    }
    // Reached only after the commit, so a database failure leaves the tracker's parameters
    // untouched.
    for (const auto& [index, value] : params) {
        if (IsOwnParam(index)) {
            Log::WriteToLog("LoadTorvelParams: параметр %d из файла %s пропущен: он принадлежит самому Торвелу",
                            index, fileName.c_str());
            continue;
        }
        torvel.SetParam(index, value, false);
    }
}

}  // namespace Excel
