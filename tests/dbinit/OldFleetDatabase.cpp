// make_old_fleet_database <database file> <schema folder> <last script> <days> <cars>: a database
// of an older schema (the scripts of the folder numbered up to <last script>) holding <days>
// field days of 10-second points of each of <cars> cars, one series a day, for the runs of
// TorvelDbInit that upgrade it.
#include "foundation/DB/DBUpdater.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/system/DateTime.h"
#include "tests/support/FieldDay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fills one car at a time. series and point keep counting across cars, so an ID is not used twice
// even though the points are spread over ten tables.
void Fill(TIBDatabase& database, int days, int cars) {
    const double firstDay = 46083;  // 2 March 2026
    int series = 0, point = 0;
    for (int car = 1; car <= cars; ++car) {
        TIBTransaction transaction(&database);
        transaction.StartTransaction();
        TIBSQL q(&transaction);
        q.SetSQL(" insert into Cars (IDs, Name, Number) values (:Id, :Name, :Number) ");
        q.ParamByName("Id").SetAsInteger(car);
        q.ParamByName("Name").SetAsString("Газель " + std::to_string(car));
        // The plate number grows with the car: car 1 gets 101, car 23 gets 123.
        q.ParamByName("Number").SetAsString("А" + std::to_string(100 + car) + "ВС77");
        q.ExecQuery();
        // :Id stands twice here, so the device takes the ID of its car as both its own key and
        // CarId. The session insert relies on this when it writes :Car into DeviceId.
        q.SetSQL(" insert into Devices (IDs, CarId, Name) values (:Id, :Id, :Name) ");
        q.ParamByName("Id").SetAsInteger(car);
        q.ParamByName("Name").SetAsString("Торвел " + std::to_string(car * 100 + 7));
        q.ExecQuery();
        TIBSQL session(&transaction), data(&transaction);
        session.SetSQL(
            " insert into DataSessions (IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) "
            " values (:Id, :Car, :Car, :First, :Last, :Last, :Last) ");
        // The table is picked by the last digit of the car ID: car 23 writes to DeviceData_3. The
        // name cannot be a parameter, so the text is set once per car, and the day loop changes
        // only the values.
        data.SetSQL(" insert into DeviceData_" + std::to_string(car % 10) +
                    " (IDs, CarId, SessionId, MeasureTime, Path, Engine, TimePeriod, GasLevel, Latitude, Longitude, "
                    " Sattelites, HDOP, Tachograph) values (:Id, :Car, :Session, :Time, :Path, :Engine, 10, :Fuel, "
                    " :Lat, :Lon, 9, 10, :Rpm) ");
        for (int day = 0; day < days; ++day) {
            const auto points = Test::FieldDay(firstDay + day);
            // The session row goes in before its points, which then use the new value of series as
            // their SessionId.
            session.ParamByName("Id").SetAsInteger(++series);
            session.ParamByName("Car").SetAsInteger(car);
            // front() and back() need a day with at least one point.
            session.ParamByName("First").SetAsDateTime(System::TDateTime(points.front().Time));
            session.ParamByName("Last").SetAsDateTime(System::TDateTime(points.back().Time));
            session.ExecQuery();
            for (const Test::CFieldPoint& p : points) {
                data.ParamByName("Id").SetAsInteger(++point);
                data.ParamByName("Car").SetAsInteger(car);
                data.ParamByName("Session").SetAsInteger(series);
                data.ParamByName("Time").SetAsDateTime(System::TDateTime(p.Time));
                // Speed in km/h becomes metres over the 10 seconds of TimePeriod: 36 km/h is 10
                // m/s, so the path is 100.
                data.ParamByName("Path").SetAsDouble(p.Speed / 3.6 * 10);
                // The engine counts as running when bit 0 of Inputs is set, and also whenever the
                // car moves.
                data.ParamByName("Engine").SetAsInteger((p.Inputs & 1) != 0 || p.Speed > 0 ? 1 : 0);
                data.ParamByName("Fuel").SetAsInteger(static_cast<int>(std::lround(p.Fuel1 * 10)));
                // Coordinates are stored as whole ten-thousandths: 3345.1234 becomes 33451234.
                // Fuel above is in tenths, so 45.67 becomes 457.
                data.ParamByName("Lat").SetAsInteger(static_cast<int>(std::lround(p.Lat * 10000)));
                data.ParamByName("Lon").SetAsInteger(static_cast<int>(std::lround(p.Lon * 10000)));
                data.ParamByName("Rpm").SetAsInteger(static_cast<int>(std::lround(p.Rpm)));
                data.ExecQuery();
            }
        }
        // One commit covers all days of a car, so a failure in a later car leaves the earlier ones
        // in the database.
        transaction.Commit();
    }
    std::printf("make_old_fleet_database: %d series, %d points\n", series, point);
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when creation or filling fails, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: make_old_fleet_database <database file> <schema folder> <last script> <days> "
                     "<cars>\n");
        return 2;
    }
    const fs::path database = argv[1];
    const fs::path scripts = database.string() + ".scripts";
    try {
        fs::create_directories(scripts);
        // CreateDatabase takes a whole folder, so the scripts up to the wanted number are copied
        // into one of their own. copy_file throws if the target exists.
        for (const auto& [n, name] : DB::CDBUpdater(argv[2]).Scripts())
            if (n <= std::atoi(argv[3])) fs::copy_file(fs::path(argv[2]) / name, scripts / name);
        const bool ok =
            DB::CDBUpdater::CreateDatabase(database.string(), "SYSDBA", "masterkey", false, nullptr, scripts.string());
        // Removed before ok is looked at, so a failed creation leaves no folder behind either.
        fs::remove_all(scripts);
        if (!ok) return 1;
        TIBDatabase db;
        db.DatabaseName = database.string();
        db.Params = {"user_name=SYSDBA", "password=masterkey"};
        db.Open();
        // atoi gives 0 for text that is not a number; the loops then do not run. Zero days still
        // creates the cars and devices.
        Fill(db, std::atoi(argv[4]), std::atoi(argv[5]));
        db.Close();
        return 0;
    } catch (const std::exception& e) {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup cannot keep the
        // message below from being printed.
        fs::remove_all(scripts, ec);
        std::fprintf(stderr, "make_old_fleet_database: %s\n", e.what());
        return 1;
    }
}
