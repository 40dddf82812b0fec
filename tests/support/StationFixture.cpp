/*
 * Prepares one suite's application, settings folder and database, then builds the rows that window
 * tests show. Each builder draws its row's id from a database sequence and returns it for the
 * next: a car first, then a tracker that refers to it, then a series that refers to both.
 * AddFieldCar runs that chain and adds parameters and events. Plain rows go through Exec as SQL
 * text, while a series' points go through CDataSession under one write transaction.
 */
#include "tests/support/StationFixture.h"
#include "tests/support/Screenshot.h"
#include "tests/support/StoredFieldPoint.h"

#include "domain/filter/FilterParams.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/ProgramStart.h"
#include "foundation/widgets/TypedDates.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetApp.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <memory>

namespace Test {

namespace {

// Set in SetUpTestSuite and released in TearDownTestSuite; the folder has to last as long as the
// registry's test folder points at it.
std::unique_ptr<CTempFolder> g_Settings;

// Makes an SQL string literal. An apostrophe inside is doubled so it does not end the literal:
// O'Neil becomes 'O''Neil'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The id is drawn before the insert, so a builder can put it into dependent rows and return it.
// The sequence name enters the SQL unquoted and must be a plain identifier.
int NextId(const char* sequence) {
    return std::stoi(Scalar(std::string("select next value for ") + sequence + " from rdb$database"));
}

}  // namespace

void CStationFixture::SetUpTestSuite() {
    WidgetApp();
    g_Settings = std::make_unique<CTempFolder>("torvel-settings");
    Registry::TRegIniFile::SetTestFolder(g_Settings->Path().string());
    CDatabaseTest::SetUpTestSuite();
}

// Undoes the set-up in reverse: the database goes first, and the registry lets go of the folder
// before the folder is deleted.
void CStationFixture::TearDownTestSuite() {
    CDatabaseTest::TearDownTestSuite();
    Registry::TRegIniFile::SetTestFolder({});
    g_Settings.reset();
}

void CStationFixture::SetUp() {
    CDatabaseTest::SetUp();
}

int CStationFixture::AddCar(const std::string& name, const std::string& regNumber) {
    const int id = NextId("CarIdGen");
    Exec("insert into Cars(IDs, Name, Number) values (" + std::to_string(id) + ", " + Quote(name) + ", " +
         Quote(regNumber) + ")");
    return id;
}

// The number is stored twice, as part of the visible name and alone as parameter 1000. The
// parameter row draws its id inside the insert because nothing refers to it later.
int CStationFixture::AddTracker(int carId, const std::string& number) {
    const int id = NextId("DeviceIdGen");
    Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (" + std::to_string(id) + ", " +
         std::to_string(carId) + ", " + Quote("Торвел " + number) + ", 1)");
    Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for DeviceParamsIdGen, " +
         std::to_string(id) + ", 1000, " + Quote(number) + ")");
    return id;
}

// Points must be in time order: the first and last give the series' dates, and StoredFieldPoint
// takes each period from the point before. An empty list is refused because front() and back()
// need an element.
int CStationFixture::AddSeries(int carId, int trackerId, const std::vector<CPoint>& points) {
    if (points.empty()) throw std::invalid_argument("a series needs points");
    const int id = NextId("DataSessionIdGen");
    auto text = [](double t) {
        const System::TDateTime dt(t);
        return Quote(Helper::DateTimeToText(dt));
    };
    // The receive and change dates repeat the last point's time, as if the series had arrived when
    // it ended.
    Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate, LastChanged) values (" +
         std::to_string(id) + ", " + std::to_string(trackerId) + ", " + std::to_string(carId) + ", " +
         text(points.front().Time) + ", " + text(points.back().Time) + ", " + text(points.back().Time) + ", " +
         text(points.back().Time) + ")");
    // One transaction for all points: a field day holds thousands of them.
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    Device::CDataSession series(id);
    series.SetCarId(carId);
    series.SetTransaction(transaction.get());
    for (size_t i = 0; i < points.size(); ++i) {
        Device::CDeviceData point = StoredFieldPoint(points, i);
        series.InsertToDB(&point);
    }
    // The series holds only a raw pointer to the transaction, so it is detached before the commit.
    series.SetTransaction(nullptr);
    transaction->Commit();
    return id;
}

