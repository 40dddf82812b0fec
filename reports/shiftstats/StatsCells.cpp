/*
 * Works on private copies: a series is copied, filtered and run through the statistics, and spans
 * and cells get the common look of the statistics tables.
 */
#include "reports/shiftstats/StatsCells.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DurationText.h"
#include "foundation/reportengine/Band.h"
#include "foundation/reportengine/Objects.h"

#include <algorithm>
#include <vector>

namespace Report {

Alg::CCalcStatsAlg CalcSeriesStats(const Device::CDataSession& series) {
    Device::CDataSession raw(series);
    // The filtered session is built on a pointer to raw, so raw is declared first and outlives it;
    // the caller's const series stays untouched.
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
