#pragma once
// The place of a position told by the sites around it, as the fill-up, drain and stop lists
// show it: the names of the sites holding it (widest first) and of the nearest one, with the
// distance to that site's edge when the position lies outside it ("35.0 м.", "1.2 км.").
#include <string>

namespace GPS {
class PT;
}
namespace Site {
class CSitesRef;
}

namespace Views {

std::string SitesPlaceText(Site::CSitesRef& sites, const GPS::PT& point, double maxNearest);

}  // namespace Views
