#pragma once
// Field days (two unless asked) of a TVK06 tracker imported from its files, its tank 1 table (0 l at 0, 999 l at
// 3996: a quarter litre a step of the sensor) in place of the import's and the points converted
// with it; and how many stored points disagree with the stored table.
#include "tests/mainwindow/FieldDayTracker.h"

#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DeviceData.h"
#include "domain/trackers/TorvelsRef.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "tests/support/SqlHelpers.h"

#include <cmath>
#include <string>

namespace MainTest {

struct CCalibratedCar {
    int Car = -1, Tracker = -1;
    double From = 0, To = 0;  // the days; the tracker writes UTC, so the last runs into the next here
};

inline CCalibratedCar ImportCalibratedCar(const std::string& folder, int device, int days = 2) {
    class CQuiet : public Alg::IImportObserver {
    public:
        void OnStep(const int, const std::string&, const int, bool*) override {}
    };
    CCalibratedCar made;
    const double today = Helper::DatePart(Helper::Now()).Val;
    Alg::CInputDataAlg alg(false);
    CQuiet quiet;
    for (int d = 0; d < days; ++d)
        if (!alg.ReadFromFile(FieldDayFiles(folder, device, today - days - 1 + d, 1).front(), &quiet, nullptr, nullptr,
                              false))
            return made;
    made.Tracker = std::stoi(::Test::Scalar(
        "select DeviceId from DeviceParams where ParamIdx = 1000 and ParamValue = '" + std::to_string(device) + "'"));
    made.Car = std::stoi(::Test::Scalar("select CarId from Devices where IDs = " + std::to_string(made.Tracker)));
    ::Test::Exec("delete from FuelRatios where Tank = 0 and DeviceId = " + std::to_string(made.Tracker));
    for (const char* pair : {"0, 0", "999, 3996"})
        ::Test::Exec(
            "insert into FuelRatios(IDs, DeviceId, Tank, GasLevel, Ratio) values (next value for FuelRatiosIdGen, " +
            std::to_string(made.Tracker) + ", 0, " + pair + ")");
    made.From = today - days - 1;
    made.To = today - 1.0 / 86400;
    Torvel::CTorvelDoc doc;
    Alg::CRecalcDataAlg().Execute(made.Tracker, made.From, made.To, nullptr, &doc);
    return made;
}

// Points of the car whose stored levels of tank 1 differ from what the stored table gives.
inline int Disagreeing(int car, int tracker, int* total = nullptr) {
    Torvel::CTorvelsRef trackers(-1);
    trackers.SetTorvelIdFilter(tracker);
    Torvel::CTorvel stored = trackers.ById(tracker);
    Device::CDataSession all(0, 0, car, 0);
    int points = 0, wrong = 0;
    for (auto it = all.Begin(); it != all.End(); ++it, ++points) {
        Device::CDeviceData point = *it;
        Device::RecalcDeviceData(stored, point);
        if (std::fabs(point.Level1() - it->Level1()) > 0.0005) ++wrong;
    }
    if (total) *total = points;
    return wrong;
}

}  // namespace MainTest
