// A lost link is one kind of error wherever it is met and however the program wrapped it: the
// errors a server on loopback gives as it is stopped, killed and started again (a login while it
// shuts down, a refused connection, a network error, a connection shut down), raw and in the
// program's own words, are a lost link to the trap handler, the boxes and the import's retry
// ladder; an import queue on a server stopped and killed again and again charges no good file.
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

// The queue's worker on a server that is stopped and killed again and again while it imports:
// no good file climbs the retry ladder or is set aside, every point is stored once, the worker
// lives on and the queue goes idle.
TEST_F(LinkLost, AQueueOnAServerStoppedAndKilledAgainAndAgainChargesNoGoodFile) {
    std::vector<std::string> files;
    std::map<int, std::set<std::string>> expected;  // the points' times by tracker, Moscow time
    for (int i = 0; i < 16; ++i) {
        const int device = 100200 + i % 4;
        // An hour of 10-second points a file, the files of one tracker one after the other.
        const auto records = TvkRecords({2024, 10, 14, 5 + i / 4, 0, 0}, 360, 10, 400 - i);
        files.push_back(m_Folder + "/TVK06_" + std::to_string(device) + "_" + std::to_string(i) + ".tvk");
        Fixture::WriteFile(files.back(), Fixture::Tvk06File(device, records));
        for (const auto& r : records)
            expected[device].insert(
                Text(At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour + 3, r.Time.Minute, r.Time.Second)));
    }
    CQueueRig rig(m_Folder + "/rig", 20);
    const size_t mark = LogSize();
    for (const std::string& f : files) rig.Loader->InsertFile(f, true, 0);
    ASSERT_TRUE(rig.Loader->StartThread());
    // Each outage comes once the worker has taken another file: within reads and writes alike.
    for (int outage = 0; outage < 12; ++outage) {
        const int taken = rig.Loader->StatInfo().Taken;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rig.Loader->StatInfo().Taken == taken && rig.Loader->QueueSize() > 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (outage % 2)
            m_Server->Kill();
        else
            m_Server->Stop();
        m_Server->Start();
    }
    ASSERT_TRUE(rig.Idle());
    EXPECT_TRUE(rig.Loader->IsRunning());
    EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u) << "an outage was charged to a good file";
    EXPECT_EQ(rig.Reports->Sent(), std::vector<std::string>{}) << "a good file was set aside";
    for (const std::string& f : files) {
        EXPECT_FALSE(Exists(f)) << f << " was not imported";
        EXPECT_FALSE(Exists(f + ".bad")) << f;
    }
    for (const auto& [device, times] : expected) {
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
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

}  // namespace