std::vector<CStationFixture::CPoint> CStationFixture::SampleDay(double day) {
    std::vector<CPoint> points;
    // Moscow area, minutes of arc; driving east at the given speed, parked during the stops.
    double lon = 37.6 * 60, lat = 55.75 * 60, fuel = 60;
    // Both ends count, so a day has 601 points; minute 720 becomes day + 0.5, which is noon.
    for (int minute = 8 * 60; minute <= 18 * 60; ++minute) {
        // The windows are half open: 10:00 to 10:29 are parked, and the point at 10:30 drives
        // again.
        const bool stopped = (minute >= 10 * 60 && minute < 10 * 60 + 30) || (minute >= 14 * 60 && minute < 14 * 60 + 30);
        const bool speeding = minute >= 16 * 60 && minute < 16 * 60 + 20;
        const double speed = stopped ? 0 : speeding ? 110 : 60;
        // One minute of arc of longitude here is about 1045 m.
        lon += speed / 60.0 * 1000.0 / 1045.0;
        // Consumption is 0.12 l per kilometre: 0.12 l a minute at 60 km/h and 0.22 l at 110. The
        // day burns about 66.9 l, more than the 60 l it starts with, so the noon fill-up also
        // keeps the level above zero.
        fuel -= speed / 60.0 * 0.12;
        if (minute == 12 * 60) fuel += 40;
        points.push_back({day + minute / 1440.0, lon, lat, speed, fuel, stopped ? 0 : 1});
    }
    return points;
}

int CStationFixture::AddFieldCar(const std::string& name, const std::string& regNumber, double day, int* tracker) {
    const int car = AddCar(name, regNumber);
    const int device = AddTracker(car, std::to_string(car * 100 + 7));
    // Inputs: the first fuel sensor, the position and the revolutions counter; mileage ratio 1.
    for (const auto& [index, value] : {std::pair<int, const char*>{1014, "41"}, {1001, "1"}})
        Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for DeviceParamsIdGen, " +
             std::to_string(device) + ", " + std::to_string(index) + ", '" + value + "')");
    // What the import stores for a new car: nothing an operator has tuned.
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // Uses the same number that AddTracker was given, car * 100 + 7 (1207 for car 12), so the two
    // expressions have to change together.
    config.SetCarParams(car, Device::CFilterParams::BaseConfig, Device::CFilterParams::ForNewCar(car * 100 + 7).Params(),
                        nullptr);
    // Stops: five minutes within 100 m, as a new car's (base 1300: minimum time, radius).
    config.SetCarParams(car, 1300, {{2, Config::DateTimeToParam(5.0 / 1440)}, {3, "100"}}, nullptr);
    // AddSeries runs first, as its id is an argument here. Event ids start at car * 1000, so car
    // 12 takes 12000 to 12010 and cars do not collide while each has fewer than 1000 events.
    if (day != 0) AddFieldEvents(car, AddSeries(car, device, FieldDay(day)), day, car * 1000);
    if (tracker) *tracker = device;
    return car;
}

void CStationFixture::AddFieldEvents(int carId, int seriesId, double day, int firstId) {
    namespace Plan = FieldDayPlan;
    // Hours count from midnight as decimals: 11.05 is 11:03, so the GPS gap lasts three minutes.
    struct CEvent {
        double Hours;
        int Kind;  // 1 power on, 2 ignition on, 3 ignition off, 5 GPS gap, 13 GPS back
        int Artificial;
    } events[] = {{0.01, 1, 0},
                  {Plan::kWarmUp, 2, 0},
                  {Plan::kStationIn, 3, 0},
                  {Plan::kStationOut, 2, 0},
                  {Plan::kDeliveryFrom, 3, 0},
                  {Plan::kDeliveryTo, 2, 0},
                  {11.0, 5, 1},
                  {11.05, 13, 1},
                  {Plan::kLunchFrom, 3, 0},
                  {Plan::kLunchTo, 2, 0},
                  {Plan::kHome, 3, 0}};
    int id = firstId;
    // Ids run on from firstId without a sequence, so the caller must pass a free range. Dividing
    // the hours by 24 gives the day fraction that TDateTime adds to midnight.
    for (const CEvent& e : events)
        Exec("insert into CarEvents(IDs, CarId, SessionId, EventDate, EventType, Artificial) values (" +
             std::to_string(id++) + ", " + std::to_string(carId) + ", " + std::to_string(seriesId) + ", " +
             Quote(Helper::DateTimeToText(System::TDateTime(day + e.Hours / 24))) + ", " + std::to_string(e.Kind) +
             ", " + std::to_string(e.Artificial) + ")");
}

// SetUpTestSuite does not call this; a test that needs the station's preparation calls it itself,
// before making its windows.
void CStationFixture::PrepareAsStation() {
    Helper::PrepareProgram("TorvelStation");
    Helper::AcceptTypedValuesEverywhere();
}

void CStationFixture::SaveScreenshot(QWidget& widget, const std::string& formName) {
    SaveWidgetScreenshot(widget, formName);
}

}  // namespace Test
