/*
 * Carries the auto-updater's settings to and from numbered text parameters, with defaults for a
 * fresh object. Params writes keys 1 to 6 and RestoreState reads them back by the same numbers, so
 * a changed key has to change in both. The settings window decides by operator== whether there is
 * anything to save.
 */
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
    // A fresh object, not this one, supplies the fallback values, so a restore does not depend on
    // what the fields held before.
    const CServerUpdaterParams d;
    using Config::ParamAsBool, Config::ParamAsInt, Config::ParamAsText;
    AutoUpdateServer = ParamAsBool(params, 1, d.AutoUpdateServer);
    UpdateTime = Config::ParamAsDateTimeOrNumber(params, 2, d.UpdateTime);
    UpdateServer = ParamAsText(params, 3, d.UpdateServer);
    UseProxy = ParamAsBool(params, 4, d.UseProxy);
    HTTPProxy = ParamAsText(params, 5, d.HTTPProxy);
    HTTPPort = ParamAsInt(params, 6, d.HTTPPort);
}

bool CServerUpdaterParams::operator==(const CServerUpdaterParams& other) const {
    // A field left out here would make an edit of it alone look unchanged, and
    // TfrmMain::SaveUpdateParams would not store it.
    return AutoUpdateServer == other.AutoUpdateServer && UpdateServer == other.UpdateServer &&
           HTTPProxy == other.HTTPProxy && HTTPPort == other.HTTPPort && UseProxy == other.UseProxy &&
           Helper::IsSameTimeOfDay(UpdateTime, other.UpdateTime);
}

}  // namespace Alg
