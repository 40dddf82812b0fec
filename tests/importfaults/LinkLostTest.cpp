// A lost link is one kind of error wherever it is met and however the program wrapped it: the
// errors a server on loopback gives as it is stopped, killed and started again (a login while it
// shuts down, a refused connection, a network error, a connection shut down), raw and in the
// program's own words, are a lost link to the trap handler, the boxes and the import's retry
// ladder; an import queue on a server stopped and killed again and again charges no good file,
// also when a reconnect in the middle of a batch dropped the batch's transaction; a batch that
// lost its link is named by its own files.
#include "QueueRig.h"
#include "ServerDatabase.h"
#include "calccore/import/FileLoaderImport.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

const char* const kWhere = "LinkLost::Filter";

class LinkLost : public CServerDatabaseTest {
protected:
    void SetUp() override {
        ::Test::TakeTraps("");
        StartServerDatabase("linklost");
    }
    void TearDown() override {
        CServerDatabaseTest::TearDown();
        ::Test::TakeTraps("");
    }

    // The first error of each wanted code that attachments made without a pause meet while the
    // server is stopped (or killed) and started again, cycle after cycle until each was met.
    std::map<int, std::exception_ptr> OutageErrors(const std::set<int>& wanted) {
        std::mutex lock;
        std::map<int, std::exception_ptr> found;
        std::atomic<bool> done{false};
        std::atomic<int> logins{0};
        // One prober logs in again and again; the other keeps a long request running, which a
        // stopping server breaks off.
        auto probe = [&](const char* sql) {
            while (!done) {
                try {
                    TIBDatabase db;
                    db.DatabaseName = m_Connection;
                    db.Params = {"user_name=SYSDBA", "password=" + m_Server->Password()};
                    db.Open();
                    ++logins;
                    TIBTransaction tr(&db);
                    tr.StartTransaction();
                    for (int i = 0; i < 50 && !done; ++i) {
                        TIBSQL q(&tr);
                        q.SetSQL(sql);
                        q.ExecQuery();
                        q.Close();
                    }
                    tr.Commit();
                    db.Close();
                } catch (const EIBError& e) {
                    std::lock_guard<std::mutex> guard(lock);
                    if (wanted.count(e.IBErrorCode())) found.emplace(e.IBErrorCode(), std::current_exception());
                } catch (const std::exception& e) {
                    // Not the engine's: nothing this table is after, the probing goes on.
                    std::lock_guard<std::mutex> guard(lock);
                    m_Others.push_back(e.what());
                }
            }
        };
        std::thread again(probe, "select count(*) from rdb$database");
        std::thread requests(probe, "select count(*) from rdb$types a, rdb$types b, rdb$types c");
        auto complete = [&] {
            std::lock_guard<std::mutex> guard(lock);
            return found.size() == wanted.size();
        };
        for (int cycle = 0; cycle < 24 && !complete(); ++cycle) {
            // The server goes down under attachments that log in and work.
            const int before = logins;
            while (logins < before + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (cycle % 3 == 2)
                m_Server->Kill();
            else
                m_Server->Stop();
            m_Server->Start();
        }
        done = true;
        again.join();
        requests.join();
        return found;
    }

    std::vector<std::string> m_Others;  // what else the probes met
};

// The times of the records, as stored (Moscow time).
std::set<std::string> StoredTimes(const std::vector<Fixture::TvkRecord>& records) {
    std::set<std::string> times;
    for (const auto& r : records)
        times.insert(Text(At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour + 3, r.Time.Minute, r.Time.Second)));
    return times;
}

// Each of the times is stored once among the tracker's points.
void ExpectStoredOnce(int device, const std::set<std::string>& times) {
    const int car = CarOfAddress(std::to_string(device));
    ASSERT_NE(car, 0) << device;
    std::map<std::string, int> stored;
    for (const PointRow& p : ReadStored(car).Points) ++stored[p.Time];
    for (const std::string& time : times) {
        const auto at = stored.find(time);
        EXPECT_TRUE(at != stored.end()) << "a point of " << device << " at " << time << " was lost";
        if (at != stored.end()) {
            EXPECT_EQ(at->second, 1) << "a point of " << device << " at " << time << " doubled";
        }
    }
}

// As the lists pass the engine's errors on: a read frame's words, and a device's parameters
// written inside another operation's frame (its words around the frame's).
std::exception_ptr Wrapped(const std::exception_ptr& raw, int depth) {
    try {
        try {
            DB::GuardDB("Ошибка при получении параметров машины", [&] { std::rethrow_exception(raw); });
        } catch (const System::Exception& e) {
            if (depth < 2) throw;
            Except::RaiseError("Ошибка при сохранении списка параметров устройства ID 100102", e.Message(), -1);
        }
    } catch (...) {
        return std::current_exception();
    }
    return raw;
}

