#pragma once
// A view's labels as "kind text at x,y", the place counted from the map's corner where the
// map's picture stands in the view, rounded as the layout rounds it: two layouts of one view
// compare equal however the view was reached.
#include "domain/geocanvas/Map.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Test {

inline std::vector<std::string> LabelsFromCorner(const GPS::CMap& map) {
    const GPS::PT corner = map.MapToWindow(GPS::WindowPoint(0, 0));
    const double x = std::round(corner.X()), y = std::round(corner.Y());
    std::vector<std::string> out;
    for (const GPS::CMapLabel& l : map.Labels()) {
        char at[64];
        std::snprintf(at, sizeof at, " at %.3f,%.3f", l.Left - x, l.Top - y);
        out.push_back(std::to_string(l.Kind) + " " + l.Text + at);
    }
    return out;
}

}  // namespace Test
