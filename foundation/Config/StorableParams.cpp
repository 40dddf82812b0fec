/*
 * Merges partial settings by overlaying them on a full snapshot, since RestoreState defaults
 * absent keys.
 */
#include "foundation/Config/StorableParams.h"

namespace Config {

void CStorableParams::MergeParams(const CStoredParams& values) {
    CStoredParams merged = Params();
    for (const auto& [key, text] : values) merged[key] = text;
    RestoreState(merged);
}

}  // namespace Config
