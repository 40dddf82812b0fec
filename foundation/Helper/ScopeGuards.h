#pragma once
// Scope guards usable on any thread and in every module: a variable set back when a block ends
// and a handle released when a block ends, also when an exception leaves the block.
#include <utility>

namespace Helper {

// Remembers a variable and the value to write back; the variable is not changed until the end.
//   Helper::CSaveVarState<bool> busy(m_Busy, false); m_Busy = true;
template <class T>
class CSaveVarState {
public:
    CSaveVarState(T& variable, T value) : m_Variable(variable), m_Value(std::move(value)) {}
    ~CSaveVarState() { m_Variable = m_Value; }
    CSaveVarState(const CSaveVarState&) = delete;
    CSaveVarState& operator=(const CSaveVarState&) = delete;

private:
    T& m_Variable;
    T m_Value;
};

}  // namespace Helper

// Releases a handle with Release unless it equals Invalid:
//   CEnsureCleanup<int, &::close, -1> fd(::open(...));
template <class THandle, auto Release, THandle Invalid>
class CEnsureCleanup {
public:
    explicit CEnsureCleanup(THandle handle = Invalid) : m_Handle(handle) {}
    ~CEnsureCleanup() { Cleanup(); }
    CEnsureCleanup(const CEnsureCleanup&) = delete;
    CEnsureCleanup& operator=(const CEnsureCleanup&) = delete;

    CEnsureCleanup& operator=(THandle handle) {
        Cleanup();
        m_Handle = handle;
        return *this;
    }
    operator THandle() const { return m_Handle; }
    bool IsValid() const { return m_Handle != Invalid; }
    // Gives the handle up without releasing it.
    THandle Release_() {
        THandle h = m_Handle;
        m_Handle = Invalid;
        return h;
    }
    void Cleanup() {
        if (m_Handle != Invalid) {
            Release(m_Handle);
            m_Handle = Invalid;
        }
    }

private:
    THandle m_Handle;
};
