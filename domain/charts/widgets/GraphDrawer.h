#pragma once
// Drawer::CGraphDrawer: the colour scheme a graph window keeps, with the chart fills bound to
// it. Constructing it loads the active user's scheme; a window that is told the parameters
// changed assigns a new drawer. GUI thread only.
#include "domain/charts/widgets/ChartFill.h"
#include "foundation/Config/GraphColors.h"

namespace Config {
class CConfigMgr;
}

namespace Drawer {

class CGraphDrawer {
public:
    // The active user's scheme from the process's configuration manager.
    CGraphDrawer();
    // The active user's scheme from the given manager (not owned; must outlive the drawer).
    explicit CGraphDrawer(Config::CConfigMgr& mgr);

    void FillLevelSeries(TPoints& raw, CSeries& rawTotal, TPoints& filtered, CSeries& filteredTotal,
                         CSeries* rawTank1 = nullptr, CSeries* rawTank2 = nullptr, CSeries* filteredTank1 = nullptr,
                         CSeries* filteredTank2 = nullptr) const;
    void FillSpeedSeries(TPoints& points, CSeries& series) const;
    void FillTachometerSeries(TPoints& points, CSeries& series) const;
    void FillTemperatureGraphFuel(TPoints& points, CSeries& series) const;
    void FillStationSpeedSeries(TPoints& points, CSeries& series) const;
    void FillEventBands(CChart& chart, TPoints& points) const;
    void FillMotoSeries(TPoints& raw, CSeries& rawSeries, TPoints& filtered, CSeries& filteredSeries) const;
    Config::TColor StateColor(unsigned char type, bool moto, double speed) const;

    Config::CGraphColors m_Colors;
};

}  // namespace Drawer
