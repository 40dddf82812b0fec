#pragma once
// Alg::CPointSeries: the points of one measurement series as the algorithms walk them: a
// position per point in time order and a lookup from a point's Id to its position. Built once
// per run; the points themselves stay where their owner keeps them and must not change or move
// while the view is used.
//
// Lookup: consecutive Ids are found by arithmetic, ascending ones by bisection, any others
// through a hash index. Where an Id occurs more than once the last point with it is found, as
// in the series' own index.
#include "calccore/CalcCoreApi.h"
#include "domain/measurement/DeviceData.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Device {
class CDataSession;
}

namespace Alg {

class CALCCORE_API CPointSeries {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    CPointSeries() = default;
    explicit CPointSeries(const std::vector<Device::CDeviceData>& points);
    // Loads the series when it is not loaded yet.
    explicit CPointSeries(Device::CDataSession& series);
    // The points of `whole` with from <= Time < to (whole must outlive this view).
    CPointSeries(const CPointSeries& whole, double from, double to);
    CPointSeries(const CPointSeries&) = delete;
    CPointSeries& operator=(const CPointSeries&) = delete;

    std::size_t Size() const { return m_Points.size(); }
    bool Empty() const { return m_Points.empty(); }
    const Device::CDeviceData& operator[](std::size_t i) const { return *m_Points[i]; }
    // Position of the point with that Id, or npos.
    std::size_t Find(int id) const;

private:
    void BuildIndex();

    enum class EIndex { Consecutive, Ascending, Hashed };
    std::vector<const Device::CDeviceData*> m_Points;
    std::vector<int> m_Ids;
    EIndex m_Kind = EIndex::Consecutive;
    std::unordered_map<int, std::uint32_t> m_Hash;
};

}  // namespace Alg
