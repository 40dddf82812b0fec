/*
 * Defines this module's copies of the singleton cells and finds the host's copy by symbol name at
 * run time. SingletonHolder reads and writes its object's address through the pointer FindCell
 * returns, so all modules meet at one variable. A required cell that is not found ends in
 * AssertionFailed, which reports and aborts.
 */
#include "foundation/Singleton/HostModule.h"

#include "foundation/Log/Log.h"
#include "foundation/Singleton/Cells.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

ZRX_DEFINE_CELL(Config, CConfigMgr, g_ConfigMgr)
ZRX_DEFINE_CELL(DB, CConnectionPool, g_ConnectionPool)
ZRX_DEFINE_CELL(Secure, CAccessWarden, g_AccessWarden)
ZRX_DEFINE_CELL(Torvel, CTorvelDoc, g_TorvelDoc)
ZRX_DEFINE_CELL(FileLoader, CFileLoader, g_FileLoader)

namespace zrx {

const char* HostModulePath() {
    static char path[4096];
    if (path[0] == '\0') {
        // readlink writes no terminator, so one byte is kept for it. On failure the path stays
        // empty and the next call tries again.
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        path[n > 0 ? n : 0] = '\0';
    }
    return path;
}

namespace detail {

void AssertionFailed(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    Log::WriteToLog("Assertion failed: %s, file %s, line %d", expr, file, line);
    std::abort();
}

// RTLD_NOLOAD makes dlopen return null for a library that is not loaded. The dlclose gives back
// only the reference taken here, so the result stays valid while the host remains loaded.
void* FindCell(const char* cellName, const char* hostLibrary, bool mustExist) {
    // dlopen(nullptr) is the executable; a library host must already be loaded.
    void* host = hostLibrary ? ::dlopen(hostLibrary, RTLD_NOW | RTLD_NOLOAD) : ::dlopen(nullptr, RTLD_NOW);
    void* p = nullptr;
    if (host) {
        struct link_map* hostMap = nullptr;
        p = ::dlsym(host, cellName);
        // dlsym also searches the host's dependencies; only the host's own cell counts.
        Dl_info info{};
        struct link_map* symbolMap = nullptr;
        if (p && (::dlinfo(host, RTLD_DI_LINKMAP, &hostMap) != 0 ||
                  ::dladdr1(p, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) == 0 ||
                  symbolMap != hostMap))
            p = nullptr;
        ::dlclose(host);
    }
    if (mustExist) ZRX_ASSERT(p);
    return p;
}

}  // namespace detail

}  // namespace zrx
