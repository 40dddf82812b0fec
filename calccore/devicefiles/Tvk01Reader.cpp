/*
 * Decodes 4-byte records whose low four bits choose the handler, building points in a shared
 * CRecordSink. A date record sets the running time, latitude and longitude records put whole
 * minutes into m_Sink.m_Point, and the fraction record completes that point and appends it to
 * m_Sink.m_Data. A handler returns false to end the reading. The sink also holds the last fix and
 * the number of points since it, from which missed distance is shared out.
 */
#include "calccore/devicefiles/Tvk01Reader.h"

#include "calccore/devicefiles/DateCodec.h"
#include "calccore/devicefiles/PointProcessing.h"
#include "calccore/devicefiles/RecordSink.h"

#include <cmath>

namespace Tvk01 {

using Device::CCarEvent;
using namespace DeviceFiles;

double CTvk01Reader::PathByGPS(const double& lat1, const double& lon1, const double& lat2, const double& lon2) {
    return GreatCircleDistance(lat1, lon1, lat2, lon2);
}

void CTvk01Reader::ProcessTVK01(std::span<const uint8_t> data) {
    CListGuard guard(m_Sink);
    for (size_t pos = 0; pos + 4 <= data.size(); pos += 4) {
        const uint8_t* r = data.data() + pos;
        bool go = false;
        switch (r[0] & 15) {
            case 0:
                go = ProcessTvk1Date(r);
                break;
            case 1:
                go = ProcessTvk1Data(r);
                break;
            case 2:
                go = ProcessLatitude(r);
                break;
            case 3:
                go = ProcessLongitude(r);
                break;
            case 4:
                go = ProcessSeconds(r);
                break;
            case 5:
                go = ProcessExtended(r);
                break;
            default:
                break;
        }
        if (!go) break;
    }
    // Reached after a bad record as well as at the end of the data, so what was read stays; an
    // exception passes it by and leaves Done unset.
    guard.Done = true;
}

bool CTvk01Reader::ProcessTvk1Date(const uint8_t* r) {
    m_Sink.StartAt(DecodeDateRecord(r, (r[0] >> 4) + 2005, 0, 60));
    return true;
}

bool CTvk01Reader::ProcessTvk1Data(const uint8_t* r) {
    if (m_Sink.m_CurTime.Val == kNoDate) return false;
    // Eleven bits: r[0] = 0xB1 and r[3] = 10 give 3 * 256 + 10 = 778, while bit 7 is passed on
    // separately.
    const unsigned pulses = ((r[0] >> 4) & 7) * 256u + r[3];
    m_Sink.ProcessFuelData(r[2], r[1], pulses, (r[0] & 0x80) != 0, 0);
    return true;
}

bool CTvk01Reader::ProcessLatitude(const uint8_t* r) {
    if ((r[0] & 0x70) || r[3]) return false;
    // Coordinates are held in minutes: 55 degrees 45 minutes is 3345. ProcessSeconds supplies the
    // part below a minute.
    const double v = r[1] * 60.0 + r[2];
    m_Sink.m_Point.SetLatitude(r[0] & 0x80 ? -v : v);
    return true;
}

bool CTvk01Reader::ProcessLongitude(const uint8_t* r) {
    if ((r[0] & 0x70) || r[3]) return false;
    const double v = r[1] * 60.0 + r[2];
    m_Sink.m_Point.SetLongitude(r[0] & 0x80 ? -v : v);
    return true;
}

bool CTvk01Reader::ProcessSeconds(const uint8_t* r) {
    // Two 14-bit fractions in ten-thousandths of a minute share r[2]: its top two bits belong to
    // latitude, its low six to longitude.
    const unsigned latFrac = r[1] | ((r[0] >> 4) << 8) | ((r[2] >> 6) << 12);
    const unsigned lonFrac = r[3] | ((r[2] & 63) << 8);
    Device::CDeviceData& p = m_Sink.m_Point;
    // The fraction moves a southern or western coordinate away from zero, as it does a
    // northern or eastern one.
    const double lat = std::trunc(p.Latitude()), lon = std::trunc(p.Longitude());
    // The whole part was truncated first because m_Point lives on between records and may still
    // hold the fraction of an earlier fix.
    p.SetLatitude(lat + std::copysign(latFrac * 0.0001, lat));
    p.SetLongitude(lon + std::copysign(lonFrac * 0.0001, lon));
    const Device::CDeviceData& fix = m_Sink.m_FixPoint;
    if (p.IsValidGPS() && std::fabs(p.Path()) < static_cast<double>(1e-12f) && fix.IsValidGPS()) {
        const int k = m_Sink.m_NoFixCount;
        // With k = 2 points lacking a fix and a distance of 3, this point and those two get 1
        // each. k is a copy because the loop below lowers m_NoFixCount.
        const double d = PathByGPS(fix.Latitude(), fix.Longitude(), p.Latitude(), p.Longitude()) / (k + 1);
        p.SetPath(d);
        if (p.Speed() > 500) {
            // An implausible jump gets no path, and the points without a fix are left as they
            // were.
            p.SetPath(0);
        } else {
            p.SetRawValue(2, d);
            auto it = m_Sink.m_Data.rbegin();
            for (int i = 0; i < k && it != m_Sink.m_Data.rend(); ++i, ++it) {
                it->SetPath(d);
                it->SetRawValue(2, d);
                --m_Sink.m_NoFixCount;
            }
        }
    }
    // Appended after the sharing, so that rbegin above meant the point before this one.
    m_Sink.m_Data.push_back(p);
    if (p.IsValidGPS()) {
        m_Sink.m_FixPoint = p;
        m_Sink.m_NoFixCount = 0;
    } else {
        ++m_Sink.m_NoFixCount;
    }
    return true;
}

bool CTvk01Reader::ProcessExtended(const uint8_t* r) {
    if (r[2] || r[3] || (r[0] >> 4) != 8) return false;
    if (r[1] > 59) RaiseDateError();
    m_Sink.m_Interval = kOneSecond;
    m_Sink.m_IntervalSecs = 1;
    const int64_t whole = WholeSeconds(m_Sink.m_CurTime);
    // Replaces the seconds of the current minute. The double modulo keeps the remainder
    // non-negative: with r[1] = 30, 125 becomes 150 and -5 becomes -30.
    m_Sink.m_CurTime = SecondsToDateTime(whole - ((whole % 60) + 60) % 60 + r[1]);
    return true;
}

}  // namespace Tvk01
