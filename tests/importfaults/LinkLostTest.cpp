// A lost link is one kind of error wherever it is met and however the program wrapped it: the
// errors a server on loopback gives as it is stopped, killed and started again (a login while it
// shuts down, a refused connection, a network error, a connection shut down), raw and in the
// program's own words, are a lost link to the trap handler, the boxes and the import's retry
// ladder; an import queue on a server stopped and killed again and again charges no good file,
// also when a reconnect in the middle of a batch dropped the batch's transaction; a batch that
// lost its link is named by its own files in every line; a new car's notice to the other seats
// that met an outage is given once the link is back.
#include "QueueRig.h"
#include "ServerDatabase.h"
#include "calccore/import/FileLoaderImport.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/LastChangesCache.h"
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Writes the tracker's file of the records; the times its points are stored at join `expected`.
void WriteTrackerFile(const std::string& path, int device, const std::vector<Fixture::TvkRecord>& records,
                      std::map<int, std::set<std::string>>& expected) {
    Fixture::WriteFile(path, Fixture::Tvk06File(device, records));
    const std::set<std::string> times = StoredTimes(records);
    expected[device].insert(times.begin(), times.end());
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

// What CImportAtGate passes as a held batch's flush begins, before the flush takes its
// connection, and the block it names for the steps of such a flush.
const char* const kFlushBegins = "flush of the held batch begins";
const char* const kHeldFlush = "the held batch's flush";

// The production import; armed, the worker stops at its next step of the given name ("Вставка
// данных" unless told; of a batch flushed while the given block is read, or of the held batch
// flushed alone for kHeldFlush, when one is named) until the test has taken the server away
// (and brought it back). Asked to, the worker then takes its connection from the pool, which
// reconnects, as the batch's next reader would: the batch's transaction is dropped with the
// old link.
class COutageGate {
public:
    // Arms the gate for one outage.
    void Arm(bool reconnect, const std::string& block = std::string(), const std::string& step = "Вставка данных") {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Armed = true;
        m_Reconnect = reconnect;
        m_Block = block;
        m_Step = step;
    }
    // Until the worker stands at the gate; false when it does not come within a minute.
    bool WaitForWorker() {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::minutes(5), [&] { return m_Waiting; });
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
            if (!m_Armed || step != m_Step || (!m_Block.empty() && block != m_Block)) return;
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
    std::string m_Block, m_Step;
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
        m_Block = kHeldFlush;
        m_Gate->Pass(kFlushBegins, m_Block);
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

// The kept queue in the folder, whose imports pass the gate at each step of their writes.
FileLoader::CLoaderSetup GatedQueueSetup(const std::string& folder, const std::shared_ptr<COutageGate>& gate,
                                         const std::shared_ptr<CKeptReports>& reports) {
    FileLoader::CLoaderSetup setup = KeptQueueSetup(folder + "/spool", reports, 20);
    setup.MakeImport = [gate] { return std::unique_ptr<FileLoader::IBlockImport>(new CImportAtGate(gate)); };
    return setup;
}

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

// A command that reads settings again and again in an outage, as opening a view does: the
// record of each kind is logged once per outage, the later reads raising the same words
// silently, and the next outage logs it anew.
TEST_F(LinkLost, EachKindOfRecordIsLoggedOncePerOutage) {
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    int base = 3000;
    // Each read asks the server: a range of settings not read before.
    const auto failed = [&](const std::function<void(int)>& read) {
        try {
            read(base += 100);
            ADD_FAILURE() << "a read without a server";
        } catch (const std::exception& e) {
            EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::LinkLost) << e.what();
            return std::string(e.what());
        }
        return std::string();
    };
    const auto user = [&](int at) { config.UserParams(9123, at); };
    const auto car = [&](int at) { config.CarParam(9123, at, "", 9123); };
    const char* const userRecord = "Descript: Ошибка при получении параметров пользователя, Ext: ";
    const char* const carRecord = "Descript: Ошибка при получении параметров машины, Ext: ";
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE("outage " + std::to_string(outage));
        user(base += 100);  // the link up
        m_Server->Stop();
        const size_t mark = LogSize();
        const std::string first = failed(user);
        failed(car);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(failed(user).substr(0, first.find('\r')), first.substr(0, first.find('\r')))
                << "a read held back says other words";
            failed(car);
        }
        EXPECT_EQ(LogLinesSince(mark, userRecord), 1u) << ::testing::PrintToString(LogLinesWith(mark, "Descript: "));
        EXPECT_EQ(LogLinesSince(mark, carRecord), 1u) << ::testing::PrintToString(LogLinesWith(mark, "Descript: "));
        m_Server->Start();
    }
    EXPECT_EQ(::Test::TakeTraps(""), 0);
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
        WriteTrackerFile(files.back(), device, records, expected);
    }
    auto gate = std::make_shared<COutageGate>();
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CFileLoader loader(false, GatedQueueSetup(m_Folder, gate, reports));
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

