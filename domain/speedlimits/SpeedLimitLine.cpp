/*
 * Keeps the bounding box of a speed-limit line in step with its points and renders the line as
 * text.
 */
#include "domain/speedlimits/SpeedLimitLine.h"

#include <algorithm>
#include <cstdio>

namespace SpeedLimit {

void CSpeedLimitLine::SetPoints(const std::list<GPS::PT>& points) {
    // The starting values lie beyond real coordinates, so the first point replaces them. Without
    // points they remain, giving a minimum of 21597 and a maximum of -21597.
    double minLat = 21600.0, minLon = 21600.0;
    double maxLat = -21600.0, maxLon = -21600.0;
    for (const GPS::PT& p : points) {
        minLat = std::min(minLat, p.Latitude());
        maxLat = std::max(maxLat, p.Latitude());
        minLon = std::min(minLon, p.Longitude());
        maxLon = std::max(maxLon, p.Longitude());
    }
    m_BoundMin.SetLatitude(minLat - 3.0).SetLongitude(minLon - 3.0);
    m_BoundMax.SetLatitude(maxLat + 3.0).SetLongitude(maxLon + 3.0);
    m_Points = points;
}

std::string CSpeedLimitLine::ToString() const {
    // Only this head is cut, at 1023 characters; the points are appended to a growing string.
    char head[1024];
    std::snprintf(head, sizeof head,
                  "CSpeedLimitLine: { m_Id: %d, m_Descript: %s, m_MaxSpeed: %f, m_Width: %f, m_Points: { ", m_Id,
                  m_Descript.c_str(), m_MaxSpeed, m_Width);
    std::string text = head;
    bool first = true;
    for (const GPS::PT& p : m_Points) {
        if (!first) text += ", ";
        first = false;
        text += p.ToString();
    }
    return text + "} }";
}

}  // namespace SpeedLimit
