// The worker and the guard running, with a scripted import and a clock whose periods the test
// releases: outcomes settled by the worker, and a hang that leads to cancellation, a report
// and the service restart.
#include "QueueFakes.h"
#include "foundation/SystemHelper/ExePath.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace QueueTest;
using FileLoader::CFileLoader;

class CCountingObserver : public FileLoader::IFileLoaderObserver {
public:
    void OnFileLoaded(Alg::CInputDataAlg*) override { ++Calls; }
    std::atomic<int> Calls{0};
};

class ImportWorker : public ::testing::Test {
protected:
    void SetUp() override { m_Dir = ::Test::MakeTempFolder("importworker"); }
    void TearDown() override {
        m_Rig.reset();
        fs::remove_all(m_Dir);
    }
    void Make(bool guard, int retryPauseMs = 30000) {
        fs::create_directory(m_Dir + "/spool");
        ::chmod((m_Dir + "/spool").c_str(), 0700);
        m_Rig = std::make_unique<CLoaderRig>(m_Dir, guard, 100, retryPauseMs);
    }
    CFileLoader& Loader() { return *m_Rig->Loader; }
    CScript& Script() { return m_Rig->Script; }
    std::string File(const std::string& name) {
        std::ofstream(m_Dir + "/" + name, std::ios::binary) << name;
        return m_Dir + "/" + name;
    }
    bool Idle() {
        return WaitUntil([&] { return Loader().QueueSize() == 0 && Loader().StatInfo().InProcess == 0; });
    }

    std::string m_Dir;
    std::unique_ptr<CLoaderRig> m_Rig;
};

TEST_F(ImportWorker, SettlesEachOutcome) {
    Make(false);
    CCountingObserver observer;
    Loader().AttachObserver(&observer);
    const std::string ok = File("ok.tvk"), raises = File("raises.tvk"), fails = File("fails.tvk");
    Script().Set(raises, {EOutcome::Throw});  // then Ok at priority 10
    Script().Set(fails, {EOutcome::Fail, EOutcome::Fail, EOutcome::Fail, EOutcome::Fail, EOutcome::Fail});
    ASSERT_TRUE(Loader().StartThread());
    for (const std::string& f : {ok, raises, fails}) Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Idle());
    const FileLoader::CStatInfo s = Loader().StatInfo();
    EXPECT_EQ(s.Loaded, 2);
    EXPECT_EQ(s.Errors, 1);
    EXPECT_EQ(s.Taken, 1 + 2 + 5);
    EXPECT_EQ(observer.Calls, 2);
    EXPECT_FALSE(fs::exists(ok));
    EXPECT_FALSE(fs::exists(raises));
    EXPECT_TRUE(fs::exists(fails + ".bad"));
    EXPECT_EQ(m_Rig->Reporter->Files(), std::vector<std::string>{fails + ".bad"});
    const auto reads = Script().ReadsSoFar();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), raises), 2) << "one retry after a raise, not two";

    Loader().DetachObserver(&observer);
    Loader().InsertFile(File("after.tvk"), true, 0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(observer.Calls, 2);
}

TEST_F(ImportWorker, HeldBlocksNeverStayInProcess) {
    Make(false);
    const std::string a = File("a.tvk"), b = File("b.tvk"), c = File("c.tvk"), d = File("d.tvk");
    Script().Set(a, {EOutcome::Hold});
    Script().Set(b, {EOutcome::Hold});
    Script().Set(c, {EOutcome::Throw, EOutcome::Ok});  // the import drops a and b with it
    for (const std::string& f : {a, b, c}) Loader().InsertFile(f, false, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(a)));
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(b)));
    // Dropped by the import, they went back into the queue and were read again.
    const auto reads = Script().ReadsSoFar();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), a), 2);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), b), 2);
    EXPECT_EQ(Loader().StatInfo().Loaded, 3);

    // Held when the worker stops (while the block after it is read): back in the queue, not
    // stuck. Both are queued while the worker rests, so that it takes d with e waiting.
    ASSERT_TRUE(Loader().StopThread(2000, 1, false, false));
    const std::string e = File("e.tvk");
    Script().Set(d, {EOutcome::Hold});
    Script().Set(e, {EOutcome::UntilStop});
    Loader().InsertFile(d, true, 0);
    Loader().InsertFile(e, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] { return Script().ReadsSoFar().back() == e; }));
    ASSERT_TRUE(Loader().StopThread(2000, 1, false, false));
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(d)));
    EXPECT_GE(Loader().QueueSize(), 2);
    EXPECT_TRUE(Script().FlushesSoFar().empty()) << "a stopping worker writes nothing more";
    Loader().ClearQueue();
}

