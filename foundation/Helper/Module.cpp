/*
 * Finds its own module's load address by passing dladdr a function address of its own; null when
 * the lookup fails.
 */
#include "foundation/Helper/Module.h"

#include <dlfcn.h>

namespace Helper {

void* CurrentModuleHandle() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&CurrentModuleHandle), &info) == 0) return nullptr;
    return info.dli_fbase;
}

}  // namespace Helper
