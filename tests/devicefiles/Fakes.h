/*
 * Stands in for the tracker settings and the stored series, so the readers can run without a
 * database. A test sets the ratio or firmware, seeds points and events, and passes both objects to
 * a reader through its context. The store answers from plain lists searched from end to end, so
 * seeding order matters only between entries of equal time and in the points of LoadSpan. Removals
 * change the same lists and are also logged by ID, so a test can check what a reader deleted.
 */
#pragma once
// In-memory tracker and stored series for the reader tests.
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/Interfaces.h"

#include <algorithm>
#include <vector>

namespace TestSupport {

// The time parts default to midnight: T(2024, 3, 20, 12) is noon of that day.
inline System::TDateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    System::TDateTime t;
    DeviceFiles::EncodeDateTime(y, mo, d, h, mi, s, t);
    return t;
}

// Ratios of 1 leave raw values as they are, so a test sees only the scaling it sets itself through
// m_PathRatio or an override.
class FakeTracker : public DeviceFiles::ITracker {
public:
    double PathRatio() const override { return m_PathRatio; }
    double GasRatio() const override { return 1; }
    double TachRatio() const override { return 1; }
    double FuelRateRatio() const override { return 1; }
    // The tanks get different factors so that a mix-up shows: raw 100 is 50 in tank 0 and 25 in
    // another.
    double Level(int tank, double raw) const override { return raw * (tank == 0 ? 0.5 : 0.25); }
    int Id() const override { return 7; }
    int CarId() const override { return 3; }
    std::string Identifier() const override { return "123"; }
    int FirmwareVersion() const override { return m_Firmware; }
    bool IsGasStation() const override { return false; }

    double m_PathRatio = 1;
    int m_Firmware = 0;
};

// The car and device numbers passed in are not used to filter: one store holds one series.
class FakeStore : public DeviceFiles::IStoredSeries {
public:
    // The latest point strictly before the given time. notBefore is an inclusive lower limit, and
    // 0 switches it off. Of two points with the same time, the one added first wins.
    std::optional<Device::CDeviceData> PrevPoint(int, const System::TDateTime& before,
                                                 const System::TDateTime& notBefore) override
    {
        std::optional<Device::CDeviceData> best;
        for (const auto& p : m_Points)
            if (p.Time().Val < before.Val && (notBefore.Val == 0 || p.Time().Val >= notBefore.Val) &&
                (!best || p.Time().Val > best->Time().Val))
                best = p;
        return best;
    }
    std::optional<Device::CDeviceData> NextPoint(int, const System::TDateTime& after) override
    {
        std::optional<Device::CDeviceData> best;
        for (const auto& p : m_Points)
            if (p.Time().Val > after.Val && (!best || p.Time().Val < best->Time().Val)) best = p;
        return best;
    }
    // Both ends count, widened by 1e-9 of a day, about 0.09 ms, so rounding in a date does not
    // lose an event right on the limit.
    std::list<Device::CCarEvent> Events(int, const System::TDateTime& from, const System::TDateTime& to) override
    {
        std::list<Device::CCarEvent> out;
        for (const auto& e : m_Events)
            if (e.EventDate().Val >= from.Val - 1e-9 && e.EventDate().Val <= to.Val + 1e-9) out.push_back(e);
        // list::sort is stable: events of the same time stay in the order they were added.
        out.sort([](const auto& a, const auto& b) { return a.EventDate().Val < b.EventDate().Val; });
        return out;
    }
    // Points are appended to the caller's list in the order of seeding, not sorted by time, while
    // the events replace what the caller had.
    void LoadSpan(int car, int, const System::TDateTime& from, const System::TDateTime& to,
                  std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events) override
    {
        for (const auto& p : m_Points)
            if (p.Time().Val >= from.Val - 1e-9 && p.Time().Val <= to.Val + 1e-9) points.push_back(p);
        events = Events(car, from, to);
    }
    // Erases every point with this ID. The ID is logged even if no stored point has it.
    void RemovePoint(int, const Device::CDeviceData& p) override
    {
        m_RemovedPoints.push_back(p.Id());
        std::erase_if(m_Points, [&](const auto& q) { return q.Id() == p.Id(); });
    }
    void RemoveEvent(int, const Device::CCarEvent& e) override
    {
        m_RemovedEvents.push_back(e.Id());
        std::erase_if(m_Events, [&](const auto& q) { return q.Id() == e.Id(); });
    }
    // Gives at most one event for each pair, the latest of either type strictly before t. The
    // result follows the order of the pairs, not time, and a pair without a match adds nothing.
    std::list<Device::CCarEvent> LastEventsBefore(int, const System::TDateTime& t,
                                                  const std::vector<TypePair>& pairs) override
    {
        std::list<Device::CCarEvent> out;
        for (const auto& [a, b] : pairs) {
            const Device::CCarEvent* best = nullptr;
            for (const auto& e : m_Events)
                if ((e.EventType() == a || e.EventType() == b) && e.EventDate().Val < t.Val &&
                    (!best || e.EventDate().Val > best->EventDate().Val))
                    best = &e;
            if (best) out.push_back(*best);
        }
        return out;
    }

    // The reference lets a test fill in further values. Adding more points keeps it valid, as list
    // elements do not move; removing the point ends it.
    Device::CDeviceData& AddPoint(int id, const System::TDateTime& t)
    {
        Device::CDeviceData p(id);
        p.SetTime(t);
        m_Points.push_back(p);
        return m_Points.back();
    }
    void AddEvent(int id, const System::TDateTime& t, Device::CCarEvent::enuEventType type, int artificial)
    {
        Device::CCarEvent e(id);
        e.SetEventDate(t);
        e.SetEventType(type);
        e.SetArtificial(artificial);
        m_Events.push_back(e);
    }

    std::list<Device::CDeviceData> m_Points;
    std::list<Device::CCarEvent> m_Events;
    // IDs in the order of the remove calls.
    std::vector<int> m_RemovedPoints, m_RemovedEvents;
};

}  // namespace TestSupport