// A stop that comes after a batch was written and before its files were removed: every file it
// wrote is removed all the same, counted as loaded, and none goes back into the queue.
TEST_F(ImportWorker, AStopBetweenABatchWriteAndItsRemovalLeavesNoWrittenFile) {
    Make(false);
    const std::string a = File("a.tvk"), b = File("b.tvk"), c = File("c.tvk");
    Script().Set(a, {EOutcome::Hold});
    Script().Set(b, {EOutcome::WriteThenStop});
    Loader().InsertFile(a, true, 0);
    Loader().InsertFile(b, true, 0);
    Loader().InsertFile(c, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(Script().Mutex);
        return Script().Written;
    }));
    ASSERT_TRUE(Loader().StopThread(2000, 1, false, false));
    EXPECT_FALSE(fs::exists(a)) << "written, still in the queue folder";
    EXPECT_FALSE(fs::exists(b)) << "written, still in the queue folder";
    EXPECT_TRUE(fs::exists(c)) << "never read";
    EXPECT_EQ(Loader().StatInfo().Loaded, 2);
    EXPECT_EQ(Loader().QueueSize(), 1) << "only the block never read waits";
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(a)));
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(b)));
    Loader().ClearQueue();
}

// A block is held only for blocks that follow it: when those are dropped (their file is gone)
// or fail and go to the background, the held batch is written at once, never left in process.
TEST_F(ImportWorker, HeldBatchIsWrittenWhenNothingCanJoinIt) {
    struct Row {
        const char* Name;
        std::vector<std::pair<const char*, std::vector<EOutcome>>> Files;  // "-" first: never on disk
        int FlushFails;
        std::vector<const char*> Written;      // files imported (owned: deleted)
        std::vector<const char*> Quarantined;  // files ending as .bad
        size_t Flushes;
    };
    const auto F = EOutcome::Fail;
    const std::vector<Row> rows = {
        {"the next path no longer exists", {{"a", {EOutcome::Hold}}, {"-gone", {}}}, 0, {"a"}, {}, 1},
        {"the next block fails for good", {{"a", {EOutcome::Hold}}, {"b", {F, F, F, F, F}}}, 0, {"a"}, {"b"}, 1},
        {"the next block raises once",
         {{"a", {EOutcome::Hold}}, {"b", {EOutcome::Throw, EOutcome::Ok}}},
         0,
         {"a", "b"},
         {},
         0},  // the import drops what it held with the raise: a is read again
        {"two held, the first fails in the flush",
         {{"a", {EOutcome::Hold, F, F, F, F}}, {"b", {EOutcome::Hold}}, {"-gone", {}}},
         1,
         {"b"},
         {"a"},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TearDown();
        SetUp();
        Make(false);
        Script().FlushFails = row.FlushFails;
        std::vector<std::string> paths;
        for (const auto& [name, outcomes] : row.Files) {
            const std::string path = name[0] == '-' ? m_Dir + "/" + (name + 1) : File(name);
            std::lock_guard<std::mutex> lock(Script().Mutex);
            Script().Outcomes[path] = std::deque<EOutcome>(outcomes.begin(), outcomes.end());
            paths.push_back(path);
        }
        for (const std::string& p : paths) Loader().InsertFile(p, true, 0);
        ASSERT_TRUE(Loader().StartThread());
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Loader().StatInfo().InProcess, 0);
        EXPECT_EQ(Loader().StatInfo().Loaded, static_cast<int>(row.Written.size()));
        for (const char* name : row.Written) EXPECT_FALSE(fs::exists(m_Dir + "/" + name)) << name;
        for (const char* name : row.Quarantined) EXPECT_TRUE(fs::exists(m_Dir + "/" + name + ".bad")) << name;
        std::lock_guard<std::mutex> lock(Script().Mutex);
        EXPECT_EQ(Script().Flushes.size(), row.Flushes);
    }
}