// The failed loads the log tells of since the mark ("Ошибка при загрузке файла <names>: ..."):
// the place that wrote each line, and the names it gives.
std::vector<std::pair<std::string, std::string>> FailedLoadsSince(size_t mark) {
    const std::string words = "Ошибка при загрузке файла ";
    std::vector<std::pair<std::string, std::string>> loads;
    for (const std::string& line : LogLinesWith(mark, words)) {
        const size_t at = line.find(words);
        const size_t place = line.rfind('[', line.rfind("][E]", at));
        const size_t names = at + words.size();
        loads.emplace_back(place == std::string::npos ? std::string() : line.substr(place, at - place),
                           line.substr(names, line.find(": ", names) - names));
    }
    return loads;
}

// Until the log holds a line with the text since the mark; false when none comes within a minute.
bool WaitForLogLine(size_t mark, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (LogLinesSince(mark, text) == 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The log's lines with the text since the mark whose record's parts run together: a part break
// ("\r") left inside the line, which a viewer shows as one word ("…tvkNo such file").
std::vector<std::string> JoinedLogLines(size_t mark, const std::string& text) {
    return LogLinesWith(mark, text, "\r");
}

// A batch of one tracker's two files, held for each other, loses its link at each moment of its
// write: when it is written as the next tracker's file is read (also before its write has begun,
// with the read's connection taken), and when it is flushed alone as the path queued after it is
// gone (before the flush has its connection). Every line about the failed load names the batch's
// own files, never the file in hand nor the batch's first alone; the batch waits uncharged, and
// all of it is imported once the server is back.
TEST_F(LinkLost, AHeldBatchThatLosesItsLinkIsNamedByItsOwnFiles) {
    const struct {
        const char* Moment;
        const char* Step;        // where the worker is held while the server goes
        bool NextTracker;        // queued last: the next tracker's file, or a gone path of the batch's
        bool Kill;               // killed and started again at once, or stopped until the batch failed
        const char* ReaderLine;  // the import's own line about the load, besides the worker's
    } moments[] = {
        {"killed as the batch is written while the next tracker's file is read", "Вставка данных", true, true,
         "[CInputDataAlg::ReadPackets,320][E]: "},
        {"stopped once the next tracker's read has its connection, before the batch's write begins",
         "Подготовка данных", true, false, "[CInputDataAlg::ReadPackets,320][E]: "},
        {"stopped as the batch is flushed alone, before the flush has its connection", kFlushBegins, false, false,
         nullptr},
        {"killed as the batch is flushed alone and written", "Вставка данных", false, true,
         "[CInputDataAlg::FlushHeld,340][E]: "},
    };
    const std::string workerLine = "[CFileLoader::WorkThread,401][E]: ";
    int base = 100100;
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.Moment);
        base += 10;
        const std::string first = std::to_string(base + 1), held = std::to_string(base + 2);
        const std::string next = std::to_string(base + 3);
        const std::string names[] = {"TVK06_" + first + "_20261101", "TVK06_" + held + "_20261101",
                                     "TVK06_" + held + "_20261102", "TVK06_" + next + "_20261101"};
        std::vector<std::string> files;
        std::map<int, std::set<std::string>> expected;  // the points' times by tracker
        for (int i = 0; i < 4; ++i) {
            files.push_back(m_Folder + "/" + names[i] + ".tvk");
            if (i == 3 && !moment.NextTracker) {
                files.back() = m_Folder + "/gone_" + held + ".tvk";
                continue;
            }
            const int device = std::stoi(names[i].substr(6, 6));
            const auto records = TvkRecords({2026, 11, 1 + (i == 2), 6, 0, 0}, 360, 10, 400);
            WriteTrackerFile(files.back(), device, records, expected);
        }
        const std::string batch = files[1] + ", " + files[2];
        auto gate = std::make_shared<COutageGate>();
        auto reports = std::make_shared<CKeptReports>();
        FileLoader::CFileLoader loader(false, GatedQueueSetup(m_Folder, gate, reports));
        const size_t mark = LogSize();
        // Queued before the worker starts: the first tracker's file is written alone as the
        // second tracker's come, and the second tracker's two files are held for each other.
        for (const std::string& f : files) loader.InsertFile(f, true, 0);
        gate->Arm(false, moment.NextTracker ? files[3] : std::string(kHeldFlush), moment.Step);
        ASSERT_TRUE(loader.StartThread());
        ASSERT_TRUE(gate->WaitForWorker()) << "the worker never came to the moment";
        if (moment.Kill) {
            m_Server->Kill();
            m_Server->Start();
            gate->Release();
        } else {
            m_Server->Stop();
            gate->Release();
            ASSERT_TRUE(WaitForLogLine(mark, workerLine + "Ошибка при загрузке файла ")) << "the batch never failed";
            m_Server->Start();
        }
        ASSERT_TRUE(WaitUntilIdle(loader));
        loader.StopThread(20000, 1, false, false);

        const auto loads = FailedLoadsSince(mark);
        EXPECT_EQ(LogLinesSince(mark, workerLine + "Ошибка при загрузке файла " + batch + ": "), 1u)
            << "the worker's line does not name the batch";
        if (moment.ReaderLine) {
            EXPECT_EQ(LogLinesSince(mark, moment.ReaderLine + std::string("Ошибка при загрузке файла ") + batch + ": "),
                      1u)
                << "the reader's line does not name the batch";
        }
        for (const auto& [place, named] : loads) EXPECT_EQ(named, batch) << "named by " << place;
        EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u) << "the outage was charged to a file";
        EXPECT_EQ(reports->Sent(), std::vector<std::string>{}) << "a file was set aside";
        for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f << " was not imported";
        for (const auto& [device, times] : expected) ExpectStoredOnce(device, times);
        EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
    }
}

