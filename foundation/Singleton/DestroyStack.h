#pragma once
// The module's stack of singleton destroy callbacks. Every module (program, library, plug-in)
// links its own copy of this code with hidden visibility, so each has its own stack; it is
// emptied, newest first, when the module is unloaded or the process exits.

namespace zrx {

using DestroyCallback = int (*)();

constexpr int kDestroyStackSize = 32;

struct DestroyStack {
    int count;
    DestroyCallback callbacks[kDestroyStackSize];
};

// This module's stack; its count is zeroed on the first call. Not locked: registrations
// happen under a class's creation lock, destruction at module shutdown.
DestroyStack& GetDestroyStack();

// Pushes the callback. Returns 1 without storing it when the stack is full, else 0.
int RegisterDestroyCallback(DestroyCallback callback);

// Pops and calls every registered callback, newest first. A callback that registers another
// while the stack is being emptied gets it run in the same pass.
void RunDestroyCallbacks();

}  // namespace zrx
