/*
 * Fills a graph window's chart series and event bands by handing each call, together with the
 * drawer's one colour scheme, to the free function of the same name in this namespace. The scheme
 * is set at construction and the calls only pass it on, so the drawer keeps no points or series of
 * its own.
 */
#include "domain/charts/widgets/GraphDrawer.h"

#include "foundation/Config/ConfigMgr.h"

namespace Drawer {

CGraphDrawer::CGraphDrawer() = default;

CGraphDrawer::CGraphDrawer(Config::CConfigMgr& mgr) : m_Colors(mgr) {}

void CGraphDrawer::FillLevelSeries(TPoints& raw, CSeries& rawTotal, TPoints& filtered, CSeries& filteredTotal,
                                   CSeries* rawTank1, CSeries* rawTank2, CSeries* filteredTank1,
                                   CSeries* filteredTank2) const {
    // The Drawer:: prefix is required: inside the class the plain name finds the member first,
    // which hides the free function. The four tank pointers go on as given, null included.
    Drawer::FillLevelSeries(m_Colors, raw, rawTotal, filtered, filteredTotal, rawTank1, rawTank2, filteredTank1,
                            filteredTank2);
}

void CGraphDrawer::FillSpeedSeries(TPoints& points, CSeries& series) const {
    Drawer::FillSpeedSeries(m_Colors, points, series);
}

void CGraphDrawer::FillTachometerSeries(TPoints& points, CSeries& series) const {
    Drawer::FillTachometerSeries(m_Colors, points, series);
}

void CGraphDrawer::FillTemperatureGraphFuel(TPoints& points, CSeries& series) const {
    Drawer::FillTemperatureGraphFuel(m_Colors, points, series);
}

void CGraphDrawer::FillStationSpeedSeries(TPoints& points, CSeries& series) const {
    Drawer::FillStationSpeedSeries(m_Colors, points, series);
}

void CGraphDrawer::FillEventBands(CChart& chart, TPoints& points) const {
    Drawer::FillEventBands(m_Colors, chart, points);
}

void CGraphDrawer::FillMotoSeries(TPoints& raw, CSeries& rawSeries, TPoints& filtered, CSeries& filteredSeries) const {
    Drawer::FillMotoSeries(m_Colors, raw, rawSeries, filtered, filteredSeries);
}

Config::TColor CGraphDrawer::StateColor(unsigned char type, bool moto, double speed) const {
    return Drawer::StateColor(m_Colors, type, moto, speed);
}

}  // namespace Drawer
