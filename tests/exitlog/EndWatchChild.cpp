// Test child: a program whose end hangs after the end began, or whose worker still writes when
// the end begins.
//   endwatch_child close            its window closes, then the process hangs after the loop
//   endwatch_child endprogram <db>  DB::EndProgram, then the process hangs in its exit
//   endwatch_child worker <db>      a worker writes a row once the end began; DB::EndProgram
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/Thread.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "tests/support/SqlHelpers.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Whatever holds the process after its end began: only the end's watch ends it.
[[noreturn]] void Hang() {
    for (;;) ::pause();
}

void OpenPool(const char* database) {
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(database);
    pool.SetLogin("SYSDBA", "masterkey");
}

// Holds its connection from before the end, and writes once the end began, a while after it.
class CLateWriter : public Helper::CThread {
public:
    std::atomic<bool> Connected{false};

private:
    int WorkThread() override {
        ::Test::Scalar("select count(*) from rdb$database");
        Connected = true;
        while (!SystemHelper::EndBegun()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Late, as a worker finishing its step on a busy machine: the end waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::Test::Exec("insert into Cars(IDs, Name) values (9001, 'written at the end')");
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "close") == 0) {
        QApplication app(argc, argv);
        Helper::CloseOnQuitSignals();
        QWidget window;
        window.show();
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        QTimer::singleShot(0, &window, [&] { window.close(); });
        app.exec();
        Hang();
    }
    if (argc == 3 && std::strcmp(mode, "endprogram") == 0) {
        SystemHelper::InstallEndOnSignals();
        OpenPool(argv[2]);
        ::Test::Scalar("select count(*) from rdb$database");
        DB::EndProgram(0);
        Hang();
    }
    if (argc == 3 && std::strcmp(mode, "worker") == 0) {
        SystemHelper::InstallEndOnSignals();
        OpenPool(argv[2]);
        auto* worker = new CLateWriter;  // outlives main: the end does not wait for the object
        if (!worker->StartThread()) return 3;
        while (!worker->Connected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return DB::EndProgram(0);
    }
    std::fprintf(stderr, "usage: endwatch_child close | endprogram <db> | worker <db>\n");
    return 2;
}