// A held block whose file another importer took while the worker turned to the next block:
// it is let go before that read, not reported as written with it.
TEST_F(ImportWorker, AHeldBlockWhoseFileVanishedIsLetGoBeforeTheNextRead) {
    Make(false);
    CCountingObserver observer;
    Loader().AttachObserver(&observer);
    const std::string a = File("a.tvk"), b = File("b.tvk");
    Script().Set(a, {EOutcome::Hold});
    Script().BeforeRead = [a](int check) {
        if (check == 2) fs::remove(a);  // just before b is read
    };
    for (const std::string& f : {a, b}) Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Script().ReadsSoFar(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(Loader().StatInfo().Loaded, 1) << "the vanished file counted as written";
    EXPECT_EQ(observer.Calls, 1);
    EXPECT_FALSE(fs::exists(b));
    Loader().DetachObserver(&observer);
}

// Each failed flush sets one block of the batch aside: the flushes go on until the batch as it
// was first found could have been written block by block, the last block written alone.
TEST_F(ImportWorker, FlushesOfAShrinkingBatchGoOnToItsLastBlock) {
    Make(false);
    const std::string a = File("a.tvk"), b = File("b.tvk"), c = File("c.tvk");
    for (const std::string& f : {a, b, c}) Script().Set(f, {EOutcome::Hold});
    Script().FlushFails = 2;
    for (const std::string& f : {a, b, c}) Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Script().FlushesSoFar(), (std::vector<size_t>{3, 2, 1})) << "the batch was given up early";
    EXPECT_EQ(Loader().StatInfo().Loaded, 3);  // a and b on their second reads
    for (const std::string& f : {a, b, c}) EXPECT_FALSE(fs::exists(f)) << f;
}

// The reason beside a quarantined file and the worker's log line show an error record's
// description and detail apart.
TEST_F(ImportWorker, QuarantineReasonKeepsTheRecordsPartsApart) {
    Make(false);
    const std::string f = File("a03_wrongheader_100102.tvk");
    Script().ThrowText = "Ошибка при загрузке файла " + f + "\rNo such file or directory";
    Script().Set(f, {EOutcome::Throw, EOutcome::Throw, EOutcome::Throw, EOutcome::Throw, EOutcome::Throw});
    const ::Test::CLogLines log;
    Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    std::ifstream in(f + ".bad.reason");
    std::stringstream reason;
    reason << in.rdbuf();
    EXPECT_EQ(reason.str(), "Ошибка при загрузке файла " + f + ": No such file or directory\n");
    EXPECT_GE(log.Count("[CFileLoader::WorkThread,401][E]: Ошибка при загрузке файла " + f +
                        ": Ошибка при загрузке файла " + f + ": No such file or directory"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Text().find('\r'), std::string::npos) << log.Text();
}

// The batch held for another tracker fails while a new block is read: the new block is
// neither bad nor held, and must still end imported.
TEST_F(ImportWorker, ABlockInHandWhenTheHeldBatchFailsIsReadAgain) {
    Make(false);
    const std::string damaged = File("damaged.tvk"), held = File("held.tvk"), good = File("good.tvk");
    Script().Set(damaged, {EOutcome::Hold, EOutcome::Fail, EOutcome::Fail, EOutcome::Fail, EOutcome::Fail});
    Script().Set(held, {EOutcome::Hold});
    Script().Set(good, {EOutcome::FailHeldBatch});
    for (const std::string& f : {damaged, held, good}) Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    const auto reads = Script().ReadsSoFar();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), good), 2);
    EXPECT_FALSE(fs::exists(good)) << "imported, then removed as an owned file";
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(fs::exists(damaged + ".bad"));
    EXPECT_EQ(Loader().StatInfo().Loaded, 2);
    EXPECT_EQ(Loader().StatInfo().InProcess, 0);
}

