// TrapDump: writes the header, the signal and register state, and a symbolised stack of a trap
// through the writer the trap handler hands it. Every entry runs inside a signal handler: no
// allocation, no stdio, no locks of our own (dladdr is the one libc call that may take the
// loader's lock, as backtrace_symbols_fd does).
#include "platform/trapdump/TrapDumpInterface.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

void Begin(TrapDumpWriter w) {
    char exe[512];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    w("Process %d, thread %d, %s\n", static_cast<int>(::getpid()), static_cast<int>(::syscall(SYS_gettid)), exe);
    w("TrapDump %u\n", static_cast<unsigned>(SystemHelper::TrapDumpInterfaceVersion));
}

void Exception(TrapDumpWriter w, const siginfo_t* info, const void* context) {
    if (info)
        w("Signal %d (%s), code %d, address %p\n", info->si_signo, SystemHelper::TrapSignalName(info->si_signo),
          info->si_code, info->si_addr);
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return;
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int reg;
    } regs[] = {{"RIP", REG_RIP}, {"RSP", REG_RSP}, {"RBP", REG_RBP}, {"RAX", REG_RAX}, {"RBX", REG_RBX},
                {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"R8", REG_R8},
                {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13},
                {"R14", REG_R14}, {"R15", REG_R15}, {"EFL", REG_EFL}};
    int column = 0;
    for (const auto& r : regs) {
        w("%-3s %016llx%s", r.name, static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.reg]),
          ++column % 4 == 0 ? "\n" : "  ");
    }
    if (column % 4 != 0) w("\n");
#elif defined(__aarch64__)
    w("PC %016llx SP %016llx\n", static_cast<unsigned long long>(uc->uc_mcontext.pc),
      static_cast<unsigned long long>(uc->uc_mcontext.sp));
#endif
}

// `maxFrames` bounds the frames written; `flags` is reserved (0).
void Stack(TrapDumpWriter w, const void*, int maxFrames, int) {
    void* frames[256];
    const int limit = maxFrames < 256 ? maxFrames : 256;
    const int n = ::backtrace(frames, limit);
    w("Stack (%d frames):\n", n);
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (::dladdr(frames[i], &info) && info.dli_fname) {
            const char* module = info.dli_fname;
            const auto offset =
                static_cast<unsigned long>(static_cast<char*>(frames[i]) - static_cast<char*>(info.dli_fbase));
            if (info.dli_sname)
                w("#%02d %s(%s+0x%lx) +0x%lx [%p]\n", i, module, info.dli_sname,
                  static_cast<unsigned long>(static_cast<char*>(frames[i]) - static_cast<char*>(info.dli_saddr)),
                  offset, frames[i]);
            else
                w("#%02d %s +0x%lx [%p]\n", i, module, offset, frames[i]);
        } else {
            w("#%02d [%p]\n", i, frames[i]);
        }
    }
}

void End() {}

const TrapDumpInterface g_Interface = {SystemHelper::TrapDumpInterfaceVersion, End, Stack, Exception, Begin};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TrapDumpInterface* HEX_QueryInterface() {
    return &g_Interface;
}
