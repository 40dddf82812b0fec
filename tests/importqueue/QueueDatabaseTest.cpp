// The queue's links to the database: the search limit from the number of cars, and the cancel
// of a statement that another thread runs (the guard's first answer to a hung worker).
#include "calccore/import/FileLoader.h"
#include "calccore/import/FileLoaderImport.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Singleton/DestroyStack.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/SqlHelpers.h"
#include "tests/importqueue/SpoolArea.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class QueueDatabase : public ::Test::CDatabaseTest {
protected:
    ~QueueDatabase() { QueueTest::RemoveTheAreasDefaultSpool(); }
};

using Test::Exec;

TEST_F(QueueDatabase, SearchLimitFollowsTheFleet) {
    {
        FileLoader::CFileLoader loader(false);
        EXPECT_EQ(loader.SearchLimit(), 100);
        EXPECT_EQ(loader.SpoolFolder(), FileLoader::CFileLoader::DefaultSpoolFolder());
    }
    Exec(
        "execute block as declare i integer = 0; begin while (i < 30) do begin "
        "insert into Cars (IDs, Name) values (gen_id(CarIdGen, 1), 'car'); i = i + 1; end end");
    FileLoader::CFileLoader loader(false);
    EXPECT_EQ(loader.SearchLimit(), 150);
}

// A statement that would run for minutes, cancelled from another thread.
TEST_F(QueueDatabase, RunningStatementIsCancelledFromAnotherThread) {
    std::atomic<TIBDatabase*> attachment{nullptr};
    std::atomic<bool> cancelledError{false};
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr t = c->ReadTransaction();
        attachment = c->Database();
        try {
            TIBSQL q(t->IBTransaction());
            q.SetSQL("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d");
            q.ExecQuery();
        } catch (const EIBInterBaseError& e) {
            cancelledError = std::string(e.what()).find("cancel") != std::string::npos;
        } catch (...) {
        }
        finished = true;
    });
    while (!attachment) std::this_thread::yield();
    // The statement runs on the server before it is cancelled.
    const auto running = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!finished && !::Test::StatementRunning("rdb$types a, rdb$types b") &&
           std::chrono::steady_clock::now() < running)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(finished);
    const auto start = std::chrono::steady_clock::now();
    bool requested = false;
    while (!finished && std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
        requested = attachment.load()->CancelOperation() || requested;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reader.join();
    EXPECT_TRUE(requested);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(cancelledError);
}

// The loader of the process lives in CalcCore's cell: a module that asks finds it there.
TEST_F(QueueDatabase, ProcessLoaderIsHostedByCalcCore) {
    void* calcCore = ::dlopen(TEST_CALCCORE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(calcCore, nullptr) << ::dlerror();
    auto** cell = static_cast<FileLoader::CFileLoader**>(::dlsym(calcCore, "FileLoader_g_FileLoader"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, nullptr);

    // This test destroys the object itself: the module's destroy stack is put back afterwards.
    const zrx::DestroyStack saved = zrx::GetDestroyStack();
    FileLoader::CFileLoader& loader = FileLoader::CFileLoader::Instance();
    EXPECT_EQ(*cell, &loader);
    EXPECT_EQ(&FileLoader::CFileLoader::Instance(), &loader);
    EXPECT_TRUE(loader.IsGuardRunning()) << "the process's loader runs its guard";

    // The creating module destroys it: the guard ends and the cell is emptied.
    zrx::SingletonHolder<FileLoader::CFileLoader>::DestroyInstance();
    zrx::GetDestroyStack() = saved;
    EXPECT_EQ(*cell, nullptr);
    // Kept loaded: unloading a module while the process runs on is not what is tested here.
}

TEST_F(QueueDatabase, ImportCancelsOnlyWhileItReads) {
    FileLoader::CInputDataImport import;
    EXPECT_FALSE(import.CancelDatabaseWork());
    EXPECT_EQ(import.OpenMetaTransactions(), 0);
}

}  // namespace
