// crashreports_child: a program of the suite in miniature, for the traps that the modules of a
// process catch themselves. It sets crash reporting up as every program does
// (BugCheck::InstallTrapReporter), reads the embedded database from Torvel.ini beside itself,
// and then
//   import <file>    imports the file through CalcCore's import queue: the loader is made by
//                    libCalcCore.so, so its worker and the import are CalcCore's own code;
//   report <module>  runs the report module's ExecuteReport with the report host tests' probe
//                    asking for an error the module does not expect;
//   wait <text>      says "ready" on standard output and waits to be killed; it holds its own
//                    executable open, inheritable, on descriptor 3 and on a high one from its
//                    start on, so that a descriptor the program leaks to its reporter shows;
//   locked <what>    traps (SIGSEGV) on a thread that holds a lock: "ini" Torvel.ini's, as a
//                    write of it holds it, "log" the trace log's file lock;
//   traps <text>     writes a trap of an exception its own code catches, then traps (SIGSEGV);
//   first <text>     holds its start the moment its trap handler is in place and says whether
//                    its reporter process runs then ("reporter running" or "no reporter").
// It ends when every report it started has been sent: 0, or 2 (arguments), 3 (the step could
// not be done).
#include "calccore/import/FileLoader.h"
#include "crash/faultpack/FaultPack.h"
#include "crash/faultpack/TrapReporter.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogFileIo.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/Trap/Trap.h"
#include "platform/ini/IniFile.h"
#include "station/reporthost/ReportInterface.h"
#include "tests/reporthost/modules/Probe.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// Stands in for the report host's error box: the module's box is said on standard output.
extern "C" __attribute__((visibility("default"))) bool Torvel_HostErrorBox(const char* text, QWidget*) {
    std::printf("box: %s\n", text);
    return true;
}

namespace {

int Import(const std::string& file) {
    const Customs::CDBCustoms db = Customs::CCustoms::Instance().DBCustoms();
    ::Test::PointPoolAt(db.Alias, db.Login, db.Password);
    FileLoader::CLoaderSetup setup;
    setup.SpoolFolder = SystemHelper::ExecutableFolder() + "spool";
    setup.SearchLimit = 100;
    int status = 0;
    {
        FileLoader::CFileLoader loader(false, setup);
        loader.InsertFile(file, true, 0);
        if (!loader.StartThread()) return 3;
        // The queue runs empty: the failed first attempt is retried and then imported.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (loader.QueueSize() > 0 || loader.StatInfo().InProcess > 0) {
            if (std::chrono::steady_clock::now() > until) {
                status = 3;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loader.StopThread(20000, 1, false, false);
    }
    DB::CConnectionPool::Instance().CloseAll();
    return status;
}

int RunReport(int argc, char** argv, const std::string& module) {
    QApplication app(argc, argv);
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 3;
    }
    const auto execute = reinterpret_cast<Report::TExecuteReport>(::dlsym(handle, Report::kExecuteReportName));
    if (!execute) return 3;
    CProbe probe;
    probe.Mode = CProbe::OtherError;
    Report::CExecuteReportParams params;
    params.Application = &app;
    params.Data = &probe;
    execute(&params);
    return probe.Runs == 1 ? 0 : 3;
}

// The trap comes on a thread of its own, as a fault of any worker would.
int TrapHolding(const std::string& what) {
    int status = 3;
    std::thread([&] {
        if (what == "ini") {
            std::string error;
            Ini::UpdateFile(
                Customs::CCustoms::Instance().FileName(), [](Ini::CIniFile&) { std::raise(SIGSEGV); }, &error);
        } else if (what == "log") {
            const int fd = ::open(Log::LogFileName().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0 && Log::LockFile(fd)) std::raise(SIGSEGV);
        }
    }).join();
    return status;
}

int TrapTwice(const std::string& text) {
    try {
        throw std::runtime_error(text);
    } catch (...) {
        if (!SystemHelper::WriteTrap("CrashReportsChild::TrapTwice")) return 3;
    }
    std::raise(SIGSEGV);
    return 3;
}

// The start stays where the signal found it.
void HoldTheStart(int) {
    for (;;) ::pause();
}

// Watches for the trap handler from before it is installed; then holds the start (the main
// thread goes no further than its next system call) and looks for the reporter process among
// the start's children.
void LookForTheReporterAtTheHandlersStart(pthread_t start) {
    for (struct sigaction now {}; ::sigaction(SIGSEGV, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;) {
    }
    ::pthread_kill(start, SIGUSR2);
    std::string children;
    std::FILE* list = std::fopen(("/proc/self/task/" + std::to_string(::getpid()) + "/children").c_str(), "r");
    for (int c; list && (c = std::fgetc(list)) != EOF;) children += static_cast<char>(c);
    if (list) std::fclose(list);
    std::printf("%s\n", children.find_first_of("0123456789") == std::string::npos ? "no reporter" : "reporter running");
    std::fflush(stdout);
    std::_Exit(0);
}

// Descriptors without FD_CLOEXEC before the reporter starts: 3, where the reporter's socket
// goes and the program's end of the socket would otherwise be, and one far above.
void HoldInheritableFiles(const char* exe) {
    const int fd = ::open(exe, O_RDONLY);
    if (fd < 0) return;
    ::dup2(fd, 3);
    ::dup2(fd, 40);
    if (fd != 3 && fd != 40) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "first") == 0) {
        std::signal(SIGUSR2, HoldTheStart);
        std::thread(LookForTheReporterAtTheHandlersStart, ::pthread_self()).detach();
    }
    if (argc == 3 && std::strcmp(argv[1], "wait") == 0) HoldInheritableFiles(argv[0]);
    BugCheck::InstallTrapReporter();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s import <file> | report <module>\n", argv[0]);
        return 2;
    }
    int status = 2;
    if (std::strcmp(argv[1], "import") == 0)
        status = Import(argv[2]);
    else if (std::strcmp(argv[1], "report") == 0)
        status = RunReport(argc, argv, argv[2]);
    else if (std::strcmp(argv[1], "locked") == 0)
        status = TrapHolding(argv[2]);
    else if (std::strcmp(argv[1], "traps") == 0)
        status = TrapTwice(argv[2]);
    else if (std::strcmp(argv[1], "wait") == 0 || std::strcmp(argv[1], "first") == 0) {
        // "first" prints only what its watcher found: the start may get here before the watcher
        // holds it.
        if (std::strcmp(argv[1], "wait") == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
        for (;;) ::pause();
    }
    return BugCheck::CFaultPack::WaitForReports(-1) ? status : 3;
}
