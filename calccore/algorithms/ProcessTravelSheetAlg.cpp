/*
 * Walks a car's points once along a route, giving each site its first unbroken stay after the
 * previous visited site's stay. Process gathers the series and the sites, and ProcessPoints does
 * the walk, carrying a position and a path sum from one visited site to the next.
 */
#include "calccore/algorithms/ProcessTravelSheetAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/travels/TravelsRef.h"
#include "foundation/Except/Exception.h"

namespace Alg {

CTravelInfo CProcessTravelSheetAlg::Process(TravelSheet::CTravelSheet& sheet) {
    Device::CDataSession raw(sheet.FromDate(), sheet.ToDate(), sheet.CarId(), 0);
    Device::CFilteredDataSession series(&raw);
    Travel::CTravelsRef travels(-1);
    auto route = travels.Find(sheet.TravelId());
    if (route == travels.End()) Except::RaiseError("Не найден маршрут для путевого листа " + sheet.Name(), "", -1);
    const Site::CSitesList sites = route->Sites();
    CPointSeries view(series);
    return ProcessPoints(sheet, view, sites);
}

CTravelInfo CProcessTravelSheetAlg::ProcessPoints(const TravelSheet::CTravelSheet& sheet, const CPointSeries& s,
                                                  const Site::CSitesList& sites) {
    CTravelInfo result;
    result.Sheet = sheet;
    double pathSoFar = 0;
    std::size_t position = 0;
    for (const Site::CSite& site : sites) {
        CSiteInfo record;
        record.SiteId = site.Id();
        double path = pathSoFar;
        std::size_t it = position;
        // The arrival point's path is not yet added: with 100 and 200 m outside, then 50 and 70 m
        // inside, FromPath is 300 and ToPath 420.
        while (it < s.Size() && !site.IsInside(s[it].Latitude(), s[it].Longitude())) {
            path += s[it].Path();
            ++it;
        }
        // An unvisited site keeps its zero record, and position and pathSoFar stay put, so the
        // next site is searched from the same point.
        if (it >= s.Size()) {
            result.Sites.push_back(record);
            continue;
        }
        record.FromTime = s[it].Time();
        record.FromPath = path;
        // The first point outside ends the visit; a later return is not added to it. A stay of one
        // point has a duration of 0.
        while (it < s.Size() && site.IsInside(s[it].Latitude(), s[it].Longitude())) {
            path += s[it].Path();
            record.ToTime = s[it].Time();
            record.ToPath = path;
            ++it;
        }
        record.Duration = record.ToTime - record.FromTime;
        result.Sites.push_back(record);
        pathSoFar = path;
        position = it;
    }
    return result;
}

}  // namespace Alg