// Blocks the worker took and sends back unwritten (no database before their read; a held batch
// whose link was lost as it was written, with the block in hand) are the next ones taken, in the
// order they were first taken, before the later files of the producer that queued them all. The
// failed batch's log line names the batch's own blocks, not the block in hand.
TEST_F(ImportWorker, BlocksSentBackAreTakenNextInTheOrderTheyWereTaken) {
    const struct {
        const char* Name;
        bool NoDatabase;  // else the held batch loses its link
        std::vector<std::string> Reads;
    } rows[] = {
        {"no database before the first two reads", true, {"x3", "x1", "x2", "y1", "y2"}},
        {"a held batch's link lost with a block in hand", false, {"x3", "x1", "x2", "x3", "x1", "x2", "y1", "y2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        m_Rig.reset();
        Make(false, 1);
        // Queued in this order, which is not the order of their names.
        std::vector<std::string> files;
        for (const char* name : {"x3", "x1", "x2", "y1", "y2"}) files.push_back(File(name));
        if (row.NoDatabase) {
            Script().BeforeRead = [](int check) {
                if (check <= 2) throw std::runtime_error("no database");
            };
        } else {
            Script().Set(files[0], {EOutcome::Hold});
            Script().Set(files[1], {EOutcome::Hold});
            Script().Set(files[2], {EOutcome::LoseHeldBatch});
        }
        ::Test::CLogLines log;
        for (const std::string& f : files) Loader().InsertFile(f, true, 0);
        ASSERT_TRUE(Loader().StartThread());
        ASSERT_TRUE(Idle());
        std::vector<std::string> reads;
        for (const std::string& path : Script().ReadsSoFar()) reads.push_back(fs::path(path).filename().string());
        EXPECT_EQ(reads, row.Reads);
        for (const std::string& f : files) EXPECT_FALSE(fs::exists(f)) << f << " was not imported";
        EXPECT_EQ(log.Count("Повторная попытка"), 0u);
        if (!row.NoDatabase) {
            EXPECT_EQ(log.Count("Ошибка при загрузке файла " + files[0] + ", " + files[1] + ": connection lost"), 1u)
                << log.Text();
            EXPECT_EQ(log.Count("Ошибка при загрузке файла " + files[2]), 0u) << "the block in hand was named";
        }
        Loader().StopThread(20000, 1, false, false);
    }
}

TEST_F(ImportWorker, MayHoldOnlyWhileForegroundBlocksWait) {
    Make(false);
    Loader().InsertBlock(MemBlock("first", {}), false, 0);
    Loader().InsertBlock(MemBlock("second", {}), false, 0);
    Loader().InsertBlock(MemBlock("background", {}), false, 10);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Idle());
    std::lock_guard<std::mutex> lock(Script().Mutex);
    EXPECT_EQ(Script().Reads, (std::vector<std::string>{"mem:first", "mem:second", "mem:background"}));
    EXPECT_EQ(Script().MayHold, (std::vector<bool>{true, false, false}));
}

TEST_F(ImportWorker, LeftoverMetaTransactionStopsTheWorker) {
    Make(false);
    {
        std::lock_guard<std::mutex> lock(Script().Mutex);
        Script().Metas = 1;
    }
    auto traps = [] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(SystemHelper::ExecutableFolder()))
            if (e.path().filename().string().rfind("StackTrap_", 0) == 0) names.insert(e.path().string());
        return names;
    };
    const std::set<std::string> before = traps();
    const std::string f = File("m.tvk");
    Loader().InsertFile(f, true, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] { return !Loader().IsRunning(); }));
    // The worker's own stack is written as a trap file (removed again here).
    int written = 0;
    for (const std::string& trap : traps())
        if (!before.count(trap)) {
            ++written;
            fs::remove(trap);
        }
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(Script().ReadsSoFar().empty());
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(f)));
    EXPECT_EQ(Loader().QueueSize(), 1) << "the block waits for the next worker";
}

