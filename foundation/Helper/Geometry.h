#pragma once
// Distances on the map plane (longitude and latitude in minutes of arc used as X and Y).

namespace Helper {

// Shortest distance between segment A (A0-A1) and segment B (B0-B1) in three dimensions;
// degenerate segments (a point) are allowed.
double SegmentsDistance(double a1x, double a1y, double a1z, double a0x, double a0y, double a0z, double b1x,
                        double b1y, double b1z, double b0x, double b0y, double b0z);

// Distance from the point (px, py) to the segment (x1, y1)-(x2, y2); used to find the line
// nearest to a click.
double PointToSegmentDistance(const double& px, const double& py, const double& x1, const double& y1,
                              const double& x2, const double& y2);

}  // namespace Helper
