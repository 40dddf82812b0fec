// The import queue's worker on a server database that goes away: it keeps the file queued,
// waits, and imports it once the server is back; nothing is quarantined, the worker lives on.
#include "QueueRig.h"
#include "ServerDatabase.h"
#include "calccore/import/FileLoaderImport.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Log/Log.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

class WorkerOutage : public CServerDatabaseTest {
protected:
    void SetUp() override { StartServerDatabase("outage"); }
};

// The production import; armed, it kills the server as it starts writing points.
class CImportLosingServer : public FileLoader::CInputDataImport, private Alg::IImportObserver {
public:
    CImportLosingServer(::Test::CFirebirdServer& server, std::atomic<bool>& armed) : m_Server(server), m_Armed(armed) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        m_Queue = observer;
        return CInputDataImport::ReadFromBlock(block, this, mayHold);
    }

private:
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        if (step == "Вставка данных" && m_Armed.exchange(false)) m_Server.Kill();
        if (m_Queue) m_Queue->OnStep(position, step, total, abort);
    }

    ::Test::CFirebirdServer& m_Server;
    std::atomic<bool>& m_Armed;
    Alg::IImportObserver* m_Queue = nullptr;
};

TEST_F(WorkerOutage, ImportQueueImportsItsFileAfterTheServerRestarts) {
    // Two hours of 10-second points a file, a morning and a noon.
    const auto morning = TvkRecords({2024, 10, 14, 5, 0, 0}, 720, 10, 410);
    const auto noon = TvkRecords({2024, 10, 14, 9, 0, 0}, 720, 10, 380);
    const std::string first = m_Folder + "/morning.tvk", second = m_Folder + "/noon.tvk";
    Fixture::WriteFile(first, Fixture::Tvk06File(731, morning));
    Fixture::WriteFile(second, Fixture::Tvk06File(731, noon));
    // The worker waits a fifth of a second after a failed pass.
    CQueueRig rig(m_Folder + "/rig", 200);
    ASSERT_TRUE(rig.Run({first}));

    m_Server->Kill();
    rig.Loader->InsertFile(second, true, 0);
    // Passes meet no server: the file goes back to the queue each time.
    WaitFor(*rig.Loader, [&rig] { return rig.Loader->StatInfo().Taken >= 4; });
    ASSERT_GE(rig.Loader->StatInfo().Taken, 4) << "the worker does not try again";
    EXPECT_TRUE(Exists(second));
    m_Server->Start();

    ASSERT_TRUE(rig.Idle());
    EXPECT_TRUE(rig.Loader->IsRunning());
    EXPECT_FALSE(Exists(second)) << "not imported after the restart";
    EXPECT_FALSE(Exists(second + ".bad"));
    EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{}) << "quarantined for the outage";
    const int car = CarOfAddress("731");
    ASSERT_NE(car, 0);
    std::set<std::string> stored;
    for (const PointRow& p : ReadStored(car).Points) stored.insert(p.Time);
    for (const auto& r : noon)  // stored in Moscow time
        EXPECT_TRUE(stored.count(
            Text(At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour + 3, r.Time.Minute, r.Time.Second))))
            << "a record of the file imported after the restart is missing";
}

TEST_F(WorkerOutage, ImportQueueImportsAFileWhoseReadLostTheServerAfterTheRestart) {
    const auto noon = TvkRecords({2024, 10, 15, 9, 0, 0}, 720, 10, 380);
    const std::string file = m_Folder + "/noon.tvk";
    Fixture::WriteFile(file, Fixture::Tvk06File(732, noon));
    std::atomic<bool> armed{true};
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool", reports, 200);
    setup.MakeImport = [&] {
        return std::unique_ptr<FileLoader::IBlockImport>(new CImportLosingServer(*m_Server, armed));
    };
    FileLoader::CFileLoader loader(false, setup);
    const size_t mark = LogSize();
    loader.InsertFile(file, true, 0);
    ASSERT_TRUE(loader.StartThread());
    WaitFor(loader, [&loader] { return loader.StatInfo().Taken >= 3; });
    ASSERT_GE(loader.StatInfo().Taken, 3) << "the worker does not try again";
    EXPECT_TRUE(Exists(file));
    m_Server->Start();

    ASSERT_TRUE(WaitUntilIdle(loader));
    EXPECT_TRUE(loader.IsRunning());
    loader.StopThread(20000, 1, false, false);
    EXPECT_FALSE(Exists(file)) << "not imported after the restart";
    EXPECT_FALSE(Exists(file + ".bad"));
    EXPECT_EQ(reports->Sent(), std::vector<std::string>{}) << "quarantined for the outage";
    EXPECT_EQ(LogLinesSince(mark, "Повторная попытка", file), 0u) << "the outage counted as the file's failure";
    const int car = CarOfAddress("732");
    ASSERT_NE(car, 0);
    EXPECT_EQ(ReadStored(car).Points.size(), noon.size());
}

