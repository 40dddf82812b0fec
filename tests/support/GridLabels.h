#pragma once
// The grid lines of a map's last layout that lost their labels: a line the operator cannot read.
#include "domain/geocanvas/Map.h"

#include <QLineF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Test {

// Each grid line of the view that has no label of its own though one would fit on its side: a
// longitude's label right of its line (its box starting within 4 pixels of it), a latitude's
// above its line (its box ending within 4 pixels above it). A label fits where a box the size
// of the largest grid label lies somewhere along the line's stretch over the map, inside the
// view, clear of the scale bar, of the boxes `taken` (the owner's marks), of the `lines` of the
// owner (pens `lineWidth` wide) and of every other grid line.
inline std::vector<std::string> GridLinesWithoutLabels(const GPS::CMap& map, int width, int height,
                                                       const std::vector<QRectF>& taken = {},
                                                       const std::vector<QLineF>& lines = {}, double lineWidth = 0) {
    double widest = 0, tallest = 0;
    for (const GPS::CMapLabel& l : map.Labels())
        if (l.Kind == GPS::CMapLabel::Longitude || l.Kind == GPS::CMapLabel::Latitude) {
            widest = std::max(widest, l.Width);
            tallest = std::max(tallest, l.Height);
        }
    const GPS::PT a = map.MapToWindow(GPS::WindowPoint(0, 0));
    const GPS::PT b = map.MapToWindow(GPS::WindowPoint(map.Width(), map.Height()));
    const QRectF view(0, 0, width, height);
    const QRectF shown = QRectF(QPointF(a.X(), a.Y()), QPointF(b.X(), b.Y())) & view;
    std::vector<QRectF> blocks = taken;
    blocks.push_back(QRectF(GPS::CMap::ScaleBox(QRect(0, 0, width, height))).adjusted(-2, -2, 2, 2));
    const auto fits = [&](const QRectF& box) {
        if (!view.contains(box)) return false;
        for (const QRectF& o : blocks)
            if (o.intersects(box)) return false;
        for (double x : map.GridColumns())
            if (box.left() < x + 1 && box.right() > x) return false;
        for (double y : map.GridRows())
            if (box.top() < y + 1 && box.bottom() > y) return false;
        const QRectF reach = box.adjusted(-lineWidth / 2, -lineWidth / 2, lineWidth / 2, lineWidth / 2);
        for (const QLineF& line : lines)
            for (double t = 0; t <= 1; t += 0.5 / std::max(1.0, line.length()))
                if (reach.contains(line.pointAt(t))) return false;
        return true;
    };
    std::vector<std::string> out;
    char line[96];
    for (double x : map.GridColumns()) {
        bool room = false;
        for (double y = shown.top(); !room && y + tallest <= shown.bottom(); ++y)
            room = fits(QRectF(x + 2, y, widest, tallest));
        const bool labelled = std::any_of(map.Labels().begin(), map.Labels().end(), [&](const GPS::CMapLabel& l) {
            return l.Kind == GPS::CMapLabel::Longitude && l.Left >= x && l.Left <= x + 4;
        });
        std::snprintf(line, sizeof line, "the longitude line at x %.0f", x);
        if (room && !labelled) out.push_back(line);
    }
    for (double y : map.GridRows()) {
        bool room = false;
        for (double x = shown.left(); !room && x + widest <= shown.right(); ++x)
            room = fits(QRectF(x, y - 1 - tallest, widest, tallest));
        const bool labelled = std::any_of(map.Labels().begin(), map.Labels().end(), [&](const GPS::CMapLabel& l) {
            return l.Kind == GPS::CMapLabel::Latitude && l.Top + l.Height <= y && l.Top + l.Height >= y - 4;
        });
        std::snprintf(line, sizeof line, "the latitude line at y %.0f", y);
        if (room && !labelled) out.push_back(line);
    }
    return out;
}

}  // namespace Test