TEST_F(ImportWorker, GuardQueuesLeftoversWhenTheQueueIsEmpty) {
    Make(true);
    ASSERT_TRUE(m_Rig->Clock->GuardWaiting());
    std::ofstream(m_Dir + "/spool/x-tvk-1.est") << "x";
    ASSERT_TRUE(m_Rig->Clock->Period());
    EXPECT_EQ(Loader().QueueSize(), 1);
}

TEST_F(ImportWorker, NoHaltWithoutAStartedBlockOrWithProgress) {
    Make(true);
    ASSERT_TRUE(m_Rig->Clock->GuardWaiting());
    Loader().InsertBlock(MemBlock("waits", {}), false, 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_Rig->Clock->Period());  // the worker never started a block

    Loader().ClearQueue();
    Script().Set("mem:hangs", {EOutcome::Hang});
    Loader().InsertBlock(MemBlock("hangs", {}), false, 0);
    Loader().InsertBlock(MemBlock("waits", {}), false, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] { return Script().IsHanging(); }));
    for (int i = 0; i < 4; ++i) {
        bool abort = true;
        Loader().OnStep(1, "step", 2, &abort);  // the read reports progress every period
        EXPECT_FALSE(abort);
        ASSERT_TRUE(m_Rig->Clock->Period());
    }
    EXPECT_EQ(Script().CancelCount(), 0);
    EXPECT_TRUE(m_Rig->Runner.Calls().empty());
}

TEST_F(ImportWorker, HangIsCancelledThroughTheDatabase) {
    Make(true);
    ASSERT_TRUE(m_Rig->Clock->GuardWaiting());
    {
        std::lock_guard<std::mutex> lock(Script().Mutex);
        Script().CancelEndsHang = true;
    }
    Script().Set("mem:hangs", {EOutcome::Hang});
    Loader().InsertBlock(MemBlock("hangs", {1}), false, 0);
    Loader().InsertBlock(MemBlock("waits", {2}), false, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] { return Script().IsHanging(); }));
    ASSERT_TRUE(m_Rig->Clock->Period());  // takes in the activity of the hanging read
    ASSERT_TRUE(m_Rig->Clock->Period());  // no progress: cancel
    EXPECT_EQ(Script().CancelCount(), 1);
    // The cancelled read raised; the block is retried in the background and the worker goes on.
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Loader().StatInfo().Errors, 1);
    EXPECT_EQ(Loader().StatInfo().Loaded, 2);
    EXPECT_TRUE(m_Rig->Runner.Calls().empty());
    EXPECT_TRUE(Loader().IsRunning());
}

