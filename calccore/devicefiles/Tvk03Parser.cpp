/*
 * Reads 16-byte records into points with a period and a GPS distance, and marks longer silences as
 * stops. Process compares each decoded record with the one before it, or at the start with the
 * newest stored point, and sends its results through AddPoint for calculation. An Id of 0 in the
 * previous point means that there is none. Work is done on local lists that are swapped out at the
 * end, so an exception leaves the caller's lists alone.
 */
#include "calccore/devicefiles/Tvk03Parser.h"

#include "calccore/algorithms/GeoPoint.h"
#include "calccore/devicefiles/ByteReader.h"
#include "calccore/devicefiles/CalcDeviceData.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/DayRecord.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/PointProcessing.h"

#include <cstdlib>

namespace Tvk03 {

using Device::CCarEvent;
using Device::CDeviceData;
using namespace DeviceFiles;

CTvk03Parser::CTvk03Parser(const CReaderContext& context) : m_Ctx(context), m_Clock(std::make_unique<CLocalClock>()) {}
CTvk03Parser::~CTvk03Parser() = default;

bool CTvk03Parser::RecordTime(const uint8_t* r, System::TDateTime& local) {
    return DayRecordTime(r, *m_Clock, local);
}

double CTvk03Parser::Latitude(const uint8_t* r) {
    return DayRecordLatitude(r);
}
double CTvk03Parser::Longitude(const uint8_t* r) {
    return DayRecordLongitude(r);
}

// Looks back no further than kStoredWindowDays before t. The empty point returned otherwise has Id
// 0, which Process takes as no predecessor.
CDeviceData CTvk03Parser::LastStoredPoint(int carId, const System::TDateTime& t) {
    if (m_Ctx.Stored) {
        if (auto p = m_Ctx.Stored->PrevPoint(carId, t, t.Val - kStoredWindowDays)) return *p;
    }
    return CDeviceData(0);
}

void CTvk03Parser::AddPoint(const CDeviceData& point, std::list<CDeviceData>& points) {
    // Channel 2 must hold the path before CalcDeviceData runs on the point. The copy keeps the
    // caller's point uncalculated, as Process goes on to use it as the previous one.
    CDeviceData copy(point);
    copy.SetRawValue(2, copy.Path());
    Device::CalcDeviceData(*m_Ctx.Tracker, copy);
    points.push_back(copy);
}

void CTvk03Parser::Process(std::span<const uint8_t> block, std::list<CDeviceData>& outPoints,
                           std::list<CCarEvent>& outEvents) {
    std::list<CDeviceData> points;
    std::list<CCarEvent> events(outEvents);
    auto event = [&](CCarEvent::enuEventType type, const System::TDateTime& t) {
        CCarEvent e(0);
        e.SetEventDate(t);
        e.SetEventType(type);
        e.SetArtificial(1);
        events.push_back(e);
    };
    CByteReader stream(block);
    stream.Seek(kDataOffset);
    uint8_t r[16];
    stream.Read(r, 4);
    CDeviceData previous(0);
    bool first = true;
    for (;;) {
        const size_t offset = stream.Position();
        const size_t n = stream.Read(r, 16);
        if (n == 0) break;
        // A part of a record at the end is damage and ends the import, whereas a full record with
        // an impossible date is merely skipped.
        if (n != 16) RaiseDamaged("Ошибка при загрузке файла", "Файл с данными повреждён", -1);
        System::TDateTime t;
        if (!RecordTime(r, t)) {
            m_Diag.Write("[CTvk03Parser::Process]: Некорректная запись по смещению %d будет пропущена",
                         static_cast<int>(offset));
            // The previous point stays unchanged here, so the next period spans the skipped
            // record.
            continue;
        }
        CDeviceData point(0);
        point.SetTime(t);
        point.SetTimePeriod(1);
        if (r[6] == 0) {
            point.SetLatitude(Latitude(r));
            point.SetLongitude(Longitude(r));
        }
        if (first) {
            previous = LastStoredPoint(m_Ctx.Tracker->CarId(), t);
            first = false;
        }
        // The absolute value keeps the period from going negative when a record is older than the
        // one before it.
        point.SetTimePeriod(std::abs(WholeSecondsBetween(previous.Time(), t)));
        point.SetEngine(true);
        point.ResetHeight();
        // With nothing to measure from, the point starts a new run: period 1, no path and an
        // ignition event at its own time.
        if (previous.Id() == 0) {
            point.SetTimePeriod(1);
            point.SetPath(0);
            event(CCarEvent::evIgnitionOn, t);
        } else if (point.TimePeriod() < 60) {
            point.SetPath(Alg::PointDistance(point, previous));
        } else {
            // For a previous point at 10:00:00 and this one at 10:05:00, points are added at
            // 10:00:01 and 10:00:02 with the engine off and at 10:04:59 before the restart. The
            // first carries the whole distance, so the others and the new point have path 0 and
            // the gap is counted once.
            CDeviceData stop(point);
            stop.SetTime(previous.Time().Val + kOneSecond);
            stop.SetEngine(false);
            stop.SetPath(Alg::PointDistance(point, previous));
            AddPoint(stop, points);
            stop.SetTime(stop.Time().Val + kOneSecond);
            stop.SetPath(0);
            AddPoint(stop, points);
            event(CCarEvent::evIgnitionOff, stop.Time());
            CDeviceData start(stop);
            start.SetPath(0);
            start.SetTime(t.Val - kOneSecond);
            event(CCarEvent::evIgnitionOn, start.Time());
            AddPoint(start, points);
            point.SetPath(0);
        }
        AddPoint(point, points);
        previous = point;
        // A non-zero Id marks the point as a real predecessor for the next record, since freshly
        // read points have Id 0.
        previous.SetId(-1);
    }
    CPointProcessing::AddFirstState(points, events);
    outPoints.swap(points);
    outEvents.swap(events);
}

}  // namespace Tvk03
