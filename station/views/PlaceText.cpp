/*
 * Joins the names of the sites found around a position into one line and adds a distance when the
 * last of them does not contain it.
 */
#include "station/views/PlaceText.h"

#include "domain/sites/GpsPoint.h"
#include "domain/sites/SitesRef.h"

#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"

namespace Views {

std::string SitesPlaceText(Site::CSitesRef& sites, const GPS::PT& point, double maxNearest) {
    const Site::CSitesList found = sites.SitesAtPoint(point, maxNearest);
    std::string text;
    for (const Site::CSite& site : found) {
        if (!text.empty()) text += ", ";
        text += site.Name();
    }
    if (found.empty()) return text;
    // Only the last site is tested, so the list's order matters. A centre 1500 m away with a
    // radius of 300 gives 1200, shown in kilometres; exactly 1000 stays in metres.
    const Site::CSite& last = found.back();
    if (last.IsInside(point.Latitude(), point.Longitude())) return text;
    double d = Alg::GreatCircleDistance(point.Latitude(), point.Longitude(), last.Latitude(), last.Longitude()) -
               last.Radius();
    const char* unit = "м.";
    if (d > 1000) {
        d *= 0.001;
        unit = "км.";
    }
    return text + " (" + Helper::UserNumber("0.0", d) + " " + unit + ")";
}

}  // namespace Views
