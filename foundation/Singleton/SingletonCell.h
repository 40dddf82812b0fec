#pragma once
// Compile-time description of a singleton class's exported cell. The primary template is a
// module-local singleton (no cell); ZRX_DECLARE_CELL marks a class process-wide.
//
// Exported names: the original tool chain exported a cell under its decorated name
// "@<namespace>@<variable>" (for example "@Config@g_ConfigMgr"), which is no C identifier.
// Here the same variable is exported under "<namespace>_<variable>" ("Config_g_ConfigMgr"):
// the C++ name stays Config::g_ConfigMgr, the symbol name is fixed by an asm label, and every
// module uses this one rule. The list of the system's cells is in Cells.h.

namespace zrx {

template <class T>
struct SingletonCell {
    static constexpr const char* Name = nullptr;         // exported symbol; null: module-local
    static constexpr const char* HostLibrary = nullptr;  // null: the process's executable
};

}  // namespace zrx

// Declares NS::VAR (a CLASS*) exported as "NS_VAR", and ties CLASS's holder to it. HOSTLIB is
// nullptr for a cell of the executable, or the host library's file name. Use at global scope.
#define ZRX_DECLARE_CELL(NS, CLASS, VAR, HOSTLIB)                                             \
    namespace NS {                                                                           \
    class CLASS;                                                                             \
    extern __attribute__((visibility("default"))) CLASS* VAR asm(#NS "_" #VAR);              \
    }                                                                                        \
    template <>                                                                              \
    struct zrx::SingletonCell<NS::CLASS> {                                                   \
        static constexpr const char* Name = #NS "_" #VAR;                                    \
        static constexpr const char* HostLibrary = HOSTLIB;                                  \
    };

// Defines the cell declared with ZRX_DECLARE_CELL (once, in a .cpp of each module that hosts
// or compiles it).
#define ZRX_DEFINE_CELL(NS, CLASS, VAR) NS::CLASS* NS::VAR = nullptr;
