#pragma once
// Alg::CStoredSeries: the car's stored points and events, as the device-file readers consult
// and tidy them, on the calling thread's connection (inside the import's batch transaction).
#include "calccore/algorithms/ArchivedStretches.h"
#include "calccore/devicefiles/Interfaces.h"

#include <set>
#include <vector>

namespace Alg {

// With archived stretches set, the archive's points count as stored neighbours (a reader sees
// the car's history whole, so that the points beside a stretch come out as they did before it
// was archived), and nothing inside a stretch is ever removed.
class CStoredSeries : public DeviceFiles::IStoredSeries {
public:
    CStoredSeries() = default;
    explicit CStoredSeries(CArchivedStretches closed) : m_Closed(std::move(closed)) {}
    bool IsClosed(int carId, const System::TDateTime& t) const override;
    // The car's stored points of from..to (inclusive) as a span loaded by this object still
    // holds them, archived ones marked (points removed through it left out); false when no
    // loaded span covers them.
    // Spares the writing side a second read of what the reader just read; valid while nothing
    // else writes the car's points of that span, which holds within one flush.
    bool LoadedPoints(int carId, const System::TDateTime& from, const System::TDateTime& to,
                      std::list<Device::CDeviceData>& points) const;

    std::optional<Device::CDeviceData> PrevPoint(int carId, const System::TDateTime& before,
                                                 const System::TDateTime& notBefore) override;
    std::optional<Device::CDeviceData> NextPoint(int carId, const System::TDateTime& after) override;
    std::list<Device::CCarEvent> Events(int carId, const System::TDateTime& from, const System::TDateTime& to) override;
    void LoadSpan(int carId, int deviceId, const System::TDateTime& from, const System::TDateTime& to,
                  std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events) override;
    void RemovePoint(int carId, const Device::CDeviceData& point) override;
    void RemoveEvent(int carId, const Device::CCarEvent& event) override;
    std::list<Device::CCarEvent> LastEventsBefore(int carId, const System::TDateTime& t,
                                                  const std::vector<TypePair>& pairs) override;

    // The times of the points and events removed through this object, in removal order.
    const std::vector<System::TDateTime>& RemovedTimes() const { return m_Removed; }

private:
    struct CSpan {
        int CarId;
        System::TDateTime From, To;
        std::vector<Device::CDeviceData> Points;  // in time order (stable)
    };
    CArchivedStretches m_Closed;
    // Rows of a closed stretch a reader took back: they stay stored, but the reader no longer
    // sees them, as it would not see them had it removed them (it makes them again, and what
    // it makes there is not written).
    std::set<double> m_HiddenTimes;  // points, by time
    std::set<int> m_HiddenEvents;    // events, by row id
    bool Hidden(const Device::CDeviceData& p) const;
    std::vector<CSpan> m_Spans;
    std::vector<System::TDateTime> m_Removed;
};

}  // namespace Alg
