/*
 * Stores tasks, each an area with four corners and a validity period, in the table Tasks, and
 * tests whether a position lies in such an area. A list covers one car, or every car with the id
 * -1, and loads the tasks whose validity overlaps its time span. The corners are spread over eight
 * columns; writing and reading share the same name arrays, which keeps the corner order that
 * IsInside depends on. The write methods change the row, and an insert also the task's id, but not
 * the cached items.
 */
#include "domain/tasks/CarTask.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>

namespace Car {

namespace {

// Position k names the same corner in both arrays. The names serve as parameters in SetCorners and
// as columns in RefreshFromDB, so they must match both the SQL texts and the table.
const char* const kLatNames[4] = {"Latitude", "Latitude2", "Latitude3", "Latitude4"};
const char* const kLonNames[4] = {"Longitude", "Longitude2", "Longitude3", "Longitude4"};

// Binds all eight parameters whatever the task holds: a missing corner is written as 0, and
// corners after the fourth are not stored.
void SetCorners(TIBSQL& sql, const CCarTask& task) {
    for (std::size_t k = 0; k < 4; ++k) {
        sql.ParamByName(kLatNames[k]).SetAsDouble(k < task.Latitudes().size() ? task.Latitudes()[k] : 0.0);
        sql.ParamByName(kLonNames[k]).SetAsDouble(k < task.Longitudes().size() ? task.Longitudes()[k] : 0.0);
    }
}

}  // namespace

CCarTask::CCarTask(int id) : m_Id(id), m_DoneTime(Helper::EncodeDate(9999, 1, 1)) {}

// Counts the edges that cross the point's latitude at a smaller longitude; an odd number means
// inside. The corners must follow one another around the area, in either direction. With fewer
// than three corners the result is false.
bool CCarTask::IsInside(const double& latitude, const double& longitude) const {
    const std::size_t n = std::min(m_Latitudes.size(), m_Longitudes.size());
    bool inside = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const bool a = latitude > m_Latitudes[i];
        const bool b = latitude > m_Latitudes[j];
        // Both ends are compared with the same strict test, so a corner exactly at the point's
        // latitude is assigned to one side and not counted wrongly. Edges of constant latitude are
        // skipped here too, which keeps the division below from dividing by 0.
        if (a == b) continue;
        // The longitude at which the edge reaches the point's latitude. For corners (0,0), (0,10),
        // (10,10), (10,0) and the point (5,4), two edges cross, at 10 and at 0; only 0 is below 4,
        // so the point is inside.
        const double x = m_Longitudes[i] + (latitude - m_Latitudes[i]) * (m_Longitudes[j] - m_Longitudes[i]) /
                                               (m_Latitudes[j] - m_Latitudes[i]);
        if (x < longitude) inside = !inside;
    }
    return inside;
}

CCarTasksRef::CCarTasksRef(int carId, const System::TDateTime& fromTime, const System::TDateTime& toTime)
    : m_CarId(carId), m_FromTime(fromTime), m_ToTime(toTime) {}

CCarTasksRef::CCarTasksRef(const System::TDateTime& fromTime, const System::TDateTime& toTime)
    : CCarTasksRef(-1, fromTime, toTime) {}

void CCarTasksRef::InsertToDB(CCarTask* task) {
    int id = -1;
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " insert into Tasks( IDs,                            CarId,                          TaskName,             "
            " "
            "         ValidFrom,                      ValidTo,                        Latitude,                       "
            "Longitude,                      Latitude2,                      Longitude2,                     "
            "Latitude3,                      Longitude3,                     Latitude4,                      "
            "Longitude4 "
            ")           values ( GEN_ID( TasksIdGen, 1 ),                     :CarId,                         "
            ":TaskName,                      :ValidFrom,                     :ValidTo,                       "
            ":Latitude,                      :Longitude,                     :Latitude2,                     "
            ":Longitude2,                    :Latitude3,                     :Longitude3,                    "
            ":Latitude4,                     :Longitude4) returning IDs ");
        // The car comes from the list; the one set on the task is not consulted.
        sql.ParamByName("CarId").SetAsInteger(m_CarId);
        sql.ParamByName("TaskName").SetAsString(Helper::ToAnsiString(task->Name(), 256));
        sql.ParamByName("ValidFrom").SetAsDateTime(task->ValidFrom());
        sql.ParamByName("ValidTo").SetAsDateTime(task->ValidTo());
        SetCorners(sql, *task);
        sql.ExecQuery();
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
    });
    // Reached only after the write frame has returned, so the task does not take the id while the
    // insert is still running.
    task->SetId(id);
}

