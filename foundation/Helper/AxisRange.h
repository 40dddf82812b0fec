#pragma once
// Setting a chart axis's range without ever passing through a minimum above the maximum
// (an axis refuses or clamps such a state). Header-only, so the logic library needs no chart
// module: Axis is anything with min(), setMin(double) and setMax(double), as QValueAxis; an
// axis that also has setAutoScale(bool) gets its automatic scaling switched off first.

namespace Helper {

template <class Axis>
void SetAxisRange(Axis& axis, const double& min, const double& max) {
    if constexpr (requires { axis.setAutoScale(false); }) axis.setAutoScale(false);
    if (axis.min() > max) {
        axis.setMin(min);
        axis.setMax(max);
    } else {
        axis.setMax(max);
        axis.setMin(min);
    }
}

}  // namespace Helper
