#pragma once
// Alg::CSpeedLineIndex: the speed-limit lines of a run with their corridors prepared for many
// point queries: each line's vertices in earth-centred coordinates and a grid over the lines'
// bounding boxes, so that a point is tested only against the lines whose box covers its cell.
// FindLine answers exactly as a walk over all lines in list order would.
#include "calccore/CalcCoreApi.h"
#include "domain/speedlimits/SpeedLimitLine.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace Alg {

// The point lies in the line's bounding box (bounds included) and at most half the line's width
// from its first vertex or from one of its segments, in earth-centred coordinates.
CALCCORE_API bool IsNearLine(const SpeedLimit::CSpeedLimitLine& line, const GPS::PT& point);

class CALCCORE_API CSpeedLineIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The lines in list order (ascending id).
    explicit CSpeedLineIndex(const std::list<SpeedLimit::CSpeedLimitLine>& lines);

    std::size_t Size() const { return m_Lines.size(); }
    const SpeedLimit::CSpeedLimitLine& Line(std::size_t i) const { return m_Lines[i]; }
    bool IsNear(std::size_t line, const GPS::PT& point) const;
    // The hinted line when the point lies in its corridor; otherwise the first other line in
    // list order whose corridor holds the point; npos when none does.
    std::size_t FindLine(const GPS::PT& point, std::size_t hint) const;

private:
    struct Vec {
        double X, Y, Z;
    };
    const std::vector<std::uint32_t>* Candidates(const GPS::PT& point) const;

    std::vector<SpeedLimit::CSpeedLimitLine> m_Lines;
    std::vector<std::vector<Vec>> m_ECEF;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> m_Grid;
    // Lines whose box is too large for the grid: tested for every point.
    std::vector<std::uint32_t> m_Wide;
    // The last cell asked for, reused while consecutive points stay in it.
    mutable std::int64_t m_LastCell = 0;
    mutable const std::vector<std::uint32_t>* m_LastList = nullptr;
    mutable bool m_HasLast = false;
};

}  // namespace Alg
