/*
 * Reads 19-byte records into points and hands their placement, with gaps and events, to
 * CPointProcessing. When stored data follows the first record, the seam left there is taken back
 * before the predecessor is looked up, and the last new point is joined to the next stored one at
 * the end. m_DataFollows carries that finding from the first record to the end of Process. Results
 * gather in local lists and are swapped out last, so an exception leaves the caller's lists as
 * they were.
 */
#include "calccore/devicefiles/Tvk04Parser.h"

#include "calccore/devicefiles/ByteReader.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/DayRecord.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/PointProcessing.h"

#include <cmath>

namespace Tvk04 {

using Device::CCarEvent;
using Device::CDeviceData;
using namespace DeviceFiles;

CTvk04Parser::CTvk04Parser(const CReaderContext& context) : m_Ctx(context), m_Clock(std::make_unique<CLocalClock>()) {}
CTvk04Parser::~CTvk04Parser() = default;

bool CTvk04Parser::RecordTime(const uint8_t* r, System::TDateTime& local) {
    return DayRecordTime(r, *m_Clock, local);
}

double CTvk04Parser::Latitude(const uint8_t* r) {
    return DayRecordLatitude(r);
}
double CTvk04Parser::Longitude(const uint8_t* r) {
    return DayRecordLongitude(r);
}
// Tenths with the low byte first: bytes 243 and 5 make 1523, which is 152.3.
double CTvk04Parser::Height(const uint8_t* r) {
    return (r[15] | (r[16] << 8)) * 0.1;
}

void CTvk04Parser::ProcessPoint(const CDeviceData& previous, CDeviceData& point, std::list<CDeviceData>& points,
                                std::list<CCarEvent>& events) {
    CPointProcessing::PushPointWithGaps(*m_Ctx.Tracker, previous, point, points, events, nullptr, nullptr);
}

// Also remembers the answer for the end of Process. A true result implies that m_Ctx.Stored is
// set, which RemoveArtificialAround relies on when it dereferences it.
bool CTvk04Parser::HasDataAfter(const System::TDateTime& t) {
    m_DataFollows = m_Ctx.Stored && m_Ctx.Stored->NextPoint(m_Ctx.Tracker->CarId(), t).has_value();
    return m_DataFollows;
}

void CTvk04Parser::RemoveArtificialAround(const System::TDateTime& t) {
    TakeBackSeam(*m_Ctx.Stored, m_Ctx.Tracker->CarId(), t,
                 [](const CCarEvent& e) { return e.IsArtificial() || e.EventType() == CCarEvent::evGPSBreak; });
}

// Runs the next stored point through ProcessPoint as if it came right after the last new one,
// which fills the gap between them.
void CTvk04Parser::JoinFollowingData(std::list<CDeviceData>& points, std::list<CCarEvent>& events) {
    if (points.empty() || !m_Ctx.Stored) return;
    CDeviceData last = points.back();
    auto next = m_Ctx.Stored->NextPoint(m_Ctx.Tracker->CarId(), last.Time());
    if (!next) return;
    // Whole days count, so a distance of 2.9 days is taken as 2 when compared with the window.
    const double days = std::trunc(next->Time().Val - last.Time().Val);
    if (std::fabs(days) >= kStoredWindowDays) return;
    // The last point may still have Id 0, which would read as no predecessor.
    last.SetId(-1);
    CDeviceData n = *next;
    ProcessPoint(last, n, points, events);
}

void CTvk04Parser::Process(std::span<const uint8_t> block, std::list<CDeviceData>& outPoints,
                           std::list<CCarEvent>& outEvents, const CHemisphere* hemisphere) {
    std::list<CDeviceData> points;
    std::list<CCarEvent> events(outEvents);
    m_DataFollows = false;
    CByteReader stream(block);
    stream.Seek(kDataOffset);
    uint8_t r[19];
    stream.Read(r, 4);
    CDeviceData previous(0);
    bool first = true;
    for (;;) {
        const size_t offset = stream.Position();
        const size_t n = stream.Read(r, 19);
        if (n == 0) break;
        // Zero bytes is a proper end; a partial record means a damaged file and drops the whole
        // import.
        if (n != 19) RaiseDamaged("Ошибка при загрузке файла", "Файл с данными повреждён", -1);
        System::TDateTime t;
        if (!RecordTime(r, t)) {
            m_Diag.Write("[CTvk04Parser::Process]: Некорректная запись по смещению %d будет пропущена",
                         static_cast<int>(offset));
            continue;
        }
        // Must come before PrevStoredPoint below, or an artificial point about to be removed could
        // be taken as the predecessor. The test runs for the first readable record and not for
        // later ones.
        if (first && HasDataAfter(t)) RemoveArtificialAround(t);
        CDeviceData point(0);
        point.SetTime(t);
        point.SetTimePeriod(1);
        if (r[6] & 1) {
            const double lat = Latitude(r), lon = Longitude(r);
            // Degree bytes are unsigned, so a sign can come only from the hemisphere given by the
            // caller; without one the decoded value stands.
            point.SetLatitude(hemisphere && hemisphere->South ? -lat : lat);
            point.SetLongitude(hemisphere && hemisphere->West ? -lon : lon);
        }
        if (r[6] & 2)
            point.SetHeight(Height(r));
        else
            point.ResetHeight();
        if (first) {
            previous = CPointProcessing::PrevStoredPoint(m_Ctx.Stored, m_Ctx.Tracker->CarId(), point);
            first = false;
        }
        point.SetEngine(true);
        // Bytes 17 and 18 are the two level channels, one byte each.
        point.SetRawValue(0, r[17]);
        point.SetRawValue(1, r[18]);
        ProcessPoint(previous, point, points, events);
        previous = point;
        // Marks the point as an existing predecessor, as new points carry Id 0.
        previous.SetId(-1);
    }
    CPointProcessing::AddFirstState(points, events);
    if (m_DataFollows) JoinFollowingData(points, events);
    outPoints.swap(points);
    outEvents.swap(events);
}

}  // namespace Tvk04
