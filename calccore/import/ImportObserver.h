#pragma once
// Alg::IImportObserver: progress of the import, the re-import and the flash loader. Called on
// the importing thread; the observer may set *abort and the import stops at its next step.
#include <string>

namespace Alg {

class IImportObserver {
public:
    virtual void OnStep(const int position, const std::string& step, const int total, bool* abort) = 0;
    virtual ~IImportObserver() = default;
};

}  // namespace Alg
