/*
 * Moves the shift starts of one car between its time scheme and column cells of a workbook. Saving
 * copies the starts under the scheme's lock, writes them one per row and then removes the sheets
 * the new workbook came with. Loading collects the whole column first and hands it to SaveScheme
 * in one call.
 */
#include "station/refdialogs/excel/TimeSchemeWorkbook.h"

#include "domain/cars/Car.h"
#include "domain/cars/CarsRef.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "station/refdialogs/excel/Excel.h"

#include <vector>

namespace Excel {

const char* const kTimeSchemeSheet = "TimeScheme";

namespace {

std::string CarFullName(int carId)
{
    Car::CCarsRef cars(-999);
    return cars.ById(carId).FullName();
}

}  // namespace

void SaveTimeScheme(TimeScheme::CTimeScheme& scheme, const std::string& fileName)
{
    // Journalled before the workbook is made, on its own: the entry stands when the save then
    // fails or the dialogs are left with Cancel.
    Log::CLogMgr::Instance().WriteUserActionAlone(
        201, "Запись временной схемы для " + CarFullName(scheme.CarId()) + " в " + fileName);
    CExcel excel(fileName, false);
    excel.SetVisible(true);
    std::vector<std::string> original;
    excel.SheetNames(original);
    excel.AddSheet(kTimeSchemeSheet);

    std::vector<System::TDateTime> starts;
    {
        // Called for its loading effect, before the lock is taken and the iteration begins. The
        // lock is held only while the starts are copied, not during the file work.
        scheme.Count();  // loads when needed
        SystemHelper::CCSGuard guard(scheme.Lock());
        for (auto it = scheme.Begin(); it != scheme.End(); ++it)
            starts.push_back(it->BeginTime);
    }
    int row = 1;
    for (const System::TDateTime start : starts)
        excel.SetCell(kTimeSchemeSheet, row++, 1, start);

    // The initial sheets go only after "TimeScheme" exists, so the workbook is never left without
    // a sheet.
    for (const std::string& name : original)
        if (name != kTimeSchemeSheet)
            excel.DeleteSheet(name);
    // Closed explicitly because a failed save raises here, while the destructor would only log it.
    excel.Close();
}

void LoadTimeScheme(const std::string& fileName, TimeScheme::CTimeScheme& scheme)
{
    Log::CLogMgr::Instance().WriteUserActionAlone(
        200, "Загрузка временной схемы для " + CarFullName(scheme.CarId()) + " из " + fileName);
    CExcel excel(fileName, true);
    excel.SetVisible(true);
    if (!excel.HasSheet(kTimeSchemeSheet))
        Except::RaiseHandledError("Ошибка при загрузке временной схемы из файла " + fileName,
                                  std::string("В книге нет листа \"") + kTimeSchemeSheet + "\"", -1,
                                  Except::EHandledKind::FileRead);
    int r0 = 1, c0 = 1, rows = 0, cols = 0;
    excel.UsedRange(kTimeSchemeSheet, r0, c0, rows, cols);
    // Read everything first: a cell that is no time must not leave the scheme cut short.
    std::vector<System::TDateTime> starts;
    // No header is skipped: a used range from row 1 with 3 rows reads rows 1, 2 and 3. An empty
    // sheet has no rows and passes an empty list on.
    for (int r = r0; r < r0 + rows; ++r)
        starts.push_back(excel.GetDateTime(kTimeSchemeSheet, r, c0));
    scheme.SaveScheme(starts);
}

}  // namespace Excel
