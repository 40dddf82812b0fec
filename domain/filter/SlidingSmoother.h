#pragma once
// The linear filter's smoothing without breaks, run in place over a sequence in one pass, for
// several values of each element side by side (the two fuel levels of a point). Gives the
// results of Filter::CLinearFilter (to rounding) while holding only the original values of the
// elements the current left window still covers, instead of copies of the whole series.
//
// With ascending times both ends of both windows only move forwards, so each window sum is kept
// by adding the values that enter and taking off those that leave: O(n). The sums are
// recomputed from their values whenever they have seen more changes than they hold values, so
// rounding cannot pile up along a long series.
//
// Requires times in ascending order (ties allowed); the caller checks that.
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/DateTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <iterator>

namespace Filter {

// time(it) -> double days; get(it) -> std::array<double, L> of the originals;
// set(it, std::array<double, L>) stores the smoothed values.
template <std::size_t L, class It, class Time, class Get, class Set>
void SmoothInPlace(It first, It last, System::TDateTime maxTimeInterval, Time time, Get get, Set set) {
    using Values = std::array<double, L>;
    using Sums = std::array<long double, L>;
    const std::size_t n = static_cast<std::size_t>(std::distance(first, last));
    if (n == 0) return;
    // The same window widths the filter takes without breaks: the half interval, bounded by the
    // distances to its "no break" limits, 30.12.1899 and 01.01.3000.
    const double half = Helper::TimePart(maxTimeInterval).Val * 0.5;
    constexpr double kNoNextBreak = 401769.0;

    std::deque<Values> held;  // originals of the elements lo..i
    Sums left{}, right{};     // sums over lo..i and i..hi
    std::size_t lo = 0, hi = 0, leftChanges = 0, rightChanges = 0;
    It itLo = first, itHi = first, itI = first;
    const auto add = [](Sums& s, const Values& v, long double sign) {
        for (std::size_t l = 0; l < L; ++l) s[l] += sign * v[l];
    };
    for (std::size_t i = 0; i < n; ++i, ++itI) {
        const double t = time(itI);
        const std::size_t count = std::min(i, n - 1 - i);
        const double wL = std::min(half, std::fabs(t - 0.0));
        const double wR = std::min(half, std::fabs(t - kNoNextBreak));
        const Values xi = get(itI);
        held.push_back(xi);
        if (i == 0) {
            add(left, xi, 1);
            add(right, xi, 1);
        } else {
            add(left, xi, 1);
            add(right, held[i - 1 - lo], -1);  // the previous element leaves the right window
            leftChanges += 1;
            rightChanges += 1;
        }
        // The left window starts at the first of its last `count` elements that is not
        // earlier than t - wL.
        while (lo < i && (lo + count < i || time(itLo) < t - wL)) {
            add(left, held.front(), -1);
            held.pop_front();
            ++lo;
            ++itLo;
            ++leftChanges;
        }
        // The right window ends at the last of its next `count` elements not later than t + wR.
        if (hi < i) {  // only the element itself is left of the previous window
            hi = i;
            itHi = itI;
            add(right, xi, 1);
            ++rightChanges;
        }
        while (hi < i + count && hi + 1 < n) {
            const It next = std::next(itHi);
            if (time(next) > t + wR) break;
            itHi = next;
            ++hi;
            add(right, get(itHi), 1);
            ++rightChanges;
        }
        if (leftChanges > held.size() + 64) {
            left = Sums{};
            for (const Values& v : held) add(left, v, 1);
            leftChanges = 0;
        }
        if (rightChanges > hi - i + 65) {
            right = Sums{};
            It it = itI;
            add(right, xi, 1);
            for (std::size_t k = i; k < hi; ++k) add(right, get(++it), 1);
            rightChanges = 0;
        }
        Values out;
        const auto nL = static_cast<long double>(i + 1 - lo), nR = static_cast<long double>(hi - i + 1);
        for (std::size_t l = 0; l < L; ++l) {
            const double meanL = static_cast<double>(left[l] / nL);
            const double meanR = static_cast<double>(right[l] / nR);
            out[l] = (meanL + meanR) * 0.5;
        }
        set(itI, out);
    }
}

}  // namespace Filter
