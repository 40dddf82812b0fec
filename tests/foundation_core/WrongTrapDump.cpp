// A TrapDump module of another interface version: the trap handler must refuse it.
#include "platform/trapdump/TrapDumpInterface.h"

namespace {
void Nothing() {}
void NoStack(TrapDumpWriter, const void*, int, int) {}
void NoException(TrapDumpWriter, const siginfo_t*, const void*) {}
void NoBegin(TrapDumpWriter w) {
    w("wrong dumper\n");
}
const TrapDumpInterface g_Table = {21012003, Nothing, NoStack, NoException, NoBegin};
}  // namespace

extern "C" __attribute__((visibility("default"))) const TrapDumpInterface* HEX_QueryInterface() {
    return &g_Table;
}
