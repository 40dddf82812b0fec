#pragma once
// zrx::SingletonHolder: the singleton of the system, module-local or process-wide.
//
// Every program and library links its own copy of the shared code, so a plain static would
// give each module its own object. A class whose object must be one per process is declared
// with ZRX_DECLARE_CELL (see Cells.h): the first module that asks creates the object and
// stores its address in the exported cell of the host module (the executable or CalcCore);
// every later module of the process finds it there. Other classes are module-local.
//
//   class CMgr : public zrx::SingletonHolder<CMgr> { ... };   // CMgr::Instance()
//
// Creation is serialised per class and process by the named creation lock
// (ClassLevelLockable.h). The module that created an object owns it: its destroy callback,
// run newest first when the module is unloaded or the process exits (DestroyStack.h), deletes
// it; any later Instance() in that module throws std::logic_error("Dead Reference Detected").
// A class needing constructor arguments specialises zrx::CreateUsingNew for itself.
#include "foundation/Singleton/ClassLevelLockable.h"
#include "foundation/Singleton/DestroyStack.h"
#include "foundation/Singleton/HostModule.h"
#include "foundation/Singleton/SingletonCell.h"

#include <atomic>
#include <stdexcept>

namespace zrx {

template <class T>
struct CreateUsingNew {
    static T* Create() { return new T; }
    static void Destroy(T* p) { delete p; }
};

template <class T>
struct DefaultLifetime {
    static void ScheduleDestruction(DestroyCallback callback) {
        // A full stack leaves the object alive until the process ends; nothing is reported.
        (void)RegisterDestroyCallback(callback);
    }
    [[noreturn]] static void OnDeadReference() { throw std::logic_error("Dead Reference Detected"); }
};

// Hidden: each module keeps its own pointer and destroyed flag, whatever the visibility of T.
template <class T, template <class> class CreationPolicy = CreateUsingNew,
          template <class> class LifetimePolicy = DefaultLifetime,
          template <class> class ThreadingModel = ClassLevelLockable>
class __attribute__((visibility("hidden"))) SingletonHolder {
public:
    using Cell = SingletonCell<T>;
    static constexpr bool IsProcessWide = Cell::Name != nullptr;

    // The module's object, created (or adopted from the host cell) on first use.
    static T& Instance() {
        T* p = pInstance_.load(std::memory_order_acquire);
        if (!p) {
            CreateInstance();
            p = pInstance_.load(std::memory_order_acquire);
        }
        return *p;
    }

    // Makes sure this module's pointer is set. Throws "Dead Reference Detected" once this
    // module destroyed its object; a throwing constructor leaves the pointer null.
    static void CreateInstance() {
        typename ThreadingModel<T>::Initializer init;
        typename ThreadingModel<T>::Lock guard(init);
        if (pInstance_.load(std::memory_order_relaxed)) return;
        if (destroyed_) LifetimePolicy<T>::OnDeadReference();
        if constexpr (IsProcessWide) {
            if (T* existing = LoadFromModule()) {
                pInstance_.store(existing, std::memory_order_release);
                return;
            }
        }
        T* p = CreationPolicy<T>::Create();
        pInstance_.store(p, std::memory_order_release);
        LifetimePolicy<T>::ScheduleDestruction(&DestroyInstance);
        if constexpr (IsProcessWide) StoreToModule(p);
    }

    // The address in the host module's cell (process-wide classes only).
    static T* LoadFromModule() {
        static_assert(IsProcessWide, "var");
        return *static_cast<T**>(detail::FindCell(Cell::Name, Cell::HostLibrary, true));
    }

    static void StoreToModule(T* p) {
        static_assert(IsProcessWide, "var");
        *static_cast<T**>(detail::FindCell(Cell::Name, Cell::HostLibrary, true)) = p;
    }

    // The full path of the process's executable, the host of most cells.
    static const char* HostModulePath() { return zrx::HostModulePath(); }

    // The destroy callback: deletes the module's object; returns 0.
    static int DestroyInstance() {
        ZRX_ASSERT(!destroyed_);
        T* p = pInstance_.load(std::memory_order_acquire);
        if constexpr (IsProcessWide) {
            // Modules that ask later must not be handed the deleted object (the owner may be
            // a library unloaded long before the process ends).
            if (p) {
                if (auto** cell = static_cast<T**>(detail::FindCell(Cell::Name, Cell::HostLibrary, false));
                    cell && *cell == p)
                    *cell = nullptr;
            }
        }
        if (p) CreationPolicy<T>::Destroy(p);
        pInstance_.store(nullptr, std::memory_order_release);
        destroyed_ = true;
        return 0;
    }

protected:
    SingletonHolder() = default;
    ~SingletonHolder() = default;

private:
    static inline std::atomic<T*> pInstance_{nullptr};
    static inline bool destroyed_ = false;
};

}  // namespace zrx
