#include "portwarden/updater/ServerUpdaterParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "portwarden/settings/FileServerParams.h"

namespace Alg {

System::TDateTime CServerUpdaterParams::DefaultUpdateTime() {
    return Helper::EncodeTime(23, 0, 0, 0);
}

CServerUpdaterParams::CServerUpdaterParams(const Config::CStoredParams& params) {
    InitDefaults();
    RestoreState(params);
}

void CServerUpdaterParams::InitDefaults() {
    AutoUpdateServer = false;
    UpdateTime = DefaultUpdateTime();
    UpdateServer = TORVEL_UPDATE_SERVER;
    UseProxy = false;
    HTTPProxy.clear();
    HTTPPort = -1;
}

Config::CStoredParams CServerUpdaterParams::Params() const {
    return {{1, Config::BoolToStr(AutoUpdateServer)}, {2, Config::DateTimeToParam(UpdateTime)},
            {3, UpdateServer},                        {4, Config::BoolToStr(UseProxy)},
            {5, HTTPProxy},                           {6, Config::IntToStr(HTTPPort)}};
}

void CServerUpdaterParams::RestoreState(const Config::CStoredParams& params) {
    const CServerUpdaterParams d;
    auto text = [&](int key, const std::string& def) {
        auto it = params.find(key);
        return it == params.end() ? def : it->second;
    };
    auto integer = [&](int key, int def) {
        auto it = params.find(key);
        return it == params.end() ? def : Config::ParamToInt(it->second);
    };
    AutoUpdateServer = integer(1, d.AutoUpdateServer) != 0;
    UpdateTime = Config::ParamAsDateTimeOrNumber(params, 2, d.UpdateTime);
    UpdateServer = text(3, d.UpdateServer);
    UseProxy = integer(4, d.UseProxy) != 0;
    HTTPProxy = text(5, d.HTTPProxy);
    HTTPPort = integer(6, d.HTTPPort);
}

bool CServerUpdaterParams::operator==(const CServerUpdaterParams& other) const {
    return AutoUpdateServer == other.AutoUpdateServer && UpdateServer == other.UpdateServer &&
           HTTPProxy == other.HTTPProxy && HTTPPort == other.HTTPPort && UseProxy == other.UseProxy &&
           Helper::IsSameTimeOfDay(UpdateTime, other.UpdateTime);
}

}  // namespace Alg
