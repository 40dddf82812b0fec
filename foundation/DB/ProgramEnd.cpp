#include "foundation/DB/ProgramEnd.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/ServerWaits.h"
#include "platform/ibx/SignalShutdown.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace DB {

namespace {

// The last line names the servers the end gave up and what the work left.
void SayGivenUp(const std::vector<std::string>& waited, const std::string& left) {
    std::string what;
    for (const std::string& w : waited) what += (what.empty() ? "" : ", ") + w;
    const std::string undone =
        left.empty() ? "работа, ждавшая ответа, не сделана; записанное до того осталось в базе данных" : left;
    const int sig = SystemHelper::EndSignal();
    Log::WriteToLog("[%s][E]: Программа завершается, не дождавшись %s", "DB::EndProgram", what.c_str());
    std::fflush(stdout);
    if (sig != 0)
        std::fprintf(stderr, "%s: signal %d: stopped: не дождалась %s; %s\n", program_invocation_short_name, sig,
                     what.c_str(), undone.c_str());
    else
        std::fprintf(stderr, "%s: stopped: не дождалась %s; %s\n", program_invocation_short_name, what.c_str(),
                     undone.c_str());
    std::fflush(stderr);
}

}  // namespace

int EndProgram(const int code, const std::string& left) {
    SystemHelper::BeginEnd();
    {
        SystemHelper::CEndWait wait("отключения от базы данных");
        try {
            CConnectionPool& pool = CConnectionPool::Instance();
            // A worker that has not ended yet detaches its own as it ends; its attachment is
            // never closed under a call it is making. The end's bound caps the wait.
            size_t open = pool.CloseAtEnd();
            for (; open > 0 && SystemHelper::EndElapsedMs() < SystemHelper::kEndBoundMs / 2; open = pool.CloseAtEnd())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (open > 0)
                Log::WriteToLog("[%s][E]: Соединений потоков, которые ещё работают: %d", "DB::EndProgram",
                                static_cast<int>(open));
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s][E]: %s", "DB::EndProgram", Except::LogText(e.what()).c_str());
        }
    }
    {
        // A worker's connect to a server that has not answered is given up by the worker itself.
        SystemHelper::CEndWait wait("ответа сервера базы данных на подключение");
        while (Ibx::AwaitedServerCalls() > 0 && SystemHelper::EndElapsedMs() < SystemHelper::kEndBoundMs * 3 / 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<std::string> givenUp = Ibx::GivenUpServerCalls();
    if (givenUp.empty()) {
        SystemHelper::CEndWait wait("остановки встроенного сервера базы данных");
        const long rest = SystemHelper::kEndBoundMs - SystemHelper::EndElapsedMs();
        Ibx::ShutdownEngine(static_cast<unsigned>(rest > 100 ? rest : 100));
        return code;
    }
    // The work was cut whatever the program made of it.
    SayGivenUp(givenUp, left);
    // A call the client library still holds keeps its shutdown and exit handlers waiting.
    if (Ibx::ServerCallsHeld()) ::_exit(SystemHelper::ToolStatus(code));
    {
        SystemHelper::CEndWait wait("остановки встроенного сервера базы данных");
        const long rest = SystemHelper::kEndBoundMs - SystemHelper::EndElapsedMs();
        Ibx::ShutdownEngine(static_cast<unsigned>(rest > 100 ? rest : 100));
    }
    return SystemHelper::ToolStatus(code);
}

}  // namespace DB
