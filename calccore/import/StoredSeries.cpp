#include "calccore/import/StoredSeries.h"

#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"

#include <algorithm>

namespace Alg {

bool CStoredSeries::IsClosed(int, const System::TDateTime& t) const {
    return !m_Closed.Empty() && m_Closed.Contains(t);
}

bool CStoredSeries::Hidden(const Device::CDeviceData& p) const {
    return !m_HiddenTimes.empty() && m_HiddenTimes.count(p.Time().Val) > 0;
}

std::optional<Device::CDeviceData> CStoredSeries::PrevPoint(int carId, const System::TDateTime& before,
                                                            const System::TDateTime& notBefore) {
    for (System::TDateTime until = before;;) {
        // A car's period reads its archived points too: they are the neighbours they are.
        Device::CDataSession series(notBefore, 0, carId, 0);
        series.LoadPrevPoints(until, 1);
        std::optional<Device::CDeviceData> found;
        if (series.Begin() != series.End()) found = *series.Begin();
        if (!found || !Hidden(*found)) return found;
        until = found->Time();
    }
}

std::optional<Device::CDeviceData> CStoredSeries::NextPoint(int carId, const System::TDateTime& after) {
    for (System::TDateTime from = after;;) {
        // As PrevPoint: the car's period, archived points among its neighbours.
        Device::CDataSession series(0, 0, carId, 0);
        series.LoadNextPoints(from, 1);
        std::optional<Device::CDeviceData> found;
        if (series.Begin() != series.End()) found = *series.Begin();
        if (!found || !Hidden(*found)) return found;
        from = found->Time();
    }
}

std::list<Device::CCarEvent> CStoredSeries::Events(int carId, const System::TDateTime& from,
                                                   const System::TDateTime& to) {
    Device::CCarEventsRef events(from, to, carId, 0, 0);
    std::list<Device::CCarEvent> list(events.Begin(), events.End());
    list.remove_if([this](const Device::CCarEvent& e) { return m_HiddenEvents.count(e.Id()) > 0; });
    return list;
}

void CStoredSeries::LoadSpan(int carId, int deviceId, const System::TDateTime& from, const System::TDateTime& to,
                             std::list<Device::CDeviceData>& points, std::list<Device::CCarEvent>& events) {
    // The span's points through the one read, archived ones among them as the neighbours they
    // are; the span kept for the writing side holds them too, marked, as the moments it must not
    // write (archived ones are never written, nor taken over).
    std::vector<Device::CDeviceData> rows;
    Device::CDataSession(from, to, carId, 0).SelectPoints(rows);
    points.assign(rows.begin(), rows.end());
    points.remove_if([this](const Device::CDeviceData& p) { return Hidden(p); });
    Device::CCarEventsRef stored(from, to, carId, deviceId, 0);
    events.assign(stored.Begin(), stored.End());
    events.remove_if([this](const Device::CCarEvent& e) { return m_HiddenEvents.count(e.Id()) > 0; });
    if (from.Val != 0 && to.Val != 0) {
        // Read in time order already; sorted all the same should the order ever change.
        if (!std::is_sorted(rows.begin(), rows.end())) std::stable_sort(rows.begin(), rows.end());
        m_Spans.push_back({carId, from, to, std::move(rows)});
    }
}

bool CStoredSeries::LoadedPoints(int carId, const System::TDateTime& from, const System::TDateTime& to,
                                 std::list<Device::CDeviceData>& points) const {
    // Times read back from the database and times computed by a reader differ in the last
    // bits: two times within half a millisecond are the same time.
    constexpr double kTolerance = 0.5 / 86400000.0;
    for (const CSpan& span : m_Spans) {
        if (span.CarId != carId || from.Val < span.From.Val - kTolerance || to.Val > span.To.Val + kTolerance) continue;
        // The span is in time order, so the wanted points are one run of it, already sorted.
        const auto first =
            std::partition_point(span.Points.begin(), span.Points.end(),
                                 [&](const Device::CDeviceData& p) { return p.Time().Val < from.Val - kTolerance; });
        const auto last = std::partition_point(first, span.Points.end(), [&](const Device::CDeviceData& p) {
            return p.Time().Val <= to.Val + kTolerance;
        });
        points.assign(first, last);
        return true;
    }
    return false;
}

void CStoredSeries::RemovePoint(int carId, const Device::CDeviceData& point) {
    // A closed stretch is never changed: its points (archived or not) stay where they are.
    if (point.IsArchived() || IsClosed(carId, point.Time())) {
        m_HiddenTimes.insert(point.Time().Val);
        return;
    }
    Device::CDataSession series(0, 0, carId, 0);
    series.RemoveFromDB(point);
    m_Removed.push_back(point.Time());
    for (CSpan& span : m_Spans)
        if (span.CarId == carId)
            std::erase_if(span.Points, [&](const Device::CDeviceData& p) { return p.Id() == point.Id(); });
}

void CStoredSeries::RemoveEvent(int carId, const Device::CCarEvent& event) {
    if (IsClosed(carId, event.EventDate())) {
        m_HiddenEvents.insert(event.Id());
        return;
    }
    Device::CCarEventsRef events(0, 0, carId, 0, 0);
    events.RemoveFromDB(event);
    m_Removed.push_back(event.EventDate());
}

std::list<Device::CCarEvent> CStoredSeries::LastEventsBefore(int carId, const System::TDateTime& t,
                                                             const std::vector<TypePair>& pairs) {
    // One statement for all pairs, through the events list's own query.
    Device::CCarEventsRef events(0, 0, carId, 0, 0);
    events.LoadLastEventsBefore(t, std::list<TypePair>(pairs.begin(), pairs.end()));
    return std::list<Device::CCarEvent>(events.Begin(), events.End());
}

}  // namespace Alg
