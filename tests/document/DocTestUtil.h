/*
 * Records what a document tells its observers and puts car, tracker and series rows straight into
 * the test database. A test attaches a recorder, works the document and compares the recorded
 * calls, in order, with those it expects. The row helpers bypass the document, so one that has
 * already read its lists has to refresh them to see a later change.
 */
#pragma once
// Observers that record the document's notices, and plain rows for the document tests.
#include "foundation/Torvel/DocObserver.h"
#include "tests/support/SqlHelpers.h"

#include <functional>
#include <string>
#include <vector>

namespace DocTest {

class CRecorder : public Torvel::IDocObserver {
public:
    std::vector<int> Bits;
    std::vector<std::pair<int, void*>> Points;
    std::function<void(unsigned char)> OnChanged;  // runs inside the slot, after recording

    void DocChanged(unsigned char bits) override {
        // Kept before the hook runs, so a hook that throws or starts a nested round still leaves
        // this call in its place.
        Bits.push_back(bits);
        if (OnChanged) OnChanged(bits);
    }
    void CurrentPointChanged(int pointId, void* sender) override { Points.emplace_back(pointId, sender); }
};

inline void AddCarRow(int id, const std::string& name) {
    Test::Exec("insert into Cars(IDs, Name) values (" + std::to_string(id) + ", '" + name + "')");
}

inline void AddTrackerRow(int id, int carId, const std::string& inputs) {
    Test::Exec("insert into Devices(IDs, CarId, Name) values (" + std::to_string(id) + ", " + std::to_string(carId) +
               ", 'T" + std::to_string(id) + "')");
    // Empty inputs write no parameter row at all. The document tests store \"5\" here and expect
    // Pins() to return 5.
    if (!inputs.empty())
        Test::Exec(
            "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
            "DeviceParamsIdGen, " +
            std::to_string(id) + ", 1014, '" + inputs + "')");
}

// A stored series row; times are Firebird timestamp literals.
inline void AddSeriesRow(int id, int carId, int deviceId, const std::string& first, const std::string& last,
                         const std::string& recv) {
    // Adds the series without points; a test that needs them inserts them itself.
    Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, RecvDate) values (" +
               std::to_string(id) + ", " + std::to_string(deviceId) + ", " + std::to_string(carId) + ", '" + first +
               "', '" + last + "', '" + recv + "')");
}

}  // namespace DocTest
