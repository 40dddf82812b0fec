/*
 * Corrects a run of measurement points in place: fuel levels, engine and moto-hour flags,
 * positions, distances and speeds. The steps share no state but the points and the parameters, so
 * their order matters only through the fields they write. CalcEngineState must come before
 * CalcMotoHours, which reads its flag, and the distances it sets to zero make FilterCoordChanges
 * treat those points as standing. AccumulateFuelRate adds to Level2, so a second run over the same
 * points would add the sums again.
 */
#include "domain/filter/CleaningSteps.h"

#include "domain/filter/FilterParams.h"
#include "domain/filter/LinearFilter.h"
#include "domain/filter/SlidingSmoother.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace Filter {

namespace {

// Levels this close count as equal, so rounding noise is neither a change nor a return to the old
// level.
constexpr double kLevelEpsilon = 1e-12;

double LevelOf(const Device::CDeviceData& p, int level) {
    return level == 0 ? p.Level1() : p.Level2();
}

void SetLevelOf(Device::CDeviceData& p, int level, const double& value) {
    if (level == 0)
        p.SetLevel1(value);
    else
        p.SetLevel2(value);
}

bool IsThresholdMode(int engineMode) {
    return engineMode == 2 || engineMode == 5;
}

// The engine flag a point comes out with, from its values as loaded.
bool EngineOn(const Device::CDeviceData& p, const Device::CFilterParams& params) {
    // Modes without a case below, 0 and 3 among them, keep the flag the point was loaded with.
    bool on = p.Engine();
    switch (params.m_EngineMode) {
        case 1:
            on = true;
            break;
        case 2:
            on = p.RawValue(1) >= params.m_EngineThreshold;
            break;
        case 4:
            on = p.Path() > 0;
            break;
        case 5:
            on = p.RawValue(8) >= params.m_EngineThreshold;
            break;
        default:
            break;
    }
    // In the threshold modes a point loaded as engine-off with a period of 1 stays off whatever
    // its raw value. With threshold 20 and raw value 25, such a point is off at period 1 but on at
    // period 30.
    if (IsThresholdMode(params.m_EngineMode) && !p.Engine() && p.TimePeriod() == 1) on = false;
    return on;
}

// Position handed from a reference point to the points pinned to it.
struct SPosition {
    double Latitude = 0, Longitude = 0, Height = 0;
    static SPosition Of(const Device::CDeviceData& p) { return {p.Latitude(), p.Longitude(), p.Height()}; }
    void ApplyTo(Device::CDeviceData& p) const {
        p.SetLatitude(Latitude);
        p.SetLongitude(Longitude);
        p.SetHeight(Height);
    }
};

// A window length in days; a negative count of seconds is taken as 0 (only points at the same
// time lie inside). Half a millisecond more, so that a point exactly at the edge is inside
// whatever the rounding of the two time stamps' difference.
double WindowDays(int seconds) {
    return Helper::SecondsToDateTime(seconds < 0 ? 0 : seconds).Val + 0.5 / 86400000.0;
}

}  // namespace

void RemoveLevelSpikes(TPointIt first, TPointIt last, int window) {
    if (first == last || std::next(first) == last) return;
    // The reference is the previous point's level after its own correction, so a flattened spike
    // never becomes the base for the next point. With window 1, levels 50, 80, 50 become 50, 50,
    // 50 because the next point returns to 50; in 50, 80, 82 the 80 stands, as 82 is closer to 80
    // than to 50.
    double ref[2] = {first->Level1(), first->Level2()};
    for (TPointIt p = std::next(first); p != last; ++p) {
        bool open[2] = {true, true};
        bool fell[2], same[2];
        for (int l = 0; l < 2; ++l) {
            const double v = LevelOf(*p, l);
            fell[l] = ref[l] - v > 0;
            same[l] = Helper::IsEqual(ref[l], v, kLevelEpsilon);
        }
        TPointIt q = std::next(p);
        // Near the end fewer than `window` points follow, and only those are asked; the last point
        // has none and keeps its level. A window of 0 or less changes nothing.
        for (int k = 0; k < window && q != last && (open[0] || open[1]); ++k, ++q) {
            for (int l = 0; l < 2; ++l) {
                if (!open[l]) continue;
                const double v = LevelOf(*p, l), vq = LevelOf(*q, l);
                const bool fellQ = ref[l] - vq > 0;
                const bool sameQ = Helper::IsEqual(ref[l], vq, kLevelEpsilon);
                // The first two tests catch a later point on another side of the reference or back
                // on it. The third catches a partial return: with reference 50, level 80 and a
                // later 60, the distances are 10 and 20, so the 80 becomes 50.
                if (fellQ != fell[l] || sameQ != same[l] || std::fabs(ref[l] - vq) < std::fabs(v - vq)) {
                    SetLevelOf(*p, l, ref[l]);
                    open[l] = false;
                }
            }
        }
        ref[0] = p->Level1();
        ref[1] = p->Level2();
    }
}

