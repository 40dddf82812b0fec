// The import queue on a server on loopback that goes away while a batch continues the car's
// stored series: the batch's files go back to the queue as in any outage, the device-file parser
// says nothing of them (its dates are never judged against a bound it did not set), and the
// batch is imported whole once the server is back.
#include "QueueRig.h"
#include "ServerDatabase.h"
#include "SteppedImport.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/Tick.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

// Stops the server as the worker's batch, past its own line and the parser's one line a file,
// makes its next statement: the first read of the car's stored series.
class CStopAtStoredRead {
public:
    explicit CStopAtStoredRead(::Test::CFirebirdServer& server) : m_Saved(Log::CurrentTestHooks()) {
        State().Reset(&server);
        Log::CLogTestHooks hooks = m_Saved;
        hooks.threadId = &Line;
        hooks.tick = &Tick;
        Log::SetTestHooks(hooks);
    }
    ~CStopAtStoredRead() {
        Log::SetTestHooks(m_Saved);
        State().Reset(nullptr);
    }
    CStopAtStoredRead(const CStopAtStoredRead&) = delete;
    CStopAtStoredRead& operator=(const CStopAtStoredRead&) = delete;

    // On the worker: a preparation of a write (its lines follow), or another step (none of
    // the batch's reading).
    static void Arm(int lines) {
        State().LinesLeft = lines;
        State().Worker = SystemHelper::CurrentThreadId();
    }
    static void Disarm() { State().Worker = 0; }
    static bool Stopped() { return State().Stopped; }

private:
    struct CState {
        ::Test::CFirebirdServer* Server = nullptr;
        std::atomic<int> LinesLeft{0};
        std::atomic<unsigned long> Worker{0};
        std::atomic<bool> Stopped{false};
        void Reset(::Test::CFirebirdServer* server) {
            Server = server;
            LinesLeft = 0;
            Worker = 0;
            Stopped = false;
        }
    };
    static CState& State() {
        static CState state;
        return state;
    }
    // Every line of the trace log asks for its thread's id.
    static unsigned long Line() {
        const unsigned long id = SystemHelper::CurrentThreadId();
        if (State().Worker == id && State().LinesLeft > 0) --State().LinesLeft;
        return id;
    }
    // Every statement's execution reads the tick as it starts.
    static std::uint32_t Tick() {
        CState& s = State();
        if (s.Worker == SystemHelper::CurrentThreadId() && s.LinesLeft == 0 && !s.Stopped.exchange(true)) {
            s.Worker = 0;
            s.Server->Stop();
        }
        return SystemHelper::GetTickCount();
    }

    const Log::CLogTestHooks m_Saved;
};

// The production import; its preparations arm the stop for a batch of two files, its other steps
// disarm it.
class CImportLosingStoredRead : public CSteppedImport {
    void Step(const std::string& step) override {
        if (step == "Подготовка данных")
            CStopAtStoredRead::Arm(3);
        else
            CStopAtStoredRead::Disarm();
    }
};

class ThreadsAndOutages : public CServerDatabaseTest {
protected:
    void SetUp() override {
        ::Test::TakeTraps("");
        StartServerDatabase("threads-outages");
    }
    void TearDown() override {
        CServerDatabaseTest::TearDown();
        ::Test::TakeTraps("");
    }
};