TEST_F(ImportWorker, HangThatOutlivesTheCancelRestartsTheService) {
    Make(true);
    ASSERT_TRUE(m_Rig->Clock->GuardWaiting());
    const std::string hangs = File("hangs.tvk");
    Script().Set(hangs, {EOutcome::Hang});
    Loader().InsertFile(hangs, true, 0);
    Loader().InsertBlock(MemBlock("waits", {}), false, 0);
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(WaitUntil([&] { return Script().IsHanging(); }));
    ASSERT_TRUE(m_Rig->Clock->Period());
    ASSERT_TRUE(m_Rig->Clock->Period());
    EXPECT_EQ(Script().CancelCount(), 1);
    EXPECT_TRUE(m_Rig->Runner.Calls().empty());

    m_Rig->Clock->Release();  // no progress in a second period: restart, and the guard ends
    ASSERT_TRUE(WaitUntil([&] { return !Loader().IsGuardRunning(); }));
    EXPECT_EQ(m_Rig->Runner.Calls(),
              (std::vector<std::vector<std::string>>{{"systemctl", "--no-block", "restart", "--", "Quillon.service"}}));
    // A hang does not show the block's content to be the cause: it stays for a later attempt,
    // named in the halt's report.
    EXPECT_TRUE(fs::exists(hangs));
    EXPECT_FALSE(fs::exists(hangs + ".bad"));
    EXPECT_TRUE(m_Rig->Reporter->Files().empty());
    const auto texts = m_Rig->Reporter->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].second.find(hangs), std::string::npos) << texts[0].second;
    // The worker was asked to stop, never killed: it is still in its read.
    EXPECT_TRUE(Loader().IsRunning());
    Script().ReleaseHang();
    ASSERT_TRUE(WaitUntil([&] { return !Loader().IsRunning(); }));
}

TEST_F(ImportWorker, StoppingTheWorkerEndsTheGuard) {
    Make(true);
    ASSERT_TRUE(m_Rig->Clock->GuardWaiting());
    ASSERT_TRUE(Loader().StartThread());
    ASSERT_TRUE(Loader().StopThread(2000, 1, false, false));
    EXPECT_TRUE(WaitUntil([&] { return !Loader().IsGuardRunning(); }));
}

}  // namespace

namespace {

using namespace QueueTest;

// Producers on several threads, a poller and observers coming and going while the worker runs:
// every block is settled once, nothing is left in work (run it under ThreadSanitizer too).
TEST(ImportWorkerConcurrency, ProducersPollerAndObservers) {
    const std::string dir = ::Test::MakeTempFolder("importconc");
    {
        CLoaderRig rig(dir);
        constexpr int kProducers = 4, kBlocks = 150;
        for (int p = 0; p < kProducers; ++p)
            rig.Script.Set("mem:p" + std::to_string(p) + "-7", {EOutcome::Fail, EOutcome::Throw});
        ASSERT_TRUE(rig.Loader->StartThread());
        std::atomic<bool> done{false};
        std::thread poller([&] {
            while (!done) {
                const FileLoader::CStatInfo s = rig.Loader->StatInfo();
                EXPECT_GE(s.Taken, s.Loaded);
                rig.Loader->IsEmptyMemQueue();
                std::this_thread::yield();
            }
        });
        std::thread observers([&] {
            while (!done) {
                struct CNop : FileLoader::IFileLoaderObserver {
                    void OnFileLoaded(Alg::CInputDataAlg*) override {}
                } nop;
                rig.Loader->AttachObserver(&nop);
                std::this_thread::yield();
                rig.Loader->DetachObserver(&nop);
            }
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < kBlocks; ++i)
                    rig.Loader->InsertBlock(MemBlock("p" + std::to_string(p) + "-" + std::to_string(i), {1}), true,
                                            i % 4);
            });
        for (std::thread& t : producers) t.join();
        EXPECT_TRUE(WaitUntil(
            [&] { return rig.Loader->StatInfo().Loaded == kProducers * kBlocks && rig.Loader->QueueSize() == 0; }));
        done = true;
        poller.join();
        observers.join();
        const FileLoader::CStatInfo s = rig.Loader->StatInfo();
        EXPECT_EQ(s.Inserted, kProducers * kBlocks + 2 * kProducers);  // two retries each
        EXPECT_EQ(s.Errors, kProducers);
        EXPECT_EQ(s.InProcess, 0);
        EXPECT_TRUE(rig.Reporter->Files().empty());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
