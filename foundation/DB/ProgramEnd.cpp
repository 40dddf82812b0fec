#include "foundation/DB/ProgramEnd.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/SignalShutdown.h"

#include <chrono>
#include <exception>
#include <thread>

namespace DB {

int EndProgram(const int code) {
    SystemHelper::BeginEnd();
    {
        SystemHelper::CEndWait wait("отключения от базы данных");
        try {
            CConnectionPool& pool = CConnectionPool::Instance();
            // A worker that has not ended yet detaches its own as it ends; its attachment is
            // never closed under a call it is making. The end's bound caps the wait.
            size_t left = pool.CloseAtEnd();
            for (; left > 0 && SystemHelper::EndElapsedMs() < SystemHelper::kEndBoundMs / 2; left = pool.CloseAtEnd())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (left > 0)
                Log::WriteToLog("[%s][E]: Соединений потоков, которые ещё работают: %d", "DB::EndProgram",
                                static_cast<int>(left));
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s][E]: %s", "DB::EndProgram", Except::LogText(e.what()).c_str());
        }
    }
    {
        SystemHelper::CEndWait wait("остановки встроенного сервера базы данных");
        const long left = SystemHelper::kEndBoundMs - SystemHelper::EndElapsedMs();
        Ibx::ShutdownEngine(static_cast<unsigned>(left > 100 ? left : 100));
    }
    return code;
}

}  // namespace DB
