#include "reports/shiftstats/StatsCells.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DurationText.h"
#include "foundation/reportengine/Band.h"
#include "foundation/reportengine/Objects.h"

#include <algorithm>
#include <vector>

namespace Report {

namespace {

// A period of the car read from its points table and from the archive, merged in time order.
class CPeriodPoints : public Device::CDataSession {
public:
    CPeriodPoints(double from, double to, int carId) : Device::CDataSession(from, to, carId, 0) {}
    void RefreshFromDB() override {
        Clear();
        std::vector<Device::CDeviceData> points;
        SelectPoints(points);
        const std::size_t live = points.size();
        Device::CDataSession archived(FromDate(), ToDate(), CarId(), 0);
        archived.SetArc(true);
        archived.SelectPoints(points);
        if (points.size() > live) std::stable_sort(points.begin(), points.end());
        for (const Device::CDeviceData& p : points) AppendItem(p);
    }
};

}  // namespace

Alg::CCalcStatsAlg CalcSeriesStats(const Device::CDataSession& series) {
    Device::CDataSession raw(series);
    Device::CFilteredDataSession filtered(&raw);
    Alg::CCalcStatsAlg alg;
    return alg.Calc(&raw, &filtered);
}

Alg::CCalcStatsAlg CalcPeriodStats(int carId, double from, double to) {
    CPeriodPoints raw(from, to, carId);
    raw.Refresh();
    Device::CFilteredDataSession filtered(&raw);
    Alg::CCalcStatsAlg alg;
    return alg.Calc(&raw, &filtered);
}

std::string HoursText(double span) {
    return Helper::DurationToText(span, true) + " чч:мм";
}

TfrMemoView* AddCell(TfrBand* band, const std::string& name, double x, double y, double dx, double dy,
                     const std::string& text, double fontSize, bool bold) {
    TfrMemoView* cell = band->AddMemo(name, x, y, dx, dy, text);
    cell->FrameTyp = frAll;
    cell->FontSize = fontSize;
    cell->Bold = bold;
    cell->Alignment = alCenter | alMiddle;
    return cell;
}

}  // namespace Report
