#pragma once
// Torvel::CDocObserverAdapter<T>: embedded in a form (T) that observes the document, it
// implements Torvel::IDocObserver by forwarding to the owner's hooks:
//   document change: T::OnDocChanged(bits), else T::DocChanged(bits);
//   current point:   T::OnCurrentPointChanged(pointId, sender), else
//                    T::CurrentPointChanged(pointId, sender), else nothing.
// The owner constructs it with `this`, attaches the adapter (not itself) to the document and
// detaches it before it is destroyed. The adapter owns nothing and adds no locking; whatever
// a hook throws passes on to the document.
#include "foundation/Torvel/DocObserver.h"

namespace Torvel {

template <class T>
class CDocObserverAdapter final : public IDocObserver {
public:
    explicit CDocObserverAdapter(T* owner) : m_Owner(owner) {}
    CDocObserverAdapter(const CDocObserverAdapter&) = delete;
    CDocObserverAdapter& operator=(const CDocObserverAdapter&) = delete;

    void DocChanged(unsigned char bits) override {
        if constexpr (requires(T& t) { t.OnDocChanged(bits); })
            m_Owner->OnDocChanged(bits);
        else
            m_Owner->DocChanged(bits);
    }

    void CurrentPointChanged(int pointId, void* sender) override {
        if constexpr (requires(T& t) { t.OnCurrentPointChanged(pointId, sender); })
            m_Owner->OnCurrentPointChanged(pointId, sender);
        else if constexpr (requires(T& t) { t.CurrentPointChanged(pointId, sender); })
            m_Owner->CurrentPointChanged(pointId, sender);
    }

    T* Owner() const { return m_Owner; }

private:
    T* const m_Owner;
};

}  // namespace Torvel
