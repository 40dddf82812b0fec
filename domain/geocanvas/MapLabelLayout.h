#pragma once
// GPS::CMap::CLabelLayout: the grid and the labels of one view of a map, with each label painted
// once into a small picture of its own. Laying out and painting text outlines with their halo
// costs far more than copying those pictures, and the result depends only on the view (size,
// scale, centre) and the map, so the layout is kept until one of them changes.
#include "domain/geocanvas/Map.h"

#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRectF>

#include <algorithm>
#include <iterator>
#include <vector>

namespace GPS {

// Whether a line of a pen `half` pixels either side of its course covers part of the box.
inline bool LineCrossesBox(const QLineF& line, double half, const QRectF& box) {
    const QRectF r = box.adjusted(-half, -half, half, half);
    if (r.contains(line.p1()) || r.contains(line.p2())) return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()},
                            {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()},
                            {r.bottomLeft(), r.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF& edge) {
        return line.intersects(edge, nullptr) == QLineF::BoundedIntersection;
    });
}

struct CMap::CLabelLayout {
    // The view it was made for, and the owner's figures it keeps clear of.
    int Width = 0, Height = 0;
    double Zoom = 0;
    double CenterX = 0, CenterY = 0;
    std::vector<CMapFigure> Figures;

    // The part of the view the map covers; the grid lines run across it.
    QRectF Covered;
    std::vector<double> GridX, GridY;
    // One piece a label, in the order of Labels: its picture (halo, text and, for a place, its
    // dot) and where the picture's corner goes in the view.
    struct CPiece {
        QImage Image;
        QPoint At;
        QRectF Dot;  // a place's dot, empty for a grid label
    };
    std::vector<CMapLabel> Labels;
    std::vector<CPiece> Pieces;

    bool IsFor(int width, int height, double zoom, const PT& centre, const std::vector<CMapFigure>& figures) const {
        return Width == width && Height == height && Zoom == zoom && CenterX == centre.X() && CenterY == centre.Y() &&
               Figures == figures;
    }
};

}  // namespace GPS
