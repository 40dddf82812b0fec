#include "DbTestUtil.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/PacketSQL.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/system/Exception.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace {

using DB::CConnectionPool;

// A Firebird server on loopback with one database made from the schema scripts.
class ServerReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Folder = ::Test::MakeTempFolder("torvel-srv");
        m_Server = std::make_unique<::Test::CFirebirdServer>(m_Folder);
        m_Server->Start();
        m_Connection = m_Server->ConnectionString(m_Folder + "/r.fdb");
        ASSERT_TRUE(
            DB::CDBUpdater::CreateDatabase(m_Connection, m_Server->User(), m_Server->Password(), false, nullptr));
        auto& pool = CConnectionPool::Instance();
        pool.CloseAll();
        pool.SetDatabaseName(m_Connection);
        pool.SetLogin(m_Server->User(), m_Server->Password());
        pool.SetMode(0);
        pool.SetRestoreConnection(true);
    }
    void TearDown() override {
        CConnectionPool::Instance().CloseAll();
        m_Server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    static int CountJournal(DB::CDatabase* c) {
        auto t = c->ReadTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL("select count(*) from ActionJournal");
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        t->Commit();
        return n;
    }

    std::string m_Folder, m_Connection;
    std::unique_ptr<::Test::CFirebirdServer> m_Server;
};

TEST_F(ServerReconnectTest, KilledAndRestartedServerIsReconnectedOnTheNextRequest) {
    {
        auto c = CConnectionPool::Instance().Connection();
        auto t = c->WriteTransaction(false);
        // Through a server the batch runs as parameterised blocks.
        DB::CPacketSQL packet(t.get());
        TIBSQL q(t->IBTransaction());
        q.SetSQL(
            "insert into ActionJournal (IDs, ActionType, Descript) values (gen_id(ActionJournalIdGen, 1), :T, :D)");
        for (int i = 0; i < 150; ++i) {
            q.ParamByName("T").SetAsInteger(i);
            i % 2 ? q.ParamByName("D").SetAsString("строка " + std::to_string(i)) : q.ParamByName("D").Clear();
            packet.AddPacket(&q, 1);
        }
        packet.ExecutePackets();
        t->Commit();
    }
    m_Server->Kill();
    m_Server->Start();

    DbTest::CLogWatch log;
    auto c = CConnectionPool::Instance().Connection();
    EXPECT_EQ(log.Count("DB Connection lost. Try to reconnect... "), 1u) << log.Text();
    EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();
    EXPECT_EQ(CountJournal(c.get()), 150);
}

TEST_F(ServerReconnectTest, LinkLostUnderAHeldLoanIsReconnectedAtTheNextTransactionStart) {
    // The loan was tested before the restart; its next request meets the lost link when it
    // starts its transaction, reconnects and runs.
    auto c = CConnectionPool::Instance().Connection();
    EXPECT_EQ(CountJournal(c.get()), 0);
    m_Server->Kill();
    m_Server->Start();
    DbTest::CLogWatch log;
    {
        auto t = c->WriteTransaction(false);
        TIBSQL q(t->IBTransaction());
        q.SetSQL(
            "insert into ActionJournal (IDs, ActionType, Descript) values (gen_id(ActionJournalIdGen, 1), 2, 'x')");
        q.ExecQuery();
        t->Commit();
    }
    EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();
    EXPECT_EQ(CountJournal(c.get()), 1);

    // Inside a transaction nothing is retried: what ran before the loss is gone with it.
    auto outer = c->WriteTransaction(false);
    m_Server->Kill();
    m_Server->Start();
    EXPECT_THROW(
        {
            auto inner = c->WriteTransaction(false);
            TIBSQL q(inner->IBTransaction());
            q.SetSQL("select count(*) from ActionJournal");
            q.ExecQuery();
        },
        EIBError);
}

TEST_F(ServerReconnectTest, ServerDownAtTheFirstRequestReportsTheConnectionError) {
    m_Server->Stop();
    DbTest::CLogWatch log;
    try {
        auto c = CConnectionPool::Instance().Connection();
        FAIL() << "no connection without a server";
    } catch (const System::Exception& e) {
        const std::string m = e.Message();
        const std::string prefix = "Ошибка при создании соединения: ";
        ASSERT_EQ(m.compare(0, prefix.size(), prefix), 0) << m;
        const auto cr = m.find('\r');
        ASSERT_NE(cr, std::string::npos);
        EXPECT_EQ(m.substr(prefix.size(), cr - prefix.size()), m.substr(cr + 1)) << "the message twice";
    }
    EXPECT_EQ(log.Count(", Descript: Ошибка при создании соединения: "), 1u) << log.Text();
    EXPECT_EQ(CConnectionPool::Instance().ConnectionCount(), 0u) << "no trace of the failed connection";
}

// The outage a thread is in, by which the seat's boxes say each outage once: the seat's one
// outage from the first of the thread's connections that meets the lost link (its own, one it
// borrowed, one it first opens in the outage) until any connection of the seat, of any thread,
// connects again; a loss after that is a new outage.
TEST_F(ServerReconnectTest, AThreadIsInTheSeatsOutageFromWhicheverConnectionMeetsItUntilAnyConnects) {
    auto& pool = CConnectionPool::Instance();
    { auto own = pool.Connection(); }
    auto borrowed = pool.CreateConnection();
    ASSERT_EQ(pool.ThreadOutage(), 0u);

    m_Server->Kill();
    // The borrowed connection (a report module's, say) meets it first, at its transaction's start.
    EXPECT_THROW(CountJournal(borrowed.get()), std::exception);
    const unsigned outage = pool.ThreadOutage();
    EXPECT_NE(outage, 0u) << "the borrowed connection's outage is the thread's";
    EXPECT_THROW(pool.Connection(), std::exception);
    EXPECT_EQ(pool.ThreadOutage(), outage) << "the own connection meets the same outage, not one of its own";
    unsigned opened = 0;
    std::thread([&] {
        EXPECT_THROW(pool.Connection(), std::exception);
        opened = pool.ThreadOutage();
    }).join();
    EXPECT_EQ(opened, outage) << "a connection first opened during the outage is in it";
    // A file of this computer (an export's new database) opens meanwhile: it tells nothing of
    // the seat's link.
    const std::string exportFile = m_Folder + "/export.fdb";
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(exportFile, "SYSDBA", "masterkey", false, nullptr));
    {
        DB::CDatabase exportDb(exportFile);
        exportDb.SetUser("SYSDBA");
        exportDb.SetPassword("masterkey");
        ASSERT_NO_THROW(exportDb.Connect());
    }
    EXPECT_EQ(pool.ThreadOutage(), outage) << "another database's connection ended the seat's outage";

    // A worker's connection gets through once the server is back: the outage ends for the
    // whole seat, and this thread's next loss is a new outage.
    m_Server->Start();
    std::thread([&] { EXPECT_NO_THROW(pool.Connection()); }).join();
    EXPECT_EQ(pool.ThreadOutage(), 0u) << "the link is back for every thread of the seat";
    m_Server->Kill();
    EXPECT_THROW(pool.Connection(), std::exception);
    EXPECT_NE(pool.ThreadOutage(), 0u);
    EXPECT_NE(pool.ThreadOutage(), outage) << "the loss after the link was back is a new outage";
}

}  // namespace
