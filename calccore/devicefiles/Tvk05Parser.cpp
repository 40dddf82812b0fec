/*
 * Builds points and ignition or power events from 4-byte records that carry no time of their own.
 * A date record sets the running time, the interval and the engine state; ProcessData stamps a
 * point with that time and moves it on by one interval. Results gather in members and reach the
 * caller by swap at the end of Process, so a raised error leaves the caller's lists alone. Data
 * before the first date is skipped.
 */
#include "calccore/devicefiles/Tvk05Parser.h"

#include "calccore/devicefiles/CalcDeviceData.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/RecordSink.h"

namespace Tvk05 {

using Device::CCarEvent;
using namespace DeviceFiles;

void CTvk05Parser::AddEvent(CCarEvent::enuEventType type, const System::TDateTime& t, bool artificial) {
    CCarEvent e(0);
    e.SetEventType(type);
    e.SetEventDate(t);
    e.SetArtificial(artificial ? 1 : 0);
    // An event equal to the last one is dropped, so a repeated date record adds nothing.
    if (m_Events.empty() || m_Events.back() != e) m_Events.push_back(e);
}

bool CTvk05Parser::ProcessDate(const uint8_t* r) {
    const CQdrDate d = DecodeQdrDate(r, 2008);
    if (!d.PowerOn)
        AddEvent(CCarEvent::evIgnitionOn, d.Time, false);
    else
        AddEvent(CCarEvent::evPowerOn, d.Time.Val - kOneSecond, false);
    m_CurTime = d.Time;
    // ProcessData compares its engine bit with this state. After a date without power-on, a first
    // record with the engine off therefore gives an artificial ignition-off at once.
    m_Engine = !d.PowerOn;
    m_IntervalSecs = d.IntervalSecs;
    return true;
}

bool CTvk05Parser::ProcessData(const uint8_t* r) {
    if (m_CurTime.Val == kNoDate) return false;
    const unsigned subtype = r[0] >> 5;
    // Eleven bits: the low three of r[0] above the eight of r[3], giving 0 to 2047.
    const unsigned v = (r[0] & 7) * 256u + r[3];
    const unsigned w = r[1] | (r[2] << 8);
    const bool engine = r[0] & 8;
    const double interval = m_IntervalSecs * kOneSecond;
    Device::CDeviceData point(0);
    if (subtype <= 1) {
        point.SetTime(m_CurTime);
        point.SetTimePeriod(m_IntervalSecs);
        point.SetEngine(engine);
        point.SetRawValue(0, w);
        if (subtype == 0) {
            point.SetRawValue(2, v);
        } else {
            point.SetRawValue(5, v);
            m_GasStation = true;
        }
    } else if (subtype == 2) {
        // An amendment with no point before it in the file has nothing to amend: a point of
        // its own would carry no time.
        if (m_Points.empty()) return false;
        // The point is taken out and the time stepped back, so that the common code below
        // calculates it again with the new values, puts it back and moves the time forward. The
        // amendment thus takes up no interval.
        point = m_Points.back();
        m_Points.pop_back();
        m_CurTime = m_CurTime.Val - interval;
        point.SetRawValue(1, w);
        // Bit 10 is the sign: 2047 means -1 and 1024 means -1024.
        point.SetTemperature(v & 0x400 ? static_cast<int>(v) - 2048 : static_cast<int>(v));
    } else {
        DeviceFiles::RaiseDamaged("Ошибка при загрузке файла", "Файл с данными повреждён", -1);
    }
    Device::CalcDeviceData(*m_Tracker, point);
    if (!m_Engine && engine) AddEvent(CCarEvent::evIgnitionOn, m_CurTime, true);
    if (m_Engine && !engine) AddEvent(CCarEvent::evIgnitionOff, m_CurTime, true);
    m_Engine = engine;
    m_CurTime = m_CurTime.Val + interval;
    m_Points.push_back(point);
    return true;
}

void CTvk05Parser::Process(std::span<const uint8_t> data, const ICalibration& tracker,
                           std::list<Device::CDeviceData>& points, std::list<CCarEvent>& events) {
    m_Tracker = &tracker;
    m_Points.clear();
    m_Events.clear();
    m_CurTime = kNoDate;
    m_Engine = false;
    m_GasStation = false;
    for (size_t pos = 0; pos + 4 <= data.size(); pos += 4) {
        const uint8_t* r = data.data() + pos;
        // The end mark must be tested first: its bit 4 is set, so ProcessData would get it as
        // subtype 7 and raise.
        if (r[0] == 0xFF && r[1] == 0xFF && r[2] == 0xFF && r[3] == 0xFF) break;
        // The results are ignored, so a refused record is passed over and reading goes on.
        if (r[0] & 0x10)
            ProcessData(r);
        else
            ProcessDate(r);
    }
    points.swap(m_Points);
    events.swap(m_Events);
    // After the swap the members hold the caller's former contents, which are released here.
    m_Points.clear();
    m_Events.clear();
}

}  // namespace Tvk05