// An error the test hands to the import, raised once.
class CArmedError {
public:
    void Arm(std::exception_ptr error) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Error = std::move(error);
    }
    std::exception_ptr Take() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return std::exchange(m_Error, nullptr);
    }

private:
    std::mutex m_Lock;
    std::exception_ptr m_Error;
};

// The production import; when an error is armed, it raises it as the batch's points are
// written, as the database's client would.
class CImportMeetingError : public FileLoader::CInputDataImport, private Alg::IImportObserver {
public:
    explicit CImportMeetingError(std::shared_ptr<CArmedError> armed) : m_Armed(std::move(armed)) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        m_Queue = observer;
        return CInputDataImport::ReadFromBlock(block, this, mayHold);
    }

private:
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        if (m_Queue) m_Queue->OnStep(position, step, total, abort);
        if (step != "Вставка данных") return;
        if (std::exception_ptr error = m_Armed->Take()) std::rethrow_exception(error);
    }

    std::shared_ptr<CArmedError> m_Armed;
    Alg::IImportObserver* m_Queue = nullptr;
};

// The production import; armed, the worker stops at its next "Вставка данных" step (of a batch
// flushed while the given block is read, when one is named) until the test has taken the server
// away and brought it back. Asked to, the worker then takes its connection from the pool, which
// reconnects, as the batch's next reader would: the batch's transaction is dropped with the old
// link.
class COutageGate {
public:
    // Arms the gate for one outage.
    void Arm(bool reconnect, const std::string& block = std::string()) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Armed = true;
        m_Reconnect = reconnect;
        m_Block = block;
    }
    // Until the worker stands at the gate; false when it does not come within a minute.
    bool WaitForWorker() {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_Waiting; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Waiting = false;
        m_Released = true;
        m_Changed.notify_all();
    }
    int Met() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Met;
    }
    // On the worker thread.
    void Pass(const std::string& step, const std::string& block) {
        bool reconnect = false;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            if (!m_Armed || step != "Вставка данных" || (!m_Block.empty() && block != m_Block)) return;
            m_Armed = false;
            m_Waiting = true;
            m_Released = false;
            m_Changed.notify_all();
            m_Changed.wait(lock, [&] { return m_Released; });
            ++m_Met;
            reconnect = m_Reconnect;
        }
        if (reconnect) DB::CConnectionPool::Instance().Connection();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Armed = false, m_Reconnect = false, m_Waiting = false, m_Released = false;
    std::string m_Block;
    int m_Met = 0;
};

class CImportAtGate : public FileLoader::CInputDataImport, private Alg::IImportObserver {
public:
    explicit CImportAtGate(std::shared_ptr<COutageGate> gate) : m_Gate(std::move(gate)) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        m_Queue = observer;
        m_Block = block.BlockName();
        return CInputDataImport::ReadFromBlock(block, this, mayHold);
    }
    bool FlushHeld(Alg::IImportObserver* observer) override {
        m_Queue = observer;
        m_Block.clear();
        return CInputDataImport::FlushHeld(this);
    }

private:
    void OnStep(const int position, const std::string& step, const int total, bool* abort) override {
        if (m_Queue) m_Queue->OnStep(position, step, total, abort);
        m_Gate->Pass(step, m_Block);
    }

    std::shared_ptr<COutageGate> m_Gate;
    Alg::IImportObserver* m_Queue = nullptr;
    std::string m_Block;
};

