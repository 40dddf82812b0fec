/*
 * Places a new point in a car's series: measures it against the point before, writes marker points
 * and events where the series breaks off, and calibrates what it appends. A caller gets a
 * neighbour from PrevStoredPoint or NextStoredPoint and hands each new point to PushPointWithGaps,
 * which appends through PushPoint and PushEvent. Those two reuse rows from the optional lists of
 * set-aside artificial points and events and take each reused row off its list. TakeBackSeam works
 * the other way, on the stored series, and removes such markers again. No state is kept between
 * calls except a per-thread cosine.
 */
#include "calccore/devicefiles/PointProcessing.h"

#include <algorithm>

#include "calccore/algorithms/GeoPoint.h"
#include "calccore/devicefiles/CalcDeviceData.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/Interfaces.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace DeviceFiles {

using Device::CCarEvent;
using Device::CDeviceData;

namespace {

// One minute of arc in radians, pi / 10800.
constexpr double kRadiansPerMinute = 0.0002908882086657216;

// Consecutive points share a latitude between two distance calls: remember the last cosine.
double CosOfLatitude(double radians) {
    // The starting pair is already a true one (cos 0 = 1), so no flag for an empty cache is
    // needed.
    thread_local double lastRadians = 0, lastCos = 1;
    if (radians != lastRadians) {
        lastRadians = radians;
        lastCos = std::cos(radians);
    }
    return lastCos;
}

// Below this size (radians) the series of sin and asin cut after the fifth power differ from
// the functions by less than the precision of a double: consecutive points are this close.
constexpr double kSmallAngle = 1e-3;

double Sin(double x) {
    if (std::fabs(x) >= kSmallAngle) return std::sin(x);
    const double x2 = x * x;
    return x * (1 - x2 / 6 * (1 - x2 / 20));
}

// 2 atan2(y, sqrt(1 - y^2)), that is 2 asin(y), for 0 <= y <= 1.
double CentralAngle(double y, double a) {
    // a is y squared, passed in so that it need not be computed again; it must not exceed 1, or
    // the root is not a number.
    if (y >= kSmallAngle) return 2 * std::atan2(y, std::sqrt(1 - a));
    const double y2 = y * y;
    return 2 * y * (1 + y2 * (1.0 / 6 + y2 * (3.0 / 40)));
}

}  // namespace

double GreatCircleDistance(const double& lat1, const double& lon1, const double& lat2, const double& lon2) {
    const double la1 = lat1 * kRadiansPerMinute, la2 = lat2 * kRadiansPerMinute;
    const double lo1 = lon1 * kRadiansPerMinute, lo2 = lon2 * kRadiansPerMinute;
    const double s1 = Sin((la2 - la1) / 2), s2 = Sin((lo2 - lo1) / 2);
    // la1 is asked for first and la2 last, so la2 stays cached and is found when the next call
    // starts from that point.
    const double c1 = CosOfLatitude(la1);
    double a = s1 * s1 + c1 * CosOfLatitude(la2) * s2 * s2;
    // Rounding can lift a just above 1 for nearly opposite positions.
    if (a > 1) a = 1;
    return CentralAngle(std::sqrt(a), a) * 6372.795 * 1000;
}

int WholeSecondsBetween(const System::TDateTime& from, const System::TDateTime& to) {
    const int64_t d = WholeSeconds(to) - WholeSeconds(from);
    if (d > INT32_MAX) return INT32_MAX;
    // The lower limit is -INT32_MAX and not INT32_MIN, so that the std::abs in PushPointWithGaps
    // cannot overflow.
    if (d < -INT32_MAX) return -INT32_MAX;
    return static_cast<int>(d);
}

bool IsSameTime(const System::TDateTime& a, const System::TDateTime& b) {
    // Val counts days, so half a millisecond is divided by the seconds of a day.
    return std::fabs(a.Val - b.Val) < 0.0005 / 86400.0;
}

bool HasOwnPoint(const CCarEvent& e) {
    const auto type = e.EventType();
    return type == CCarEvent::evGPSBreak || e.Artificial() == 2 ||
           (e.Artificial() == 3 && (type == CCarEvent::evIgnitionOn || type == CCarEvent::evIgnitionOff));
}

