#include "foundation/Helper/Geometry.h"

#include <cmath>

namespace Helper {

double SegmentsDistance(double a1x, double a1y, double a1z, double a0x, double a0y, double a0z, double b1x,
                        double b1y, double b1z, double b0x, double b0y, double b0z) {
    // The tolerance is 1e-12 as a float, as the distance has always been computed with it.
    const double eps = static_cast<double>(1e-12f);
    const double ux = a1x - a0x, uy = a1y - a0y, uz = a1z - a0z;
    const double vx = b1x - b0x, vy = b1y - b0y, vz = b1z - b0z;
    const double wx = a0x - b0x, wy = a0y - b0y, wz = a0z - b0z;
    const double a = ux * ux + uy * uy + uz * uz;
    const double b = ux * vx + uy * vy + uz * vz;
    const double c = vx * vx + vy * vy + vz * vz;
    const double d = ux * wx + uy * wy + uz * wz;
    const double e = vx * wx + vy * wy + vz * wz;
    // Only a degenerate A is resolved by the steps below (B = a point would be measured from A0
    // alone); with B a point and A a real segment, measure with the roles swapped.
    if (c < eps && a >= eps) return SegmentsDistance(b1x, b1y, b1z, b0x, b0y, b0z, a1x, a1y, a1z, a0x, a0y, a0z);
    const double D = a * c - b * b;
    double sN, sD = D, tN, tD = D;
    if (D < eps) {
        sN = 0.0;
        sD = 1.0;
        tN = e;
        tD = c;
    } else {
        sN = b * e - c * d;
        tN = a * e - b * d;
        if (sN < 0.0) {
            sN = 0.0;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    if (tN < 0.0) {
        tN = 0.0;
        if (-d < 0.0) sN = 0.0;
        else if (-d > a) sN = sD;
        else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        if (-d + b < 0.0) sN = 0.0;
        else if (-d + b > a) sN = sD;
        else {
            sN = -d + b;
            sD = a;
        }
    }
    const double sc = std::fabs(sN) < eps ? 0.0 : sN / sD;
    const double tc = std::fabs(tN) < eps ? 0.0 : tN / tD;
    const double dx = wx + sc * ux - tc * vx;
    const double dy = wy + sc * uy - tc * vy;
    const double dz = wz + sc * uz - tc * vz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double PointToSegmentDistance(const double& px, const double& py, const double& x1, const double& y1,
                              const double& x2, const double& y2) {
    return SegmentsDistance(px, py, 0, px, py, 0, x1, y1, 0, x2, y2, 0);
}

}  // namespace Helper
