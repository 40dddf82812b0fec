/*
 * Converts the hour limit to and from text stored under key 3, which both directions must share.
 */
#include "calccore/import/InputDataParams.h"

#include <cstdlib>
#include <string>

namespace Alg {

Config::CStoredParams CInputDataParams::Params() const {
    Config::CStoredParams params;
    params[3] = std::to_string(m_Hours);
    return params;
}

void CInputDataParams::RestoreState(const Config::CStoredParams& params) {
    const auto found = params.find(3);
    // This 3 is the default hours, matching m_Hours, not the key; stored "5" gives 5.
    m_Hours = found == params.end() ? 3 : static_cast<int>(std::atol(found->second.c_str()));
}

}  // namespace Alg
