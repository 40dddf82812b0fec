/*
 * Turns 4-byte records into lists of points and events. A date record sets clock, interval and
 * engine state through StartAt; each data record after it becomes a point at the clock's time and
 * moves the clock on by one interval. The records hold no time of their own, so they must be
 * processed in file order. ProcessQDR02 drives this for one file.
 */
#include "calccore/devicefiles/RecordSink.h"

#include "calccore/devicefiles/CalcDeviceData.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/PointProcessing.h"
#include "platform/system/Exception.h"

#include <algorithm>

namespace DeviceFiles {

using Device::CCarEvent;

void RaiseDateError() {
    throw System::Exception("Invalid argument to date encode");
}

// Example: bytes 1 to 3 of 4D 52 1E (hex) give month 3, day 1 + 8 = 9, 10:30, ignition on and 2
// interval units.
CQdrDate DecodeDateRecord(const uint8_t* r, int year, int second, int intervalUnitSecs) {
    const int n = r[1] & 3;
    int month = (r[1] >> 2) & 15;
    month = month == 0 ? 1 : std::min(month, 12);
    int day = (r[1] >> 6) | ((r[2] & 7) << 2);
    if (day == 0) day = 1;
    const int hour = std::min(r[2] >> 3, 23);
    const int minute = std::min(r[3] & 63, 59);
    CQdrDate d;
    // The day is not clamped to its month, so 31 April gets this far and raises.
    if (!EncodeDateTime(year, month, day, hour, minute, second, d.Time)) RaiseDateError();
    d.PowerOn = (r[3] >> 6) != 0;
    d.IntervalSecs = intervalUnitSecs * (n + 1);
    return d;
}

CQdrDate DecodeQdrDate(const uint8_t* r, int yearBase) {
    // Seconds come in tens, and the values 6 and 7 become 59. Bit 3 picks the interval unit,
    // giving 10 to 40 seconds or 1 to 4 minutes.
    const int sec = std::min((r[0] & 7) * 10, 59);
    return DecodeDateRecord(r, (r[0] >> 5) + yearBase, sec, r[0] & 8 ? 10 : 60);
}

bool CRecordSink::ProcessDate(const uint8_t* r, int yearBase) {
    StartAt(DecodeQdrDate(r, yearBase));
    return true;
}

void CRecordSink::StartAt(const CQdrDate& d) {
    if (!d.PowerOn)
        AddEvent(CCarEvent::evIgnitionOn, d.Time, false, false);
    else
        AddEvent(CCarEvent::evPowerOn, d.Time.Val - kOneSecond, false, false);
    m_CurTime = d.Time;
    // After an ignition record the engine counts as running, so the first running point adds no
    // second ignition event. After power on it counts as off, and that point does add one.
    m_Engine = !d.PowerOn;
    m_IntervalSecs = d.IntervalSecs;
    m_Interval = m_IntervalSecs * kOneSecond;
}

bool CRecordSink::ProcessData(const uint8_t* r, bool gasStation) {
    if (r[0] & 0x20) return false;
    // Without a date record there is no clock yet: the record is accepted but makes no point.
    if (m_CurTime.Val == kNoDate) return true;
    // The high bits of both numbers sit in byte 0: for 5A 10 xx 05 (hex) level2 is 256 + 16 = 272,
    // the counter 2 * 256 + 5 = 517, and the engine runs.
    const unsigned level2 = ((r[0] >> 6) & 3) * 256u + r[1];
    const unsigned counter = (r[0] & 7) * 256u + r[3];
    const bool engine = r[0] & 8;
    ProcessFuelData(r[2], level2, gasStation ? 0 : counter, engine, gasStation ? counter : 0);
    m_Data.push_back(m_Point);
    return true;
}

void CRecordSink::ProcessFuelData(unsigned level1, unsigned level2, unsigned path, bool engine, unsigned gasLeading) {
    m_Point.SetTime(m_CurTime);
    m_Point.SetTimePeriod(m_IntervalSecs);
    m_Point.SetEngine(engine);
    m_Point.SetRawValue(0, level1);
    m_Point.SetRawValue(1, level2);
    m_Point.SetRawValue(2, path);
    m_Point.SetRawValue(5, gasLeading);
    if (m_Device) Device::CalcDeviceData(*m_Device, m_Point);
    if (!m_Engine && engine) AddEvent(CCarEvent::evIgnitionOn, m_CurTime, false, true);
    if (m_Engine && !engine) AddEvent(CCarEvent::evIgnitionOff, m_CurTime, false, true);
    m_Engine = engine;
    m_CurTime = m_CurTime.Val + m_Interval.Val;
    // The period reaches to the end of this point's interval, whereas CalcDateLimits goes only by
    // the times of points and events.
    m_LoadTo = std::max(m_LoadTo.Val, m_CurTime.Val);
}

void CRecordSink::AddEvent(CCarEvent::enuEventType type, const System::TDateTime& time, bool addPoint,
                           bool artificial) {
    CCarEvent e(0);
    e.SetEventType(type);
    e.SetEventDate(time);
    e.SetArtificial(artificial ? 1 : 0);
    // Only the last event is compared. The date limits below widen even when the event is dropped
    // as a repeat.
    if (m_Events.empty() || m_Events.back() != e) m_Events.push_back(e);
    m_LoadFrom = std::min(m_LoadFrom.Val, time.Val);
    m_LoadTo = std::max(m_LoadTo.Val, time.Val);
    if (addPoint && !m_Data.empty()) {
        Device::CDeviceData p = m_Data.back().CopyAsNew();
        p.SetTime(time);
        if (type == CCarEvent::evIgnitionOff || type == CCarEvent::evPowerOff) {
            p.SetPath(0);
            p.SetGasLeading(0);
            p.SetEngine(false);
            p.SetRawValue(2, 0);
            p.SetRawValue(5, 0);
        }
        m_Data.push_back(p);
    }
}

void CRecordSink::CalcDateLimits() {
    // Starting with the limits swapped lets the first date set both; with empty lists they stay
    // swapped.
    m_LoadFrom = kFarDate;
    m_LoadTo = kNoDate;
    for (const auto& e : m_Events) {
        m_LoadFrom = std::min(m_LoadFrom.Val, e.EventDate().Val);
        m_LoadTo = std::max(m_LoadTo.Val, e.EventDate().Val);
    }
    for (const auto& p : m_Data) {
        m_LoadFrom = std::min(m_LoadFrom.Val, p.Time().Val);
        m_LoadTo = std::max(m_LoadTo.Val, p.Time().Val);
    }
}

// The lists and the date limits are left alone as well as the clock.
void CRecordSink::Clear() {
    m_Interval = 0;
    m_IntervalSecs = 0;
    m_Engine = false;
    m_Point = Device::CDeviceData(0);
    m_FixPoint = Device::CDeviceData(0);
    m_NoFixCount = 0;
}

void ProcessQDR02(CRecordSink& sink, std::span<const uint8_t> data, bool gasStation) {
    CListGuard guard(sink);
    // One to three bytes left over at the end are ignored.
    for (size_t pos = 0; pos + 4 <= data.size(); pos += 4) {
        const uint8_t* r = data.data() + pos;
        if (r[0] & 0x10)
            sink.ProcessData(r, gasStation);
        else
            sink.ProcessDate(r);
    }
    // Reached only when no record raised; otherwise the guard trims the lists, though the clock
    // and engine state stay as the failed file left them.
    guard.Done = true;
}

}  // namespace DeviceFiles
