#pragma once
// Which module (program or shared library) the calling code belongs to.

namespace Helper {

// The load address of the module that contains this code. The shared code is linked into each
// module privately, so a library gets its own base here, not the program's; the base is what
// dladdr reports as dli_fbase for any address inside the module.
void* CurrentModuleHandle();

}  // namespace Helper