CDeviceData CPointProcessing::PrevStoredPoint(IStoredSeries* stored, int carId, const CDeviceData& point) {
    const System::TDateTime t = point.Time();
    if (stored) {
        if (auto p = stored->PrevPoint(carId, t, t.Val - kStoredWindowDays)) return *p;
    }
    CDeviceData copy(point);
    copy.SetTime(t.Val - kOneSecond);
    return copy;
}

CDeviceData CPointProcessing::NextStoredPoint(IStoredSeries* stored, int carId, const System::TDateTime& t) {
    if (stored) {
        if (auto p = stored->NextPoint(carId, t)) return *p;
    }
    CDeviceData none(0);
    System::TDateTime far;
    EncodeDateTime(3000, 1, 1, 0, 0, 0, far);
    none.SetTime(far);
    return none;
}

double BreakMetres(int periodSeconds) {
    // The speed limit is about 41.7 m/s: up to 6 seconds the floor of 250 m decides, at 10 seconds
    // the limit is about 417 m.
    return std::max(kBreakMetres, periodSeconds * kBreakMetresPerSecond);
}

void CPointProcessing::PushPointWithGaps(const ICalibration& tracker, const CDeviceData& prev, CDeviceData& p,
                                         Points& points, Events& events, Points* artPoints, Events* artEvents) {
    // The period is unsigned: a point earlier than prev gets the same period as one equally far
    // after it.
    p.SetTimePeriod(std::abs(WholeSecondsBetween(prev.Time(), p.Time())));
    p.SetPath(Alg::PointDistance(prev, p));
    auto event = [&](CCarEvent::enuEventType type, const System::TDateTime& t, int artificial) {
        CCarEvent e(0);
        e.SetEventType(type);
        e.SetEventDate(t);
        e.SetArtificial(artificial);
        PushEvent(e, events, artEvents);
    };
    auto gapFrom = [&](const CDeviceData& src) {
        CDeviceData g = src.CopyAsNew();
        g.SetEngine(false);
        g.SetPath(0);
        g.SetRawValue(5, 0);
        g.SetRawValue(6, 0);
        g.SetRawValue(7, 0);
        return g;
    };
    // The break is tested first, and its limit grows with the interval: after 400 seconds a jump
    // of 5 km is below the limit of about 16.7 km and counts as a pause.
    if (p.Path() > BreakMetres(p.TimePeriod())) {
        CDeviceData g = gapFrom(prev);
        g.SetLatitude(0);
        g.SetLongitude(0);
        g.ResetHeight();
        g.SetTime(prev.Time().Val + kOneSecond);
        // The marker takes raw values 0 and 1 from the point after the gap, so a change in them
        // over the gap falls at its start.
        g.SetRawValue(0, p.RawValue(0));
        g.SetRawValue(1, p.RawValue(1));
        PushPoint(tracker, g, points, artPoints);
        event(CCarEvent::evGPSBreak, g.Time(), 1);
        // A second before the record, but never before the break mark (records a second apart).
        event(CCarEvent::evGPSRestored, std::max(p.Time().Val - kOneSecond, g.Time().Val), 1);
        // The jump must not count as mileage or driving time, so p restarts one second after the
        // gap with no path.
        p.SetTimePeriod(1);
        p.SetPath(0);
        p.SetRawValue(5, 0);
        p.SetRawValue(6, 0);
    } else if (p.TimePeriod() > kPauseSeconds) {
        // A pause gets two markers: with prev at 10:00:00 and p at 10:10:00, ignition goes off at
        // 10:00:01 and on at 10:09:59.
        CDeviceData g = gapFrom(prev);
        g.SetTime(prev.Time().Val + kOneSecond);
        g.SetRawValue(0, p.RawValue(0));
        g.SetRawValue(1, p.RawValue(1));
        g.SetTimePeriod(1);
        PushPoint(tracker, g, points, artPoints);
        // Code 3 tells HasOwnPoint that this ignition event came with a marker point; code 1, as
        // in AddFirstState, means it sits on a measured point.
        event(CCarEvent::evIgnitionOff, g.Time(), 3);
        CDeviceData h = gapFrom(p);
        h.SetEngine(p.Engine());
        h.SetTime(p.Time().Val - kOneSecond);
        // The second marker still stands where the car stopped. p keeps its path from prev, so
        // metres moved during the pause are counted at p.
        h.SetLongitude(prev.Longitude());
        h.SetLatitude(prev.Latitude());
        h.SetHeight(prev.Height());
        h.SetTimePeriod(1);
        PushPoint(tracker, h, points, artPoints);
        event(CCarEvent::evIgnitionOn, h.Time(), 3);
        p.SetTimePeriod(kAfterPauseSeconds);
    }
    PushPoint(tracker, p, points, artPoints);
}