TEST_F(LinkLost, TheEnginesOutageErrorsRawAndWrappedAreALostLinkEverywhere) {
    const struct {
        int Code;
        const char* Moment;
    } moments[] = {
        {isc_login_error, "a login while the server shuts down"},
        {isc_connect_reject, "a connection the stopping server refuses"},
        {isc_network_error, "no server listening"},
        {isc_att_shutdown, "an attachment the stopping server shuts down"},
    };
    std::set<int> wanted;
    for (const auto& m : moments) wanted.insert(m.Code);
    const std::map<int, std::exception_ptr> met = OutageErrors(wanted);

    // A wrong password stays a refused login: the seats are told to set it.
    try {
        TIBDatabase db;
        db.DatabaseName = m_Connection;
        db.Params = {"user_name=SYSDBA", "password=not-the-password"};
        db.Open();
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const EIBError& e) {
        EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::LoginRefused) << e.what();
        EXPECT_EQ(Except::BoxText(e), e.what());
    }

    auto armed = std::make_shared<CArmedError>();
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool", reports, 20);
    setup.MakeImport = [armed] { return std::unique_ptr<FileLoader::IBlockImport>(new CImportMeetingError(armed)); };
    FileLoader::CFileLoader loader(false, setup);
    ASSERT_TRUE(loader.StartThread());

    int device = 100100;
    const char* const forms[] = {"raw", "in a read frame's words", "in a device write's words around those"};
    for (const auto& moment : moments) {
        const auto found = met.find(moment.Code);
        if (found == met.end()) {
            ADD_FAILURE() << moment.Moment << " (" << moment.Code
                          << ") was never met; other errors: " << ::testing::PrintToString(m_Others);
            continue;
        }
        for (int depth = 0; depth < 3; ++depth) {
            SCOPED_TRACE(std::string(moment.Moment) + ", " + forms[depth]);
            const std::exception_ptr error = depth == 0 ? found->second : Wrapped(found->second, depth);
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::LinkLost) << e.what();
                const std::string box = Except::BoxText(e);
                EXPECT_EQ(box.rfind(Except::LinkLostText, 0), 0u) << box;
            }
            // The trap handler: the guarded block handles it, no file.
            try {
                std::rethrow_exception(error);
            } catch (...) {
                EXPECT_FALSE(SystemHelper::WriteTrap(kWhere));
                EXPECT_EQ(SystemHelper::TrapFilter(kWhere), 1);
            }
            EXPECT_EQ(::Test::TakeTraps(kWhere), 0) << "a trap file for a lost link";

            // The retry ladder: the batch the error broke waits in the queue, uncharged, and is
            // imported by the next pass.
            const auto noon = TvkRecords({2024, 10, 14, 9, 0, 0}, 360, 10, 380);
            const std::string file = m_Folder + "/TVK06_" + std::to_string(++device) + ".tvk";
            Fixture::WriteFile(file, Fixture::Tvk06File(device, noon));
            const size_t mark = LogSize();
            armed->Arm(error);
            loader.InsertFile(file, true, 0);
            ASSERT_TRUE(WaitUntilIdle(loader));
            EXPECT_GE(LogLinesSince(mark, "Файлы оставлены в очереди до следующей попытки"), 1u)
                << "the error never reached the batch";
            EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u) << "the outage was charged to a file";
            EXPECT_FALSE(Exists(file)) << "not imported by the next pass";
            EXPECT_FALSE(Exists(file + ".bad"));
            EXPECT_EQ(reports->Sent(), std::vector<std::string>{});
            const int car = CarOfAddress(std::to_string(device));
            ASSERT_NE(car, 0);
            EXPECT_EQ(ReadStored(car).Points.size(), noon.size());
            EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for a lost link in the import";
            // The next real fault still leaves its trap file: the handled error used up no skip
            // and left none behind.
            try {
                throw std::logic_error("a real fault after the outage");
            } catch (...) {
                EXPECT_TRUE(SystemHelper::WriteTrap(kWhere)) << "a skip announced for the lost link was left over";
            }
            EXPECT_EQ(::Test::TakeTraps(kWhere), 1);
        }
    }
    EXPECT_TRUE(loader.IsRunning());
    loader.StopThread(20000, 1, false, false);
}

