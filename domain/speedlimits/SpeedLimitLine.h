#pragma once
// SpeedLimit::CSpeedLimitLine: a stretch of road (a polyline in minutes of arc) with a maximum
// speed (km/h) and a corridor width (metres, at most 5000), and its bounding box widened by
// 3 minutes of arc on every side.
#include "domain/sites/GpsPoint.h"

#include <list>
#include <string>

namespace SpeedLimit {

class CSpeedLimitLine {
public:
    static constexpr double MaxWidth = 5000.0;

    CSpeedLimitLine() = default;

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    std::string Descript() const { return m_Descript; }
    void SetDescript(const std::string& text) { m_Descript = text; }
    double MaxSpeed() const { return m_MaxSpeed; }
    void SetMaxSpeed(const double& value) { m_MaxSpeed = value; }
    double Width() const { return m_Width; }
    // Caps at MaxWidth; there is no lower limit.
    void SetWidth(const double& value) { m_Width = value < MaxWidth ? value : MaxWidth; }
    const std::list<GPS::PT>& Points() const { return m_Points; }
    // Also recomputes the box; without points the box is inverted, so that nothing is inside.
    void SetPoints(const std::list<GPS::PT>& points);
    const GPS::PT& BoundMin() const { return m_BoundMin; }
    const GPS::PT& BoundMax() const { return m_BoundMax; }

    // The line for the trace log.
    std::string ToString() const;

private:
    int m_Id = -1;
    std::string m_Descript;
    double m_MaxSpeed = 60.0;
    std::list<GPS::PT> m_Points;
    double m_Width = 10.0;
    GPS::PT m_BoundMin;
    GPS::PT m_BoundMax;
};

}  // namespace SpeedLimit
