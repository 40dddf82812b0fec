#pragma once
// Test::CStationFixture: the fixture of the programs' window and dialog tests. A fresh embedded
// database per test suite (Test::CDatabaseTest), the offscreen application, the user's settings
// in a private folder, small builders of rows the windows show, and the screenshot every window
// test saves:
//   class TfrmXTest : public Test::CStationFixture {};
//   TEST_F(TfrmXTest, Shows) { int car = AddCar("Газель"); ...; SaveScreenshot(form, "TfrmX"); }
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
    struct CPoint {
        double Time;         // TDateTime
        double Lon, Lat;     // minutes of arc
        double Speed = 0;    // km/h
        double Fuel1 = 0;    // litres
        int Inputs = 0;
    };
    // A series of the car and tracker with its points; first and last dates from the points.
    static int AddSeries(int carId, int trackerId, const std::vector<CPoint>& points);
    // A day of minute points from 08:00 to 18:00 of day (TDateTime at midnight): driving with
    // two stops of 30 minutes, a fill-up of 40 l at 12:00 and speeding above 90 km/h.
    static std::vector<CPoint> SampleDay(double day);

    // Grabs the widget (shown offscreen first if hidden) into
    // <build>/screenshots/<formName>.png; fails the test when the file cannot be written.
    static void SaveScreenshot(QWidget& widget, const std::string& formName);
};

}  // namespace Test
