#pragma once
// Config::CStoredParams / CStorableParams: the form in which every parameter class travels to
// and from the tables CarParams and UserParams. A class owns the 100 indices from its base on;
// the keys of its map are relative to that base (0..99).
#include <map>
#include <string>

namespace Config {

// Parameter index (relative to the range's base) -> text, ordered by index.
using CStoredParams = std::map<int, std::string>;

class CStorableParams {
public:
    virtual ~CStorableParams() = default;

    // The object's settings, keys relative to the class's base.
    virtual CStoredParams Params() const = 0;
    // Sets the settings from such a map; a missing key leaves the class's default.
    virtual void RestoreState(const CStoredParams& params) = 0;

    // Overlays the given entries on the current state and restores from the result, so keys
    // missing from `values` keep their current value rather than the default.
    void MergeParams(const CStoredParams& values);

protected:
    CStorableParams() = default;
    CStorableParams(const CStorableParams&) = default;
    CStorableParams& operator=(const CStorableParams&) = default;
};

}  // namespace Config
