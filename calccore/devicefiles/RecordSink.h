#pragma once
// The reading state and record sink of the 4-byte record formats (QDR02, TVK02, TVK01): date
// records set the clock and interval and make power/ignition events, data records make
// calibrated points at the current time. The import owns one per algorithm and keeps it
// across the files of a batch; Clear() resets it between batches (the clock is kept).
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/DeviceData.h"

#include <cstdint>
#include <list>
#include <span>

namespace DeviceFiles {

class ICalibration;

constexpr double kNoDate = -36522.0;    // 1800-01-01
constexpr double kFarDate = 2958101.0;  // 9999-01-01

// A date record of the QDR02 layout (TVK05 uses it with year base 2008); the day and the
// other fields are clamped, an impossible date raises.
struct CQdrDate {
    System::TDateTime Time;
    bool PowerOn = false;  // written at power on rather than at ignition on
    int IntervalSecs = 60;
};
CQdrDate DecodeQdrDate(const uint8_t* record, int yearBase);
// The part the 4-byte date records (QDR02, TVK01) share: month, day, hour and minute in bytes
// 1..3, clamped, the power-on flag and an interval of (1..4) x intervalUnitSecs.
CQdrDate DecodeDateRecord(const uint8_t* record, int year, int second, int intervalUnitSecs);

class CRecordSink {
public:
    using Points = std::list<Device::CDeviceData>;
    using Events = std::list<Device::CCarEvent>;

    explicit CRecordSink(const ICalibration* tracker = nullptr) : m_Device(tracker) {}
    void SetTracker(const ICalibration* tracker) { m_Device = tracker; }

    // QDR02/TVK02 records (b0 bit 4 tells the kind). An impossible date raises.
    bool ProcessDate(const uint8_t* record, int yearBase = 2005);
    // A date record read: its power or ignition event, then the clock and interval.
    void StartAt(const CQdrDate& date);
    bool ProcessData(const uint8_t* record, bool gasStation);
    // Fills the current point from raw values, calibrates it, adds engine edge events and
    // advances the clock. The point is not appended.
    void ProcessFuelData(unsigned level1, unsigned level2, unsigned path, bool engine, unsigned gasLeading);
    // Appends an event unless it equals the last one; widens the data period; with addPoint
    // also appends a copy of the last point at that time.
    void AddEvent(Device::CCarEvent::enuEventType type, const System::TDateTime& time, bool addPoint, bool artificial);
    void CalcDateLimits();
    // Resets the reading state except the clock.
    void Clear();

    Points m_Data;
    Events m_Events;
    System::TDateTime m_LoadFrom = kFarDate, m_LoadTo = kNoDate;
    System::TDateTime m_CurTime = kNoDate;
    System::TDateTime m_Interval;
    int m_IntervalSecs = 0;
    bool m_Engine = false;
    Device::CDeviceData m_Point, m_FixPoint;
    int m_NoFixCount = 0;

private:
    const ICalibration* m_Device;
};

// Cuts the sink's lists back to their sizes at its creation unless Done is set: a file that
// fails leaves what earlier files read.
struct CListGuard {
    CRecordSink& Sink;
    size_t Points, Events;
    bool Done = false;
    explicit CListGuard(CRecordSink& s) : Sink(s), Points(s.m_Data.size()), Events(s.m_Events.size()) {}
    ~CListGuard() {
        if (Done) return;
        while (Sink.m_Data.size() > Points) Sink.m_Data.pop_back();
        while (Sink.m_Events.size() > Events) Sink.m_Events.pop_back();
    }
};

// An impossible calendar date in a record: the file fails.
[[noreturn]] void RaiseDateError();

// QDR02 (gasStation false) and TVK02 (true) records from the data part of a file (the bytes
// after the device number). A failing file leaves the sink's lists as they were.
void ProcessQDR02(CRecordSink& sink, std::span<const uint8_t> data, bool gasStation);

}  // namespace DeviceFiles
