#pragma once
// TVK04 files: 19-byte GPS and level records in UTC, placed with the TVK06 point processing.
// A file that fills a hole first removes the artificial seam points and events an earlier
// import left there, and at the end joins its last point to the next stored point.
#include "calccore/devicefiles/Interfaces.h"

#include <list>
#include <memory>
#include <optional>
#include <span>

namespace DeviceFiles {
class CLocalClock;
}

namespace Tvk04 {

// Signs that a converted record carries outside its unsigned degree bytes (TR-102).
struct CHemisphere {
    bool South = false;
    bool West = false;
};

class CTvk04Parser {
public:
    explicit CTvk04Parser(const DeviceFiles::CReaderContext& context);
    ~CTvk04Parser();

    // block: the whole file (or a converted record behind a 16-byte header). Replaces the
    // points; adds to the events. A damaged file raises and leaves both lists as they were.
    void Process(std::span<const uint8_t> block, std::list<Device::CDeviceData>& points,
                 std::list<Device::CCarEvent>& events, const CHemisphere* hemisphere = nullptr);

    bool RecordTime(const uint8_t* record, System::TDateTime& local);
    static double Latitude(const uint8_t* record);
    static double Longitude(const uint8_t* record);
    static double Height(const uint8_t* record);
    const DeviceFiles::CDiagnostics& Diagnostics() const { return m_Diag; }

private:
    void ProcessPoint(const Device::CDeviceData& previous, Device::CDeviceData& point,
                      std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events);
    bool HasDataAfter(const System::TDateTime& t);
    void RemoveArtificialAround(const System::TDateTime& t);
    void JoinFollowingData(std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events);

    DeviceFiles::CReaderContext m_Ctx;
    std::unique_ptr<DeviceFiles::CLocalClock> m_Clock;
    DeviceFiles::CDiagnostics m_Diag;
    bool m_DataFollows = false;
};

}  // namespace Tvk04
