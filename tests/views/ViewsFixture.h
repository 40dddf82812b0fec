#pragma once
// The fixture of the document view tests: a car with a tracker (inputs and mileage ratio as
// asked) and the sample day as its series, a document of its own over that day, an operator
// holding every right, and the print hooks answered by recorders.
#include "domain/measurement/DataSession.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "station/reporthost/ReportInterface.h"
#include "station/document/TorvelDoc.h"
#include "station/views/ViewHelpers.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ViewsTest {

constexpr double kDay = 46082.0;  // 01.03.2026

class CViewsFixture : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        Secure::CUser user(1, "Оператор");
        user.SetAccessWord(0xFFFFFFFFul);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
        Views::SetPrintListRunner([this](const Report::CPrintListParams& p) { Printed.push_back(p); });
    }
    void TearDown() override {
        Views::SetPrintListRunner({});
        Views::SetPrintDeviceProvider({});
        ::Test::CStationFixture::TearDown();
    }

    // A car, its tracker (parameter 1014 inputs, 1001 mileage ratio unless empty) and a series.
    int MakeCar(const std::string& name, const std::string& inputs, const std::string& pathRatio,
                const std::vector<CPoint>& points) {
        const int car = AddCar(name, "А123ВС");
        Tracker = AddTracker(car, std::to_string(car * 100 + 7));
        const auto param = [this](int index, const std::string& value) {
            ::Test::Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
                       "DeviceParamsIdGen, " + std::to_string(Tracker) + ", " + std::to_string(index) + ", '" + value +
                       "')");
        };
        if (!inputs.empty()) param(1014, inputs);
        if (!pathRatio.empty()) param(1001, pathRatio);
        if (!points.empty()) Series = AddSeries(car, Tracker, points);
        return car;
    }
    // A parked car at (3345, 2256): fuel 100 l, filled by 40 l at 04:00, drained by 30 l at
    // 10:00, filled by 20 l at 16:00; minute points from 00:00 to 22:00.
    static std::vector<CPoint> ParkedDay() {
        std::vector<CPoint> points;
        double fuel = 100;
        for (int minute = 0; minute <= 22 * 60; ++minute) {
            if (minute == 4 * 60) fuel += 40;
            if (minute == 10 * 60) fuel -= 30;
            if (minute == 16 * 60) fuel += 20;
            points.push_back({kDay + minute / 1440.0, 2256.0, 3345.0, 0, fuel, 1});
        }
        return points;
    }
    // The document over [from, to] of the car.
    Torvel::CTorvelDoc& OpenDoc(int car, double from = kDay, double to = kDay + 1) {
        Doc = std::make_unique<Torvel::CTorvelDoc>();
        Doc->SetPeriod(from, to);
        Doc->SelectCar(car);
        return *Doc;
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<Torvel::CTorvelDoc> Doc;
    std::vector<Report::CPrintListParams> Printed;
    int Tracker = 0, Series = 0;
};

}  // namespace ViewsTest