void SmoothLevels(TPointIt first, TPointIt last, System::TDateTime maxTimeInterval) {
    bool ascending = true;
    // Equal times count as in order. The test for the end comes first, so `last` is never
    // dereferenced; an empty run also counts as ascending.
    for (TPointIt p = first; p != last && ascending; ++p)
        ascending = std::next(p) == last || p->Time().Val <= std::next(p)->Time().Val;
    if (ascending) {
        SmoothInPlace<2>(
            first, last, maxTimeInterval, [](TPointIt p) { return p->Time().Val; },
            [](TPointIt p) {
                return std::array<double, 2>{p->Level1(), p->Level2()};
            },
            [](TPointIt p, const std::array<double, 2>& v) {
                p->SetLevel1(v[0]);
                p->SetLevel2(v[1]);
            });
        return;
    }
    for (int level = 0; level < 2; ++level) {
        CLinearFilter filter(0, maxTimeInterval);
        filter.Reserve(static_cast<std::size_t>(std::distance(first, last)));
        // The filter gets every sample before the first result is written back, so no smoothed
        // level is fed in as input. Results are read by index in the order of adding, which keeps
        // them matched to their points even when times are out of order.
        for (TPointIt p = first; p != last; ++p) filter.Add(LevelOf(*p, level), p->Time());
        unsigned i = 0;
        for (TPointIt p = first; p != last; ++p) SetLevelOf(*p, level, filter.FilteredValue(i++));
    }
}

void CalcEngineState(TPointIt first, TPointIt last, const Device::CFilterParams& params) {
    if (IsThresholdMode(params.m_EngineMode)) {
        int on = 0;
        for (TPointIt p = first; p != last; ++p) on += EngineOn(*p, params) ? 1 : 0;
        // This return comes before any write, so flags, distances and positions all stay as
        // loaded. The default of 0 points never stops the step here.
        if (on < params.m_IgnitionPoints) return;
    }
    // "No reference yet" is a flag of its own: a point not stored yet (id 0) is a reference too.
    bool haveRef = false, refHasFix = false;
    SPosition ref;
    for (TPointIt p = first; p != last; ++p) {
        // The decision must precede the writes below: it reads this point's loaded flag, and in
        // mode 4 its distance, which an engine-off point is about to lose.
        if (EngineOn(*p, params)) {
            p->SetEngine(true);
            haveRef = true;
            refHasFix = p->IsValidGPS();
            ref = SPosition::Of(*p);
            continue;
        }
        p->SetEngine(false);
        p->SetPath(0);
        // A reference without a fix is not copied. The engine-off point then keeps its own
        // position and becomes the reference, until one with a fix is found or the engine comes on
        // again.
        if (haveRef && refHasFix) {
            ref.ApplyTo(*p);
        } else {
            haveRef = true;
            refHasFix = p->IsValidGPS();
            ref = SPosition::Of(*p);
        }
    }
}

void CalcMotoHours(TPointIt first, TPointIt last, const Device::CFilterParams& params) {
    const int mode = params.m_MotoHoursMode;
    const double t = params.m_MotoHoursThreshold;
    for (TPointIt p = first; p != last; ++p) {
        // Modes without a case below, such as 0, leave the loaded flag unchanged.
        bool run = p->MotoHours();
        switch (mode) {
            case 1:
                run = p->RawValue(0) >= t;
                break;
            case 2:
                run = p->RawValue(1) >= t;
                break;
            case 3:
                run = p->RawValue(8) >= t;
                break;
            case 10:
                run = p->Engine();
                break;
            default:
                break;
        }
        // Unlike the same rule in EngineOn, this one sees the engine flag as CalcEngineState left
        // it, not as it was loaded.
        if (mode >= 1 && mode <= 3 && !p->Engine() && p->TimePeriod() == 1) run = false;
        p->SetMotoHours(run);
    }
}

