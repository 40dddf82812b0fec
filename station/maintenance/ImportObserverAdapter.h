#pragma once
// Alg::CImportObserverAdapter<T>: hands the import's (and the flash loader's) progress calls to
// a form's OnImportNotify unchanged. The form embeds one, constructed with itself, and lends its
// address to CalcCore for one call; the adapter owns nothing.
#include "calccore/import/ImportObserver.h"

#include <string>

namespace Alg {

template <class T>
class CImportObserverAdapter : public IImportObserver {
public:
    explicit CImportObserverAdapter(T* owner) : m_Owner(owner) {}
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        m_Owner->OnImportNotify(position, step, total, abort);
    }

private:
    T* m_Owner;
};

}  // namespace Alg
