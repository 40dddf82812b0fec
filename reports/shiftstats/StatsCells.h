#pragma once
// Pieces the shift statistics and fleet summary reports share: the statistics of a series
// (its own filtered copy made for the computation) and the framed cells of their tables.
#include "calccore/algorithms/CalcStatsAlg.h"

#include <string>

class TfrBand;
class TfrMemoView;

namespace Device {
class CDataSession;
}

namespace Report {

// Alg::CCalcStatsAlg::Calc over the series' points and a filtered copy of them.
Alg::CCalcStatsAlg CalcSeriesStats(const Device::CDataSession& series);
// "%s чч:мм" of the span's hours and minutes, all hours counted.
std::string HoursText(double span);
// A framed, centred cell; bold for headers.
TfrMemoView* AddCell(TfrBand* band, const std::string& name, double x, double y, double dx, double dy,
                     const std::string& text, double fontSize, bool bold);

}  // namespace Report
