#pragma once
// Filter::CLinearFilter: smooths values taken at ascending times. Each result is the mean of two
// means: the values of a window ending at the point and of a window starting at it. A window is
// at most half the maximum interval wide, never crosses a break time, and takes no more points
// than the point has on its shorter side, so the first and last values pass unchanged.
//
// Results are computed once, lazily, when the first is asked for. Copyable value; one thread.
#include "platform/system/DateTime.h"

#include <cstddef>
#include <set>
#include <vector>

namespace Filter {

class CLinearFilter {
public:
    // length: kept (0 becomes 1) but not used by the smoothing. maxTimeInterval: only its time
    // of day counts (whole days dropped), so the widest window is just under one day.
    CLinearFilter(unsigned length, System::TDateTime maxTimeInterval);

    void Add(const double& value, const System::TDateTime& time);
    // Room for `count` values, so that filling a long series does not reallocate.
    void Reserve(std::size_t count);
    std::size_t Size() const { return m_Data.size(); }

    // index must be below Size(); computes every result first when none is computed.
    double FilteredValue(unsigned index);
    void Calc();
    void CalcPoint(unsigned index);
    int RecursionDepth() const { return m_RecursionDepth; }
    unsigned Length() const { return m_Length; }
    System::TDateTime MaxTimeInterval() const { return m_MaxTimeInterval; }
    void SetBreaks(const std::set<System::TDateTime>& breaks);

    // The smoothing point by point exactly as defined, visiting every point of each window:
    // O(n * window). Kept as the reference the fast computation is checked against.
    std::vector<double> CalcLiteral() const;

private:
    struct SWidths {
        double Left, Right;
    };
    SWidths Widths(std::size_t i) const;
    double LiteralPoint(std::size_t i) const;
    bool TimesAscending() const;

    std::vector<double> m_Data;
    std::vector<System::TDateTime> m_Time;
    std::vector<double> m_Filtered;
    unsigned m_Length;
    System::TDateTime m_MaxTimeInterval;
    int m_RecursionDepth = 1;
    std::set<System::TDateTime> m_Leadings;
};

}  // namespace Filter
