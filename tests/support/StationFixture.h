#pragma once
// Test::CStationFixture: the fixture of the programs' window and dialog tests. A fresh embedded
// database per test suite (Test::CDatabaseTest), the offscreen application, the user's settings
// in a private folder, small builders of rows the windows show, and the screenshot every window
// test saves:
//   class TfrmXTest : public Test::CStationFixture {};
//   TEST_F(TfrmXTest, Shows) { int car = AddCar("Газель"); ...; SaveScreenshot(form, "TfrmX"); }
#include "tests/support/FieldDay.h"
#include "tests/support/TestDatabase.h"

#include <string>
#include <vector>

class QWidget;

namespace Test {

class CStationFixture : public CDatabaseTest {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    // Rows made by plain SQL in their own committed transaction; each returns the new id.
    static int AddCar(const std::string& name, const std::string& regNumber = {});
    // A tracker (Devices row, model 1) of the car with identifier parameter 1000 = number.
    static int AddTracker(int carId, const std::string& number);
    using CPoint = CFieldPoint;
    // A series of the car and tracker with its points, written in one transaction; first and
    // last dates from the points.
    static int AddSeries(int carId, int trackerId, const std::vector<CPoint>& points);
    // A day of minute points from 08:00 to 18:00 of day (TDateTime at midnight): driving with
    // two stops of 30 minutes, a fill-up of 40 l at 12:00 and speeding above 90 km/h.
    static std::vector<CPoint> SampleDay(double day);
    // A day as a truck's tracker records it (Test::FieldDay): what the pictures should show.
    static std::vector<CPoint> FieldDay(double day) { return ::Test::FieldDay(day); }
    // A car with a tracker that reports one tank's fuel, its position and the revolutions (inputs 0x29) and
    // counts mileage, smoothing its fuel over half an hour as an operator would set it, and
    // one field day as its series (none for a day of 0); returns the car's id, and the
    // tracker's through `tracker`.
    static int AddFieldCar(const std::string& name, const std::string& regNumber, double day, int* tracker = nullptr);
    // The events a tracker sends on a field day (power, ignition by the plan of the day, a GPS
    // gap the program marked and its end) for a series of the car; ids from `firstId` on.
    static void AddFieldEvents(int carId, int seriesId, double day, int firstId);

    // Grabs the widget (shown offscreen first if hidden) into
    // <build>/screenshots/<formName>.png; fails the test when the file cannot be written.
    static void SaveScreenshot(QWidget& widget, const std::string& formName);

    // The application prepared as TorvelStation's start prepares it: the toolkit's own words in
    // Russian ("Показать подробности..."), its file dialogs, pickers that take a typed value. For
    // the station's windows and the reports it hosts; a program's own start is tested bare.
    static void PrepareAsStation();
};

}  // namespace Test
