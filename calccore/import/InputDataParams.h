#pragma once
// Alg::CInputDataParams: the import's car parameters (base 1200): how many hours ahead of the
// computer's clock a point may lie and still be loaded.
#include "foundation/Config/StorableParams.h"

namespace Alg {

class CInputDataParams : public Config::CStorableParams {
public:
    static constexpr int kBase = 1200;
    CInputDataParams() = default;
    Config::CStoredParams Params() const override;
    // Key 3 read as atol does (a text that is no number gives 0); 3 when the key is absent.
    void RestoreState(const Config::CStoredParams& params) override;

    int m_Hours = 3;
};

}  // namespace Alg