bool FilterCoordChanges(TPointIt first, TPointIt last, const Device::CFilterParams& params) {
    TPointIt firstFix = first;
    while (firstFix != last && !firstFix->IsValidGPS()) ++firstFix;
    if (firstFix == last) return false;
    TPointIt stretchEnd = firstFix;  // one past the last point with a fix
    for (TPointIt p = firstFix; p != last; ++p)
        if (p->IsValidGPS()) stretchEnd = std::next(p);
    const int prevCount = params.m_PrevGPSCount, nextCount = params.m_NextGPSCount;
    // With both counts at 0 the drift check is off; the result is still true, since it reports
    // that a fix exists, not that something changed.
    if (prevCount == 0 && nextCount == 0) return true;

    // What the checks read of each point, taken before any point of the stretch changes (one
    // byte a point; times are read from the points, which the step never changes).
    enum : std::uint8_t { kFix = 1, kMovingNeighbour = 2, kStands = 4 };
    // The loop below sets distances to zero as it goes. Without this copy, a point already
    // suppressed would no longer count as a moving neighbour for the points after it.
    std::vector<std::uint8_t> flags;
    for (TPointIt p = firstFix; p != stretchEnd; ++p) {
        const bool fix = p->IsValidGPS();
        flags.push_back(static_cast<std::uint8_t>((fix ? kFix : 0) | (fix && p->Path() > 0 ? kMovingNeighbour : 0) |
                                                  (Helper::IsEqual(p->Path(), 0, 1e-12) ? kStands : 0)));
    }
    const double before = WindowDays(params.m_PrevGPSTime), after = WindowDays(params.m_NextGPSTime);
    const std::size_t n = flags.size();
    SPosition ref = SPosition::Of(*firstFix);
    std::size_t k = 0;
    for (TPointIt p = firstFix; p != stretchEnd; ++p, ++k) {
        if (!(flags[k] & kFix)) continue;
        // A standing point needs no neighbour check and keeps its distance; only its position is
        // pinned.
        if (flags[k] & kStands) {
            ref.ApplyTo(*p);
            continue;
        }
        bool moves = false;
        const double t = p->Time().Val;
        // Either side alone can confirm movement, and a side with count 0 is not asked. With 60
        // seconds and 3 points, neighbours moving 20, 40 and 60 seconds earlier confirm the point;
        // if only two of them move, the window after it decides.
        if (prevCount > 0 && k != 0) {
            int count = 0;
            TPointIt q = p;
            for (std::size_t j = k; j-- > 0;) {
                // The search ends at the first point outside the window, which relies on the
                // points being in time order. The iterator steps back together with j, so both
                // name the same point.
                if (t - (--q)->Time().Val > before) break;
                if (flags[j] & kMovingNeighbour) ++count;
                if (count >= prevCount) {
                    moves = true;
                    break;
                }
            }
        }
        if (!moves && nextCount > 0) {
            int count = 0;
            TPointIt q = p;
            for (std::size_t j = k + 1; j < n; ++j) {
                if ((++q)->Time().Val - t > after) break;
                if (flags[j] & kMovingNeighbour) ++count;
                if (count >= nextCount) {
                    moves = true;
                    break;
                }
            }
        }
        if (moves) {
            // Only a confirmed point moves the reference on; every suppressed or standing point
            // after it gets this position until the next confirmed one.
            ref = SPosition::Of(*p);
        } else {
            p->SetPath(0);
            ref.ApplyTo(*p);
        }
    }
    return true;
}

void LimitAcceleration(TPointIt first, TPointIt last, const Device::CFilterParams& params) {
    if (first == last) return;
    // The limit is in m/s²: 10 seconds to 100 km/h gives 100 / 36, about 2.78. A time of 0 or less
    // gives a limit so high that it hardly ever applies.
    const double limit = params.m_MinAccelTime > 0 ? 100.0 / (params.m_MinAccelTime * 3.6) : 9999999.0;
    System::TDateTime acceptedTime = first->Time();
    double acceptedSpeed = first->Speed();  // km/h; also what a replaced point gets
    // Whether points were replaced since the last accepted one: tracked by position, since
    // points not stored yet all share id 0.
    bool replacedSince = false;
    for (TPointIt v = first; v != last; ++v) {
        double dt = v->TimePeriod();
        // After a replaced point the rise is spread over the time since the last accepted one. At
        // limit 2.78, a jump from 36 to 180 km/h is 40 m/s: over 10 seconds that is 4 and is cut,
        // but if the next point 10 seconds later still shows 180, 40 / 20 = 2 passes. With its own
        // period alone, a lasting higher speed would be cut again and again.
        if (replacedSince) {
            const double span = v->Time().Val - acceptedTime.Val;
            if (span > 0) {
                // Rounding to milliseconds comes before the cut to whole seconds; otherwise 20
                // seconds held as 19.9999999 days' worth of fractions would count as 19.
                const long long wholeSeconds = std::llround(span * 86400000.0) / 1000;
                if (wholeSeconds > dt) dt = static_cast<double>(wholeSeconds);
            }
        }
        const double accel = (v->SpeedMps() - acceptedSpeed / 3.6) / dt;
        if (accel > limit) {
            v->SetSpeed(acceptedSpeed);
            replacedSince = true;
        } else {
            acceptedTime = v->Time();
            acceptedSpeed = v->Speed();
            replacedSince = false;
        }
    }
}

void AccumulateFuelRate(TPointIt first, TPointIt last) {
    double sum = 0.0;
    // Walking backwards gives each point the sum from itself to the end in one pass: rates 1, 2, 3
    // add 6, 5, 3. The iterator steps down before it is read because `last` is not a point.
    for (TPointIt p = last; p != first;) {
        --p;
        sum += p->FuelRate();
        p->SetLevel2(p->Level2() + sum);
    }
}

}  // namespace Filter