void CCarTasksRef::RemoveFromDB(const CCarTask& task) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" DELETE FROM Tasks WHERE IDs = :IDs ");
        sql.ParamByName("IDs").SetAsInteger(task.Id());
        sql.ExecQuery();
    });
}

// CarId is not written, so a task stays with its car.
void CCarTasksRef::UpdateDB(const CCarTask& task) {
    DB::InWritePlain([&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update Tasks set TaskName   = :Name,                         ValidFrom  = :ValidFrom,                    "
            "ValidTo    = :ValidTo,                      Latitude   = :Latitude,                     Longitude  = "
            ":Longitude,                    Latitude2  = :Latitude2,                    Longitude2 = :Longitude2,      "
            "             Latitude3  = :Latitude3,                    Longitude3 = :Longitude3,                   "
            "Latitude4  = :Latitude4,                    Longitude4 = :Longitude4   where IDs = :IDs;                ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(task.Name(), 256));
        sql.ParamByName("ValidFrom").SetAsDateTime(task.ValidFrom());
        sql.ParamByName("ValidTo").SetAsDateTime(task.ValidTo());
        SetCorners(sql, task);
        sql.ParamByName("IDs").SetAsInteger(task.Id());
        sql.ExecQuery();
    });
}

void CCarTasksRef::RefreshFromDB() {
    Clear();
    DB::InReadPlain([&](TIBTransaction* tr) {
        std::vector<std::string> lines{" SELECT * FROM Tasks  where  1 = 1        "};
        if (m_CarId != -1) lines.push_back("and CarId = :CarId");
        // Two periods overlap when each starts no later than the other ends, hence ValidFrom
        // against ToTime and ValidTo against FromTime. For a span of 10:00 to 12:00, a task from
        // 9:00 to 10:30 is loaded and one from 12:30 is not; periods that merely touch count.
        lines.push_back(
            "   and  ValidFrom <= :ToTime         and  ValidTo   >= :FromTime     order by CarId, ValidFrom        ");
        TIBQuery query(tr);
        query.SetSQL(lines);
        // Same condition as for the text above, since the parameter exists only then.
        if (m_CarId != -1) query.ParamByName("CarId").SetAsInteger(m_CarId);
        query.ParamByName("FromTime").SetAsDateTime(m_FromTime);
        query.ParamByName("ToTime").SetAsDateTime(m_ToTime);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CCarTask task(query.FieldByName("IDs").AsInteger());
            task.SetName(query.FieldByName("TaskName").AsString());
            task.SetValidFrom(query.FieldByName("ValidFrom").AsDateTime());
            task.SetValidTo(query.FieldByName("ValidTo").AsDateTime());
            task.SetCarId(query.FieldByName("CarId").AsInteger());
            std::vector<double> lats, lons;
            // Four entries go into each list, so a loaded task has four corners for IsInside,
            // including any stored as 0.
            for (int k = 0; k < 4; ++k) {
                lats.push_back(query.FieldByName(kLatNames[k]).AsDouble());
                lons.push_back(query.FieldByName(kLonNames[k]).AsDouble());
            }
            task.SetLatitudes(lats);
            task.SetLongitudes(lons);
            AppendItem(task);
        }
        query.Close();
    });
}

}  // namespace Car
