#pragma once
// TVK05 files: 4-byte date and data records of fuel devices without GPS; a data record of
// subtype 2 amends the previous point with the second level and the temperature.
#include "calccore/devicefiles/Interfaces.h"

#include <list>
#include <span>

namespace Tvk05 {

class CTvk05Parser {
public:
    // data: the bytes after the device number. Replaces both lists; a damaged file raises and
    // leaves them as they were.
    void Process(std::span<const uint8_t> data, const DeviceFiles::ICalibration& tracker,
                 std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events);
    bool IsGasStation() const { return m_GasStation; }

private:
    bool ProcessDate(const uint8_t* record);
    bool ProcessData(const uint8_t* record);
    void AddEvent(Device::CCarEvent::enuEventType type, const System::TDateTime& t, bool artificial);

    const DeviceFiles::ICalibration* m_Tracker = nullptr;
    std::list<Device::CDeviceData> m_Points;
    std::list<Device::CCarEvent> m_Events;
    bool m_GasStation = false;
    bool m_Engine = false;
    System::TDateTime m_CurTime;
    int m_IntervalSecs = 0;
};

}  // namespace Tvk05
