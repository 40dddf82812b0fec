#pragma once
// Alg::CServerUpdaterParams: the server auto-updater's settings (user 0, UserParams base 2100).
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <string>

#ifndef TORVEL_UPDATE_SERVER
#define TORVEL_UPDATE_SERVER "https://update.torvel.net"
#endif

namespace Alg {

class CServerUpdaterParams : public Config::CStorableParams {
public:
    static constexpr int UserParamsBase = 2100;

    CServerUpdaterParams() { InitDefaults(); }
    explicit CServerUpdaterParams(const Config::CStoredParams& params);

    void InitDefaults();
    Config::CStoredParams Params() const override;
    void RestoreState(const Config::CStoredParams& params) override;

    // The check time by its time of day only.
    bool operator==(const CServerUpdaterParams& other) const;
    bool operator!=(const CServerUpdaterParams& other) const { return !(*this == other); }

    // Off unless turned on: an updater runs setups as the service.
    bool AutoUpdateServer = false;      // key 1
    System::TDateTime UpdateTime;       // key 2, 23:00
    std::string UpdateServer;           // key 3
    bool UseProxy = false;              // key 4
    std::string HTTPProxy;              // key 5
    int HTTPPort = -1;                  // key 6, -1 never set

    static System::TDateTime DefaultUpdateTime();
};

}  // namespace Alg
