#pragma once
// Distance of a point from a segment in three dimensions, as the speed-limit corridor test of
// the import library measures it.
#include "calccore/CalcCoreApi.h"

namespace Helper {

// The shortest distance between P and the segment A-B, in the units of the coordinates.
CALCCORE_API double PointToSegmentDistance3D(const double& px, const double& py, const double& pz, const double& ax,
                                             const double& ay, const double& az, const double& bx, const double& by,
                                             const double& bz);

}  // namespace Helper
