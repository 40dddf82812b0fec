#pragma once
// Device::CFuelRatio: one point of a tank calibration table, a sensor reading (Ratio) and the
// litres in the tank at that reading (GasLevel); and the conversion of a reading to litres over
// a table's points.
#include "foundation/Helper/Numeric.h"

#include <iterator>

namespace Device {

// Tolerance of calibration comparisons: the single-precision 1e-12 widened to double.
inline constexpr double kFuelRatioEps = static_cast<double>(1e-12f);

class CFuelRatio {
public:
    CFuelRatio() = default;
    CFuelRatio(int id, double gasLevel, double ratio) : Id_(id), GasLevel(gasLevel), Ratio(ratio) {}

    int Id() const { return Id_; }
    void SetId(int id) { Id_ = id; }

    // GasLevel and Ratio equal within the tolerance; the id is ignored.
    bool IsEqualValues(const CFuelRatio& other) const;
    bool operator==(const CFuelRatio& other) const { return Id_ == other.Id_ && IsEqualValues(other); }
    bool operator!=(const CFuelRatio& other) const { return !(*this == other); }
    // By GasLevel; equal GasLevels by Ratio.
    bool operator<(const CFuelRatio& other) const;

    int Id_ = 0;
    double GasLevel = 0.0;
    double Ratio = 0.0;
};

// Litres for a reading r over the points [first, last) in their order: flat below the first
// point, linear between neighbours, extrapolated past the last point on the last segment; one
// point gives the line through the origin (or a constant for a point at reading 0); no points
// give 0. Allocates nothing.
template <class It>
double GasLevelOf(It first, It last, double r)
{
    double result = 0.0;
    double xp = 0.0;
    double yp = 0.0;
    if (first != last && std::next(first) != last) {
        xp = first->Ratio;
        yp = first->GasLevel;
    }
    for (It it = first; it != last; ++it) {
        const double x = it->Ratio;
        const double y = it->GasLevel;
        const double k = Helper::IsEqual(x, xp, kFuelRatioEps) ? 0.0 : (y - yp) / (x - xp);
        result = k * r + (y - k * x);
        xp = x;
        yp = y;
        if (r <= x)
            break;
    }
    return result;
}

}  // namespace Device