// Runs one statement in a transaction of its own on the test's attachment.
void Execute(TIBDatabase& db, const std::string& sql) {
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&tr);
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
    tr.Commit();
}

std::int64_t Generator(TIBDatabase& db, const std::string& name) {
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&tr);
    q.SetSQL("select gen_id(" + name + ", 0) from rdb$database");
    q.ExecQuery();
    const std::int64_t value = q.Fields(0).AsInt64();
    q.Close();
    tr.Commit();
    return value;
}

// A new car's rows move the cars version before its batch commits, so another seat may read its
// car list in between and not see the car; the move made after the commit tells it to read
// again. Here the link goes exactly then (the move waits on a row the test holds until the
// server is stopped): once the server is back, the queue's worker, with nothing else queued,
// makes the move, and the other seat's list shows the car.
TEST_F(LinkLost, ANewCarImportedJustBeforeAnOutageIsSeenByAnotherSeatOnceTheLinkIsBack) {
    auto admin = std::make_unique<TIBDatabase>();
    admin->DatabaseName = m_Connection;
    admin->Params = {"user_name=SYSDBA", "password=" + m_Server->Password()};
    admin->Open();
    // The move inserts a car named "fake" and rolls it back: the test's trigger says so and then
    // waits for the row it holds.
    Execute(*admin, "create sequence GEN_TEST_MOVE_HELD");
    Execute(*admin, "create table TestMoveGate (N integer)");
    Execute(*admin, "insert into TestMoveGate (N) values (0)");
    Execute(*admin,
            "create trigger TR_TestMoveHeld for Cars active before insert position 0 as declare v bigint; begin "
            "if (new.Name = 'fake') then begin v = gen_id(GEN_TEST_MOVE_HELD, 1); update TestMoveGate set N = N + 1; "
            "end end");
    auto holder = std::make_unique<TIBDatabase>();
    holder->DatabaseName = m_Connection;
    holder->Params = admin->Params;
    holder->Open();
    auto hold = std::make_unique<TIBTransaction>(holder.get());
    hold->StartTransaction();
    {
        TIBSQL q(hold.get());
        q.SetSQL("update TestMoveGate set N = N + 1");
        q.ExecQuery();
        q.Close();
    }

    // The other seat is this thread, with its own connection: it reads its car list again when
    // its last-changes cache says the cars version moved, as the main window's refresh does.
    DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    struct CRestore {
        ~CRestore() { DB::CLastChangesCache::SetValidTimeSource(nullptr); }
    } restore;
    DB::CLastChangesCache seat;
    Car::CCarsRef cars;
    const int device = 100141;
    const std::string carName = Alg::CInputDataAlg::NewCarName(std::to_string(device));
    auto listed = [&] {
        return std::any_of(cars.Begin(), cars.End(), [&](const Car::CCar& car) { return car.Name() == carName; });
    };
    auto refresh = [&] {
        if (seat.IsCarsChanged()) cars.Refresh();
    };
    refresh();
    ASSERT_FALSE(listed());

    const std::string file = m_Folder + "/TVK06_" + std::to_string(device) + ".tvk";
    Fixture::WriteFile(file, Fixture::Tvk06File(device, TvkRecords({2026, 11, 3, 6, 0, 0}, 360, 10, 410)));
    auto gate = std::make_shared<COutageGate>();
    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CFileLoader loader(false, GatedQueueSetup(m_Folder, gate, reports));
    const size_t mark = LogSize();
    gate->Arm(false, file);
    loader.InsertFile(file, true, 0);
    ASSERT_TRUE(loader.StartThread());
    ASSERT_TRUE(gate->WaitForWorker()) << "the new car's batch was not written";
    // The seat looks while the batch is written: the version moved, the car is not committed.
    ASSERT_TRUE(seat.IsCarsChanged()) << "the new car's rows did not move the cars version";
    cars.Refresh();
    EXPECT_FALSE(listed()) << "a car seen before its batch committed";
    gate->Release();

    // The batch has committed and its move waits: the server goes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (Generator(*admin, "GEN_TEST_MOVE_HELD") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(Generator(*admin, "GEN_TEST_MOVE_HELD"), 0) << "the move after the commit was never made";
    m_Server->Stop();
    hold.reset();
    holder.reset();
    admin.reset();
    ASSERT_TRUE(WaitForLogLine(mark, "[CInputDataAlg::FlushPackets,560][E]: ")) << "the move met no outage";
    EXPECT_EQ(JoinedLogLines(mark, "[CInputDataAlg::FlushPackets,560][E]: "), std::vector<std::string>{});
    m_Server->Start();

    // The seat looks again and again, as its refresh timer would, until the car is listed.
    bool seen = false;
    const auto seenBy = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!seen && std::chrono::steady_clock::now() < seenBy) {
        try {
            refresh();
            seen = listed();
        } catch (const std::exception&) {
            // The seat's own connection reconnects at its next look.
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen) << "the other seat was never told of the new car";
    EXPECT_EQ(LogLinesSince(mark, "Уведомление о новой машине будет отправлено после восстановления связи"), 1u);
    EXPECT_EQ(LogLinesSince(mark, "Уведомление о новой машине отправлено после восстановления связи"), 1u);
    ASSERT_TRUE(WaitUntilIdle(loader));
    loader.StopThread(20000, 1, false, false);
    EXPECT_FALSE(Exists(file)) << "the new car's file was not imported";
    EXPECT_EQ(reports->Sent(), std::vector<std::string>{});
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

}  // namespace
