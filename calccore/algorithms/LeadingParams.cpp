/*
 * Sets the defaults for the fill-up and drain settings and converts the settings to and from a map
 * of numbered text values. Params writes keys 1 to 10 and RestoreState reads the same keys back,
 * so a key number or text form changed in one must change in the other. The fill-up defaults live
 * in one helper, which the base constructor applies and RestoreState falls back on.
 */
#include "calccore/algorithms/LeadingParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/Numeric.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Alg {

namespace {

// Keys 6 to 9 are flags, key 10 an integer: "2" and "-1" are true, a non-number is 0.
bool FlagOf(const std::string& text) {
    return Config::ParamToInt(text) != 0;
}

void SetLeadingDefaults(CLeadingParams& p) {
    p.m_MinInterval = 0;
    p.m_Threshold = 10.0;
    p.m_RoundStep = 0.01;
    p.m_EngineHourCost = 0.0;
    p.m_UseFiltered = true;
    p.m_MaxSpeed = -180.0;
    p.m_CheckFiltered = false;
    p.m_CheckSource = false;
    p.m_RecalcBySource = false;
    p.m_MaxTempError = 50;
}

}  // namespace

// Whole days and the sign are dropped: 1.25 gives 06:00:00, and so does 0.25.
std::string TimeOfDayText(const System::TDateTime& value) {
    double frac = std::fabs(value.Val - std::trunc(value.Val));
    // Rounding to milliseconds before the cut to seconds keeps a binary fraction just under a
    // whole second from losing it: 299999.9999 ms becomes 300000 and prints 00:05:00, not
    // 00:04:59.
    long long ms = std::llround(frac * 86400000.0);
    // A fraction that rounds up to a full day wraps to 00:00:00 instead of printing 24:00:00.
    if (ms >= 86400000LL) ms -= 86400000LL;
    const long long secs = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    return buf;
}

CLeadingParams::CLeadingParams() {
    SetLeadingDefaults(*this);
}

Config::CStoredParams CLeadingParams::Params() const {
    Config::CStoredParams p;
    p[1] = TimeOfDayText(m_MinInterval);
    p[2] = Config::FloatToStr(m_Threshold);
    p[3] = Config::FloatToStr(m_RoundStep);
    p[4] = Config::FloatToStr(m_EngineHourCost);
    p[5] = Config::FloatToStr(m_MaxSpeed);
    p[6] = Config::IntToStr(m_CheckFiltered ? 1 : 0);
    p[7] = Config::IntToStr(m_UseFiltered ? 1 : 0);
    p[8] = Config::IntToStr(m_CheckSource ? 1 : 0);
    p[9] = Config::IntToStr(m_RecalcBySource ? 1 : 0);
    p[10] = Config::IntToStr(m_MaxTempError);
    return p;
}

void CLeadingParams::RestoreState(const Config::CStoredParams& params) {
    // A missing key takes the fill-up default, for a drain record too.
    CLeadingParams d;
    SetLeadingDefaults(d);
    auto text = [&](int key) -> const std::string* {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };
    auto real = [&](int key, double def) {
        const std::string* t = text(key);
        return t ? static_cast<double>(Helper::StrToDouble(t->c_str())) : def;
    };
    // A key that is present wins even when its text is no number: key 7 then turns false, although
    // its default is true.
    auto flag = [&](int key, bool def) {
        const std::string* t = text(key);
        return t ? FlagOf(*t) : def;
    };
    m_MinInterval = Config::ParamAsDateTime(params, 1, d.m_MinInterval);
    m_Threshold = real(2, d.m_Threshold);
    m_RoundStep = real(3, d.m_RoundStep);
    m_EngineHourCost = real(4, d.m_EngineHourCost);
    m_MaxSpeed = real(5, d.m_MaxSpeed);
    m_CheckFiltered = flag(6, d.m_CheckFiltered);
    m_UseFiltered = flag(7, d.m_UseFiltered);
    m_CheckSource = flag(8, d.m_CheckSource);
    m_RecalcBySource = flag(9, d.m_RecalcBySource);
    const std::string* t10 = text(10);
    m_MaxTempError = t10 ? Config::ParamToInt(*t10) : d.m_MaxTempError;
}

// The base constructor has already run, so the settings not named here keep their fill-up values,
// such as -180 for the speed. RestoreState does not return to the values below: without key 4 the
// cost becomes 0, not 50.
CDischargeParams::CDischargeParams() {
    m_MinInterval = 0;
    m_Threshold = 10.0;
    m_RoundStep = 1.0;
    m_EngineHourCost = 50.0;
    m_CheckFiltered = false;
    m_CheckSource = true;
    m_MaxTempError = 50;
}

// Every setting comes from the given record; the drain defaults above are not applied.
CDischargeParams::CDischargeParams(const CLeadingParams& other) : CLeadingParams(other) {}

}  // namespace Alg
