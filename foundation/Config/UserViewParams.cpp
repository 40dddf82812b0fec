#include "foundation/Config/UserViewParams.h"

#include "foundation/Config/ParamText.h"

namespace Config {

namespace {

constexpr double kOneHour = 1.0 / 24.0;

bool FlagOf(const CStoredParams& params, int key) {
    const auto found = params.find(key);
    return found != params.end() && ParamToInt(found->second) != 0;
}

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
    ShowReplServer = FlagOf(params, 1);
    ReplDisconnectTime = ParamAsDateTime(params, 2, kOneHour);
    SelectCompleteTasks = FlagOf(params, 3);
    OnceShowCompleteTasks = FlagOf(params, 4);
}

}  // namespace Config
