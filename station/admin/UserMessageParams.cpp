/*
 * Keeps one message with its id and period, and converts them to and from the numbered text
 * parameters. The id follows the text, so a reader can tell a new message from one already seen.
 */
#include "station/admin/UserMessageParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/SystemHelper/Tick.h"

namespace Secure {

void CUserMessageParams::Reset() {
    m_Message.clear();
    m_Id = 0;
    m_Period = -1;
}

Config::CStoredParams CUserMessageParams::Params() const {
    return {{1, m_Message}, {2, Config::IntToStr(m_Id)}, {3, Config::IntToStr(m_Period)}};
}

void CUserMessageParams::RestoreState(const Config::CStoredParams& params) {
    // Defaults first, so a missing key cannot leave a value of the previous state behind.
    Reset();
    if (auto it = params.find(1); it != params.end()) m_Message = it->second;
    if (auto it = params.find(2); it != params.end()) m_Id = Config::ParamToInt(it->second);
    if (auto it = params.find(3); it != params.end()) m_Period = Config::ParamToInt(it->second);
}

void CUserMessageParams::SetMessage(const std::string& text, int period) {
    if (text != m_Message) {
        const int32_t id = static_cast<int32_t>(SystemHelper::GetTickCount());
        // Two changes within one millisecond must still give two ids.
        m_Id = id == m_Id ? id + 1 : id;
    }
    m_Message = text;
    m_Period = period;
}

}  // namespace Secure
