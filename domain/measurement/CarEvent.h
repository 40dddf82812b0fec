#pragma once
// Device::CCarEvent: one state change of a car's tracker (one row of CarEvents).
#include "platform/system/DateTime.h"

#include <cstdint>

namespace Device {

class CCarEvent {
public:
    enum enuEventType : uint8_t {
        evPowerOn = 1,
        evIgnitionOn = 2,
        evIgnitionOff = 3,
        evPowerOff = 4,
        evGPSBreak = 5,
        evFuseTripped = 6,
        evFuseNormal = 7,
        evAntennaOff = 8,
        evAntennaOn = 9,
        evTankerSensorOff = 10,
        evTankerSensorOn = 11,
        evUndefined = 12,
        evGPSRestored = 13,
        evAlarmPressed = 14,
        evAlarmReleased = 15,
    };

    explicit CCarEvent(int id = 0) : m_Id(id) {}

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    const System::TDateTime& EventDate() const { return m_EventDate; }
    void SetEventDate(const System::TDateTime& t) { m_EventDate = t; }
    enuEventType EventType() const { return m_EventType; }
    void SetEventType(enuEventType type) { m_EventType = type; }
    // 0 for events the tracker reported; the system's own events carry other values.
    int Artificial() const { return m_Artificial; }
    void SetArtificial(int value) { m_Artificial = value; }
    bool IsArtificial() const { return m_Artificial != 0; }

    // A stored kind outside 1..15 reads as evUndefined.
    static enuEventType TypeFromStored(int stored);

    // Same id, dates less than half a millisecond apart, same kind and Artificial value.
    bool operator==(const CCarEvent& other) const;
    bool operator!=(const CCarEvent& other) const { return !(*this == other); }
    // Events order by date alone.
    bool operator<(const CCarEvent& other) const { return m_EventDate.Val < other.m_EventDate.Val; }

private:
    int m_Id;
    System::TDateTime m_EventDate;
    enuEventType m_EventType = evUndefined;
    int m_Artificial = 0;
};

}  // namespace Device
