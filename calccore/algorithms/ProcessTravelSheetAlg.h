#pragma once
// Alg::CProcessTravelSheetAlg: follows a car's filtered series over a travel sheet's period and
// finds, for each site of the sheet's route in route order, the arrival, the departure and the
// path driven up to both.
#include "calccore/CalcCoreApi.h"
#include "domain/sites/Site.h"
#include "domain/travelsheets/TravelSheet.h"
#include "platform/system/DateTime.h"

#include <list>

namespace Alg {

class CPointSeries;

struct CSiteInfo {
    int SiteId = 0;
    System::TDateTime FromTime;  // first point inside; 0 when not visited
    System::TDateTime ToTime;    // last point of the visit; 0 when not visited
    System::TDateTime Duration;
    double FromPath = 0;  // metres up to the arrival, without the arrival point's own path
    double ToPath = 0;    // metres up to and including the last point of the visit
};

struct CTravelInfo {
    TravelSheet::CTravelSheet Sheet;
    std::list<CSiteInfo> Sites;
};

class CALCCORE_API CProcessTravelSheetAlg {
public:
    // Raises System::Exception (logged) when the sheet's route does not exist.
    CTravelInfo Process(TravelSheet::CTravelSheet& sheet);
    // The same over a view of the series and the route's sites.
    static CTravelInfo ProcessPoints(const TravelSheet::CTravelSheet& sheet, const CPointSeries& series,
                                     const Site::CSitesList& sites);
};

}  // namespace Alg
