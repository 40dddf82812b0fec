#pragma once
// Replication::IReplClientObserver: the replication client's progress on the calling thread.
// kind 0 a step, 1 a file received and queued, 2 an error; setting *cancel asks the client to
// stop (read after the call). CReplClientObserverAdapter<T> hands each call to T::OnReplNotify.
#include <string>

namespace Replication {

class IReplClientObserver {
public:
    virtual ~IReplClientObserver() = default;
    virtual void Notify(int kind, const std::string& text, bool* cancel) = 0;
};

template <class T>
class CReplClientObserverAdapter : public IReplClientObserver {
public:
    explicit CReplClientObserverAdapter(T* owner) : m_Owner(owner) {}
    void Notify(int kind, const std::string& text, bool* cancel) override { m_Owner->OnReplNotify(kind, text, cancel); }

private:
    T* m_Owner;
};

}  // namespace Replication
