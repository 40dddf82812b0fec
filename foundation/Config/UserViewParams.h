#pragma once
// Config::CUserViewParams: a user's main-window view settings, UserParams base 2200.
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

namespace Config {

class CUserViewParams : public CStorableParams {
public:
    static constexpr int BaseConfig = 2200;

    CUserViewParams() { Reset(); }
    void Reset();

    CStoredParams Params() const override;
    void RestoreState(const CStoredParams& params) override;

    // Key 1: show the replication server before the car name.
    bool ShowReplServer;
    // Key 2: highlight cars without replication contact for longer than this span. On/off in
    // the sign: >= 0 is on with this threshold; off is stored as -threshold - 1.
    System::TDateTime ReplDisconnectTime;
    // Key 3: highlight cars all of whose tasks are done.
    bool SelectCompleteTasks;
    // Key 4: highlight them once only.
    bool OnceShowCompleteTasks;
};

}  // namespace Config