// The production import; armed, it kills the server just after the worker's check before a
// read, or as a held batch's flush starts: the read or the flush finds no database at all.
class CImportLosingServerBefore : public FileLoader::CInputDataImport {
public:
    CImportLosingServerBefore(::Test::CFirebirdServer& server, std::atomic<bool>& armed, bool atFlush)
        : m_Server(server), m_Armed(armed), m_AtFlush(atFlush) {}
    int OpenMetaTransactions() override {
        const int metas = CInputDataImport::OpenMetaTransactions();
        if (!m_AtFlush && m_Armed.exchange(false)) m_Server.Kill();
        return metas;
    }
    bool FlushHeld(Alg::IImportObserver* observer) override {
        if (m_AtFlush && m_Armed.exchange(false)) m_Server.Kill();
        return CInputDataImport::FlushHeld(observer);
    }

private:
    ::Test::CFirebirdServer& m_Server;
    std::atomic<bool>& m_Armed;
    const bool m_AtFlush;
};

// No database at a read or at a held batch's flush is no fault of the file: it climbs no retry
// ladder, and is imported once the server is back.
TEST_F(WorkerOutage, NoDatabaseAtAReadOrAFlushDoesNotCountAgainstTheFile) {
    const struct {
        const char* Name;
        bool AtFlush;  // the file is held for a queued path that is gone, then flushed alone
        int Device;
    } rows[] = {{"at the read", false, 733}, {"at the held batch's flush", true, 734}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto noon = TvkRecords({2024, 10, 16, 9, 0, 0}, 360, 10, 380);
        const std::string file = m_Folder + "/noon" + std::to_string(row.Device) + ".tvk";
        Fixture::WriteFile(file, Fixture::Tvk06File(row.Device, noon));
        std::atomic<bool> armed{true};
        auto reports = std::make_shared<CKeptReports>();
        FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool" + std::to_string(row.Device), reports, 200);
        setup.MakeImport = [&] {
            return std::unique_ptr<FileLoader::IBlockImport>(
                new CImportLosingServerBefore(*m_Server, armed, row.AtFlush));
        };
        FileLoader::CFileLoader loader(false, setup);
        const size_t mark = LogSize();
        loader.InsertFile(file, true, 0);
        if (row.AtFlush) loader.InsertFile(m_Folder + "/gone" + std::to_string(row.Device) + ".tvk", true, 0);
        ASSERT_TRUE(loader.StartThread());
        // The failed pass, then one that meets no server before it reads.
        WaitFor(loader, [&] { return LogLinesSince(mark, "Нет связи с базой данных", file) > 0; });
        ASSERT_FALSE(armed);
        ASSERT_GE(LogLinesSince(mark, "Нет связи с базой данных", file), 1u) << "the worker does not try again";
        EXPECT_TRUE(Exists(file));
        m_Server->Start();

        ASSERT_TRUE(WaitUntilIdle(loader));
        EXPECT_TRUE(loader.IsRunning());
        loader.StopThread(20000, 1, false, false);
        EXPECT_EQ(LogLinesSince(mark, "Повторная попытка", file), 0u)
            << "the lost server counted as the file's failure";
        EXPECT_FALSE(Exists(file)) << "not imported after the restart";
        EXPECT_FALSE(Exists(file + ".bad"));
        EXPECT_EQ(reports->Sent(), std::vector<std::string>{});
        const int car = CarOfAddress(std::to_string(row.Device));
        ASSERT_NE(car, 0);
        EXPECT_EQ(ReadStored(car).Points.size(), noon.size());
    }
}

}  // namespace
