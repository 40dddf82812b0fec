#pragma once
// The literal forms of the algorithms that the library computes in a faster way: every point
// rescanned for each stop candidate, every line tried for each point. Results of the library
// must equal these.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/measurement/DeviceData.h"
#include "domain/speedlimits/SpeedLimitLine.h"

#include <cstddef>
#include <list>
#include <vector>

namespace AlgTest {

std::list<Alg::CStopover> LiteralStopovers(const std::vector<Device::CDeviceData>& points, double minDuration,
                                           double radius);

// Index in `lines` of the line found for the point with the remembered line `hint` (npos none).
std::size_t LiteralFindLine(const std::vector<SpeedLimit::CSpeedLimitLine>& lines, const GPS::PT& point,
                            std::size_t hint);

}  // namespace AlgTest
