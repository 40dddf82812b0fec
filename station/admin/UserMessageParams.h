#pragma once
// Secure::CUserMessageParams: a message an administrator leaves for a user, stored in the user
// parameters (base 2300 the user message, 2400 the replication message), keys 1 text, 2 id of
// the text, 3 period in minutes whose sign switches the message on (> 0) or off.
#include "foundation/Config/StorableParams.h"

#include <cstdint>
#include <string>

namespace Secure {

class CUserMessageParams : public Config::CStorableParams {
public:
    static constexpr int UserMessageBase = 2300;
    static constexpr int ReplMessageBase = 2400;

    CUserMessageParams() { Reset(); }
    CUserMessageParams(const CUserMessageParams&) = default;
    CUserMessageParams& operator=(const CUserMessageParams&) = default;
    ~CUserMessageParams() override = default;

    void Reset();
    Config::CStoredParams Params() const override;
    // Missing keys take their defaults; keys 2 and 3 read their leading digits (else 0).
    void RestoreState(const Config::CStoredParams& params) override;

    // A text that differs from the current one gets a new id (the millisecond tick count);
    // a change of the period alone keeps it.
    void SetMessage(const std::string& text, int period);

    const std::string& Message() const { return m_Message; }
    int32_t Id() const { return m_Id; }
    int32_t Period() const { return m_Period; }

    bool operator==(const CUserMessageParams& other) const {
        return m_Id == other.m_Id && m_Period == other.m_Period && m_Message == other.m_Message;
    }
    bool operator!=(const CUserMessageParams& other) const { return !(*this == other); }

private:
    std::string m_Message;
    int32_t m_Id = 0;
    int32_t m_Period = -1;
};

}  // namespace Secure