void CPointProcessing::PushPoint(const ICalibration& tracker, const CDeviceData& p, Points& points, Points* artPoints) {
    points.push_back(p);
    CDeviceData& q = points.back();
    // Raw value 2 carries the path and is set before the calibration, as in
    // CRecordSink::ProcessFuelData.
    q.SetRawValue(2, q.Path());
    Device::CalcDeviceData(tracker, q);
    if (artPoints) {
        for (auto it = artPoints->begin(); it != artPoints->end(); ++it) {
            if (IsSameTime(it->Time(), q.Time())) {
                // Taking over the row id makes q replace the old artificial row instead of adding
                // a second one at that time. The row leaves the list so that no later point can
                // claim it too.
                q.SetId(it->Id());
                artPoints->erase(it);
                break;
            }
        }
    }
}

void CPointProcessing::PushEvent(const CCarEvent& e, Events& events, Events* artEvents) {
    if (artEvents) {
        for (auto it = artEvents->begin(); it != artEvents->end(); ++it) {
            if (it->EventType() == e.EventType() && IsSameTime(it->EventDate(), e.EventDate())) {
                // The set-aside event goes in as it is, with its own artificial code, and e is
                // dropped.
                events.push_back(*it);
                artEvents->erase(it);
                return;
            }
        }
    }
    events.push_back(e);
}

void CPointProcessing::AddFirstState(const Points& points, Events& events) {
    if (points.empty()) return;
    const CDeviceData& p = points.front();
    // Only the two front elements are compared, so both lists must be in time order. An event at
    // exactly the first point's time is enough and nothing is added.
    if (events.empty() || p.Time().Val < events.front().EventDate().Val) {
        CCarEvent e(0);
        e.SetEventDate(p.Time());
        e.SetEventType(p.Engine() ? CCarEvent::evIgnitionOn : CCarEvent::evIgnitionOff);
        e.SetArtificial(1);
        events.push_front(e);
    }
}

namespace {

// Removes the artificial events at a stored point and, where the import made it, the point.
bool TakeBackPoint(IStoredSeries& stored, int carId, const Device::CDeviceData& point,
                   bool (*countsAsArtificial)(const Device::CCarEvent&)) {
    bool found = false, pointGone = false;
    for (const Device::CCarEvent& e : stored.Events(carId, point.Time(), point.Time())) {
        if (!countsAsArtificial(e)) continue;
        found = true;
        // One point can carry several artificial events; it is removed once, while each of those
        // events is removed below. A measured point stays and loses only the events.
        if (!pointGone && HasOwnPoint(e) && IsSameTime(e.EventDate(), point.Time())) {
            stored.RemovePoint(carId, point);
            pointGone = true;
        }
        stored.RemoveEvent(carId, e);
    }
    return found;
}

}  // namespace

void TakeBackSeam(IStoredSeries& stored, int carId, const System::TDateTime& t,
                  bool (*countsAsArtificial)(const Device::CCarEvent&)) {
    for (int lastId = INT32_MIN;;) {
        // The lower bound is 0, not the 30-day window of PrevStoredPoint. t never moves, so the
        // next point comes into reach only when this one is removed; a measured point that stays
        // is returned again, and its repeated id ends the loop.
        auto p = stored.PrevPoint(carId, t, 0);
        if (!p || p->Id() == lastId || !TakeBackPoint(stored, carId, *p, countsAsArtificial)) break;
        lastId = p->Id();
    }
    for (int lastId = INT32_MIN;;) {
        auto p = stored.NextPoint(carId, t);
        if (!p || p->Id() == lastId || !TakeBackPoint(stored, carId, *p, countsAsArtificial)) break;
        lastId = p->Id();
    }
}

}  // namespace DeviceFiles
