// An update conflict with another writer of the same car's rows is retried, never turned into
// a failed file.
#include "QueueRig.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBSQL.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/LogLines.h"
#include "tests/support/SqlHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

class ConflictRetry : public CImportDbTest {
protected:
    CTempFolder m_Folder;
};

TEST_F(ConflictRetry, ABatchMeetingAnotherWritersLockIsWrittenAgain) {
    const auto records = TvkRecords({2024, 8, 1, 10, 0, 0}, 6, 10);
    const auto later = TvkRecords({2024, 8, 1, 10, 5, 0}, 6, 10);
    Alg::CInputDataAlg alg(true);
    CRecorder rec;
    ASSERT_TRUE(
        alg.ReadFromFile(m_Folder.Write("a.tvk", Fixture::Tvk06File(571, records)), &rec, nullptr, nullptr, false));
    const int car = CarOfAddress("571");
    ASSERT_NE(car, 0);
    // Another writer changes the car's series and keeps its transaction open until the import
    // waits for its rows (a statement of the import's runs on the series' table), then commits.
    std::atomic<bool> locked{false};
    std::atomic<bool> waited{false};
    std::thread other([&] {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL("update DataSessions set RecvDate = current_timestamp where CarId = :CarId");
        q.ParamByName("CarId").SetAsInteger(car);
        q.ExecQuery();
        locked = true;
        // The monitoring tables are read in transactions of another thread: this one's would
        // see them as they were at its first look.
        std::thread watcher([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (!(waited = ::Test::StatementRunning("DataSessions")) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DB::CConnectionPool::Instance().CloseThreadConnections(DB::CConnectionPool::Instance().ThreadKey());
        });
        watcher.join();
        transaction->Commit();
    });
    while (!locked) std::this_thread::yield();
    const ::Test::CLogLines log;
    EXPECT_NO_THROW(
        alg.ReadFromFile(m_Folder.Write("b.tvk", Fixture::Tvk06File(571, later)), &rec, nullptr, nullptr, false));
    other.join();
    EXPECT_TRUE(waited) << "the import never waited for the other writer's rows";
    EXPECT_GE(log.Count("Конфликт обновления при загрузке данных устройства"), 1u) << log.Text();
    EXPECT_EQ(ReadStored(car).Points.size(), 12u) << Describe(ReadStored(car));
    EXPECT_EQ(alg.BadFile().BlockName(), Alg::CDataBlock().BlockName());
}

}  // namespace
