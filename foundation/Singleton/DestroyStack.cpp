#include "foundation/Singleton/DestroyStack.h"

#include <cstdlib>

namespace zrx {

namespace {

// Plain zero-initialised storage: no constructor or destructor of its own, so it is usable at
// any point of start-up and shutdown.
DestroyStack g_Stack;
bool g_Initialised = false;
bool g_ExitHookInstalled = false;

void RunAtModuleExit() { RunDestroyCallbacks(); }

}  // namespace

DestroyStack& GetDestroyStack() {
    if (!g_Initialised) {
        g_Initialised = true;
        g_Stack.count = 0;
    }
    return g_Stack;
}

int RegisterDestroyCallback(DestroyCallback callback) {
    DestroyStack& stack = GetDestroyStack();
    if (stack.count >= kDestroyStackSize) return 1;
    // atexit inside a shared object is bound to that object (glibc passes its __dso_handle), so
    // the stack is emptied when this module is unloaded as well as at process exit. Installing
    // it on first use makes it run before the module's statics that already existed then.
    if (!g_ExitHookInstalled) {
        g_ExitHookInstalled = true;
        if (std::atexit(&RunAtModuleExit) != 0) g_ExitHookInstalled = false;
    }
    stack.callbacks[stack.count++] = callback;
    return 0;
}

void RunDestroyCallbacks() {
    DestroyStack& stack = GetDestroyStack();
    while (stack.count > 0) {
        --stack.count;
        stack.callbacks[stack.count]();
    }
}

}  // namespace zrx
