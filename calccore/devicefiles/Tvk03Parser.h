#pragma once
// TVK03 files: 16-byte GPS records in UTC. Points get the period since the previous point and
// the GPS distance; every gap of a minute or more gets stop and start points and artificial
// ignition events; the first record joins the newest stored point of the car.
#include "calccore/devicefiles/Interfaces.h"

#include <list>
#include <memory>
#include <span>

namespace DeviceFiles {
class CLocalClock;
}

namespace Tvk03 {

class CTvk03Parser {
public:
    explicit CTvk03Parser(const DeviceFiles::CReaderContext& context);
    ~CTvk03Parser();

    // block: the whole file. Replaces the points; adds to the events. A damaged file raises
    // and leaves both lists as they were.
    void Process(std::span<const uint8_t> block, std::list<Device::CDeviceData>& points,
                 std::list<Device::CCarEvent>& events);

    // Local time of the record; false for an impossible date (the record is skipped).
    bool RecordTime(const uint8_t* record, System::TDateTime& local);
    static double Latitude(const uint8_t* record);
    static double Longitude(const uint8_t* record);
    const DeviceFiles::CDiagnostics& Diagnostics() const { return m_Diag; }

private:
    Device::CDeviceData LastStoredPoint(int carId, const System::TDateTime& t);
    void AddPoint(const Device::CDeviceData& point, std::list<Device::CDeviceData>& points);

    DeviceFiles::CReaderContext m_Ctx;
    std::unique_ptr<DeviceFiles::CLocalClock> m_Clock;
    DeviceFiles::CDiagnostics m_Diag;
};

}  // namespace Tvk03
