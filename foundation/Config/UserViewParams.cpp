/*
 * Converts the view settings to and from text under keys 1 to 4; Reset and RestoreState must agree
 * on the defaults.
 */
#include "foundation/Config/UserViewParams.h"

#include "foundation/Config/ParamText.h"

namespace Config {

namespace {

// TDateTime counts days, so one hour is 1/24, stored as "30.12.1899 01:00:00"; switched off it
// becomes -1/24 - 1, stored as "29.12.1899 01:00:00".
constexpr double kOneHour = 1.0 / 24.0;

}  // namespace

void CUserViewParams::Reset() {
    ShowReplServer = false;
    ReplDisconnectTime = kOneHour;
    SelectCompleteTasks = false;
    OnceShowCompleteTasks = false;
}

CStoredParams CUserViewParams::Params() const {
    return {{1, BoolToStr(ShowReplServer)},
            {2, DateTimeToParam(ReplDisconnectTime)},
            {3, BoolToStr(SelectCompleteTasks)},
            {4, BoolToStr(OnceShowCompleteTasks)}};
}

void CUserViewParams::RestoreState(const CStoredParams& params) {
    ShowReplServer = ParamAsBool(params, 1, false);
    ReplDisconnectTime = ParamAsDateTime(params, 2, kOneHour);
    SelectCompleteTasks = ParamAsBool(params, 3, false);
    OnceShowCompleteTasks = ParamAsBool(params, 4, false);
}

}  // namespace Config