// The queue's worker on a server that is stopped and killed again and again while it writes a
// batch, now and then with a reconnect in the middle of the batch that drops its transaction:
// every outage is met by a batch, which waits uncharged; no good file climbs the retry ladder or
// is set aside, every point is stored once, the worker lives on and the queue goes idle.
TEST_F(LinkLost, AQueueOnAServerStoppedAndKilledAgainAndAgainChargesNoGoodFile) {
    std::vector<std::string> files;
    std::map<int, std::set<std::string>> expected;  // the points' times by tracker, Moscow time
    for (int i = 0; i < 16; ++i) {
        const int device = 100200 + i % 4;
        // An hour of 10-second points a file, the files of one tracker one after the other.
        const auto records = TvkRecords({2024, 10, 14, 5 + i / 4, 0, 0}, 360, 10, 400 - i);
        files.push_back(m_Folder + "/TVK06_" + std::to_string(device) + "_" + std::to_string(i) + ".tvk");
        Fixture::WriteFile(files.back(), Fixture::Tvk06File(device, records));
        const std::set<std::string> times = StoredTimes(records);
        expected[device].insert(times.begin(), times.end());
    }
    auto gate = std::make_shared<COutageGate>();
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool", reports, 20);
    setup.MakeImport = [gate] { return std::unique_ptr<FileLoader::IBlockImport>(new CImportAtGate(gate)); };
    FileLoader::CFileLoader loader(false, setup);
    const size_t mark = LogSize();
    for (const std::string& f : files) loader.InsertFile(f, true, 0);
    constexpr int kOutages = 12;
    gate->Arm(false);
    ASSERT_TRUE(loader.StartThread());
    for (int outage = 0; outage < kOutages; ++outage) {
        ASSERT_TRUE(gate->WaitForWorker()) << "outage " << outage << " met no batch";
        if (outage % 2)
            m_Server->Kill();
        else
            m_Server->Stop();
        m_Server->Start();
        // The next outage waits for the batch after this one.
        if (outage + 1 < kOutages) gate->Arm(outage % 3 == 1);
        gate->Release();
    }
    ASSERT_TRUE(WaitUntilIdle(loader));
    EXPECT_TRUE(loader.IsRunning());
    loader.StopThread(20000, 1, false, false);
    EXPECT_EQ(gate->Met(), kOutages);
    // Each outage let its batch wait: no outage passed unmet.
    EXPECT_EQ(LogLinesSince(mark, "файлы оставлены для повторной загрузки"), static_cast<size_t>(kOutages));
    EXPECT_GE(LogLinesSince(mark, "файлы оставлены для повторной загрузки", "Transaction is not active"), 1u)
        << "no batch met its transaction dropped by a reconnect";
    EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u) << "an outage was charged to a good file";
    EXPECT_EQ(reports->Sent(), std::vector<std::string>{}) << "a good file was set aside";
    for (const std::string& f : files) {
        EXPECT_FALSE(Exists(f)) << f << " was not imported";
        EXPECT_FALSE(Exists(f + ".bad")) << f;
    }
    for (const auto& [device, times] : expected) ExpectStoredOnce(device, times);
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

// A batch held for a tracker's next file loses its link as the worker takes another tracker's
// file: the worker's error line names the batch's own files, not the file in hand, and all of
// them are imported once the server is back.
TEST_F(LinkLost, AHeldBatchThatLosesItsLinkIsNamedByItsOwnFiles) {
    const char* const names[] = {"TVK06_100101_20261101", "TVK06_100102_20261101", "TVK06_100102_20261102",
                                 "TVK06_100103_20261101"};
    std::vector<std::string> files;
    std::map<int, std::set<std::string>> expected;  // the points' times by tracker
    for (int i = 0; i < 4; ++i) {
        const int device = std::stoi(std::string(names[i]).substr(6, 6));
        const auto records = TvkRecords({2026, 11, 1 + (i == 2), 6, 0, 0}, 360, 10, 400);
        files.push_back(m_Folder + "/" + names[i] + ".tvk");
        Fixture::WriteFile(files.back(), Fixture::Tvk06File(device, records));
        const std::set<std::string> times = StoredTimes(records);
        expected[device].insert(times.begin(), times.end());
    }
    auto gate = std::make_shared<COutageGate>();
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool", reports, 20);
    setup.MakeImport = [gate] { return std::unique_ptr<FileLoader::IBlockImport>(new CImportAtGate(gate)); };
    FileLoader::CFileLoader loader(false, setup);
    const size_t mark = LogSize();
    // Queued before the worker starts: the first tracker's file is written alone as the second
    // tracker's come, and the second tracker's two files are held for each other.
    for (const std::string& f : files) loader.InsertFile(f, true, 0);
    gate->Arm(false, files[3]);
    ASSERT_TRUE(loader.StartThread());
    ASSERT_TRUE(gate->WaitForWorker()) << "the held batch was not written as the last file came";
    m_Server->Kill();
    m_Server->Start();
    gate->Release();
    ASSERT_TRUE(WaitUntilIdle(loader));
    loader.StopThread(20000, 1, false, false);
    const std::string line = "[CFileLoader::WorkThread,401][E]: Ошибка при загрузке файла ";
    EXPECT_EQ(LogLinesSince(mark, line + files[1] + ", " + files[2] + ": "), 1u) << "the held batch was not named";
    EXPECT_EQ(LogLinesSince(mark, line + files[3]), 0u) << "the file in hand was named";
    EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u);
    for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f << " was not imported";
    for (const auto& [device, times] : expected) ExpectStoredOnce(device, times);
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

}  // namespace
