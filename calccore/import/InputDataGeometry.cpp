/*
 * Measures point-to-segment distance by handing the work to the general segment-to-segment
 * routine.
 */
#include "calccore/import/InputDataGeometry.h"

#include "foundation/Helper/Geometry.h"

namespace Helper {

// Relies on SegmentsDistance accepting a zero-length first segment; when A equals B, both are.
double PointToSegmentDistance3D(const double& px, const double& py, const double& pz, const double& ax,
                                const double& ay, const double& az, const double& bx, const double& by,
                                const double& bz) {
    // The point is the degenerate segment P-P.
    return SegmentsDistance(px, py, pz, px, py, pz, ax, ay, az, bx, by, bz);
}

}  // namespace Helper
