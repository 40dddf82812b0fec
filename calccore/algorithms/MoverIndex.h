#pragma once
// Alg::CMoverIndex: the points of a series that can end a stop (a fix and a speed other than 0),
// with their positions in a tree of bounding boxes, so that the first such point at least a
// radius away from a stop candidate is found without visiting every point the car creeps over
// while parked. The answer is exactly that of a forward scan with the great-circle distance:
// the boxes only skip points that are certainly closer than the radius.
#include "calccore/CalcCoreApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Device {
class CDeviceData;
}

namespace Alg {

class CPointSeries;

// A point that shows the car moving: it has a fix and a speed other than 0.
CALCCORE_API bool IsMovingPoint(const Device::CDeviceData& point);

class CALCCORE_API CMoverIndex {
public:
    // The view must outlive the index and stay unchanged.
    explicit CMoverIndex(const CPointSeries& series);

    const CPointSeries& Series() const { return *m_Series; }
    // Position of the first moving point after `from` and before `to` whose great-circle distance
    // from the point at `from` is at least `radius` metres; `to` when there is none.
    std::size_t FirstMoverAway(std::size_t from, std::size_t to, double radius) const;

private:
    struct Box {
        double Lat0, Lat1, Lon0, Lon1;  // minutes of arc; Lat0 > Lat1 when the box is empty
    };
    static constexpr std::size_t Bucket = 8;  // movers per leaf of the tree

    // cosLat < 0: no bound applies.
    bool IsFar(std::size_t mover, double lat, double lon, double cosLat, double radius) const;
    // True when every mover in the box is certainly closer than the radius.
    static bool AllNear(const Box& box, double lat, double lon, double cosLat, double radius);
    std::size_t Search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t qLo, std::size_t qHi, double lat,
                       double lon, double cosLat, double radius) const;

    const CPointSeries* m_Series;
    std::vector<std::uint32_t> m_Movers;     // positions of the moving points, ascending
    std::vector<std::uint32_t> m_NextMover;  // per position (and the end): first mover index at or after it
    std::vector<double> m_Lat, m_Lon;        // per mover
    std::vector<Box> m_Tree;                 // heap order; leaves are buckets of movers
    std::size_t m_Leaves = 0;
};

}  // namespace Alg