TEST_F(ThreadsAndOutages, AStoredSeriesReadThatMeetsALostLinkStopsTheParseAndReturnsTheBatch) {
    const int device = 100410;
    // The noon's hour is stored; the morning's two hours come later and join it.
    const std::string noon = m_Folder + "/TVK06_100410_noon.tvk";
    Fixture::WriteFile(noon, Fixture::Tvk06File(device, TvkRecords({2026, 11, 1, 9, 0, 0}, 360, 10, 380)));
    {
        CQueueRig rig(m_Folder + "/rig", 200);
        ASSERT_TRUE(rig.Run({noon}));
    }
    ASSERT_NE(CarOfAddress(std::to_string(device)), 0);
    const int before = static_cast<int>(ReadStored(CarOfAddress(std::to_string(device))).Points.size());
    // Another tracker's file first: the car's two files after it are held for each other.
    const std::string other = m_Folder + "/TVK06_100411_0600.tvk";
    Fixture::WriteFile(other, Fixture::Tvk06File(100411, TvkRecords({2026, 11, 1, 6, 0, 0}, 360, 10, 300)));
    const std::vector<std::string> morning{m_Folder + "/TVK06_100410_0600.tvk", m_Folder + "/TVK06_100410_0700.tvk"};
    Fixture::WriteFile(morning[0], Fixture::Tvk06File(device, TvkRecords({2026, 11, 1, 6, 0, 0}, 360, 10, 410)));
    Fixture::WriteFile(morning[1], Fixture::Tvk06File(device, TvkRecords({2026, 11, 1, 7, 0, 0}, 360, 10, 400)));

    auto reports = std::make_shared<CKeptReports>();
    FileLoader::CLoaderSetup setup = KeptQueueSetup(m_Folder + "/spool", reports, 200);
    setup.MakeImport = [] { return std::unique_ptr<FileLoader::IBlockImport>(new CImportLosingStoredRead); };
    FileLoader::CFileLoader loader(false, setup);
    const size_t mark = LogSize();
    {
        CStopAtStoredRead stop(*m_Server);
        // Queued before the worker starts: the car's two files are written together, alone.
        loader.InsertFile(other, true, 0);
        for (const std::string& f : morning) loader.InsertFile(f, true, 0);
        ASSERT_TRUE(loader.StartThread());
        WaitFor(loader, [&] { return LogLinesSince(mark, "Файлы оставлены в очереди до следующей попытки") > 0; });
        ASSERT_TRUE(CStopAtStoredRead::Stopped()) << "the batch never read the stored series";
        ASSERT_EQ(LogLinesSince(mark, "Файлы оставлены в очереди до следующей попытки"), 1u)
            << "the batch did not go back to the queue";
        m_Server->Start();
        ASSERT_TRUE(WaitUntilIdle(loader));
        loader.StopThread(20000, 1, false, false);
    }
    EXPECT_LE(LogLinesSince(mark, "CTvk06Parser"), 1u) << "the parser went on after the stored series was lost";
    EXPECT_EQ(LogLinesSince(mark, "Превышение максимально возможной даты"), 0u);
    EXPECT_EQ(LogLinesSince(mark, "файлы оставлены для повторной загрузки"), 1u)
        << "the batch's failure was not taken as an outage";
    EXPECT_EQ(LogLinesSince(mark, "Повторная попытка"), 0u) << "the outage was charged to a file";
    EXPECT_EQ(reports->Sent(), std::vector<std::string>{}) << "a file was set aside";
    for (const std::string& f : morning) EXPECT_FALSE(Exists(f)) << f << " was not imported";
    EXPECT_FALSE(Exists(other));
    EXPECT_GE(ReadStored(CarOfAddress(std::to_string(device))).Points.size(), static_cast<size_t>(before + 720));
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

// The queue's worker retries a file while the server is away or refuses the seats' password: the
// first retry's line holds the whole record, each one after it the file and the state, short.
TEST_F(ThreadsAndOutages, TheQueuesRetryLinesAfterTheFirstAreShort) {
    const struct {
        const char* Name;
        bool Refused;       // the pool's password refused; otherwise the server stopped
        const char* State;  // the words of each short line
    } rows[] = {{"the seats' password refused", true, ": сервер не принимает пароль"},
                {"the server stopped", false, ": нет связи с сервером"}};
    int device = 100420;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string file = m_Folder + "/TVK06_" + std::to_string(++device) + ".tvk";
        Fixture::WriteFile(file, Fixture::Tvk06File(device, TvkRecords({2026, 11, 2, 6, 0, 0}, 360, 10, 400)));
        auto reports = std::make_shared<CKeptReports>();
        FileLoader::CFileLoader loader(false, KeptQueueSetup(m_Folder + "/spool", reports, 20));
        if (r.Refused)
            ::Test::PointPoolAt(m_Connection, m_Server->User(), "not-the-password");
        else
            m_Server->Stop();
        const size_t mark = LogSize();
        const std::string worker = "[CFileLoader::WorkThread][E]: ", name = std::filesystem::path(file).filename();
        loader.InsertFile(file, true, 0);
        ASSERT_TRUE(loader.StartThread());
        WaitFor(loader, [&] { return LogLinesSince(mark, worker, name) >= 5; });
        if (r.Refused)
            ::Test::PointPoolAt(m_Connection, m_Server->User(), m_Server->Password());
        else
            m_Server->Start();
        ASSERT_TRUE(WaitUntilIdle(loader));
        loader.StopThread(20000, 1, false, false);

        // The worker's lines of the file: each retry's.
        const std::vector<std::string> lines = LogLinesWith(mark, worker, name);
        ASSERT_GE(lines.size(), 5u);
        if (r.Refused) {
            EXPECT_GT(lines[0].size(), 200u) << "the first line does not hold the whole record: " << lines[0];
        }
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_LT(lines[i].size(), 200u) << lines[i];
            EXPECT_NE(lines[i].find(r.State), std::string::npos) << lines[i];
        }
        EXPECT_FALSE(Exists(file)) << "not imported once the server took the login again";
        EXPECT_EQ(reports->Sent(), std::vector<std::string>{}) << "the file was set aside";
    }
}

}  // namespace
