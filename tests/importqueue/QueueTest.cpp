// The import queue without its threads: duplicates, priorities and the picker, statistics,
// the retry ladder and the quarantine, the leftover-file scan.
#include "QueueFakes.h"
#include "tests/importqueue/SpoolArea.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace QueueTest;
using FileLoader::CFileLoader;

// Existing content is replaced. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the caller goes on.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// No test of this fixture starts the worker thread. The test's own thread plays its part:
// CurrentFile takes a block into work and CheckAndRemoveFile settles it.
class ImportQueue : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = ::Test::MakeTempFolder("importqueue");
        m_Rig = std::make_unique<CLoaderRig>(m_Dir);
    }
    void TearDown() override {
        // The loader goes before the folder it works on is deleted.
        m_Rig.reset();
        fs::remove_all(m_Dir);
    }
    CFileLoader& Loader() { return *m_Rig->Loader; }
    // The file is really created, because CurrentFile drops a file entry whose path no longer
    // exists.
    std::string File(const std::string& name, const std::string& bytes = "data") {
        Write(m_Dir + "/" + name, bytes);
        return m_Dir + "/" + name;
    }
    // Takes every waiting entry: display names in the order taken.
    std::vector<std::string> TakeAll(std::vector<int>* priorities = nullptr) {
        std::vector<std::string> names;
        // This ends because each CurrentFile takes an entry out of the queue. The blocks taken
        // here stay in process until the caller settles them.
        while (Loader().QueueSize() > 0) {
            int priority = -1;
            names.push_back(Loader().CurrentFile(&priority).BlockName());
            if (priorities) priorities->push_back(priority);
        }
        return names;
    }

    std::string m_Dir;
    std::unique_ptr<CLoaderRig> m_Rig;
};

TEST_F(ImportQueue, Duplicates) {
    struct Row {
        const char* Name;
        // The blocks are only inserted, never taken, so the paths need not exist on disk.
        CDataBlock First, Second;
        bool Remove;
        int Entries;
    } rows[] = {
        {"same file, remove flag", FileBlock("/d/a.tvk"), FileBlock("/d/a.tvk"), true, 1},
        {"same file, no remove flag", FileBlock("/d/a.tvk"), FileBlock("/d/a.tvk"), false, 2},
        {"memory block, same name and bytes", MemBlock("m", {1, 2}), MemBlock("m", {1, 2}), true, 1},
        {"memory block, same name, other bytes", MemBlock("m", {1, 2}), MemBlock("m", {3}), true, 2},
        {"memory and file of one name", MemBlock("x", {}), FileBlock("x"), true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        // A new rig per row starts the queue and the counters from zero. It is built before the
        // old one is destroyed, so both exist for a moment on the same folder.
        m_Rig = std::make_unique<CLoaderRig>(m_Dir);
        Loader().InsertBlock(r.First, r.Remove, 0);
        Loader().InsertBlock(r.Second, r.Remove, 0);
        EXPECT_EQ(Loader().QueueSize(), r.Entries);
        // A refused duplicate must not count as inserted either: the first row makes two calls and
        // expects 1.
        EXPECT_EQ(Loader().StatInfo().Inserted, r.Entries);
    }
}

TEST_F(ImportQueue, BlockInProcessIsNotQueuedAgain) {
    const std::string f = File("p.tvk");
    Loader().InsertFile(f, false, 0);
    int priority = -1;
    EXPECT_EQ(Loader().CurrentFile(&priority).BlockName(), f);
    EXPECT_TRUE(Loader().IsInProcess(FileBlock(f)));
    // Without the remove flag two waiting entries of one file are both kept, but a block already
    // in process is refused even then.
    Loader().InsertFile(f, false, 0);
    EXPECT_EQ(Loader().QueueSize(), 0);
    // Clearing the queue leaves the block in work.
    Loader().InsertFile(File("q.tvk"), false, 0);
    Loader().ClearQueue();
    EXPECT_EQ(Loader().QueueSize(), 0);
    EXPECT_TRUE(Loader().IsInProcess(FileBlock(f)));
}

TEST_F(ImportQueue, SizesAndStatistics) {
    for (int priority : {0, 5, 10, 12})
        Loader().InsertBlock(MemBlock("m" + std::to_string(priority), {1}), false, priority);
    Loader().InsertFile(File("f.tvk"), false, 12);
    int background = -1;
    EXPECT_EQ(Loader().QueueSize(&background), 5);
    // Background begins at priority 10: the blocks at 10 and 12 and the file at 12 count, those at
    // 0 and 5 do not.
    EXPECT_EQ(background, 3);
    // The file entry is left out, so four of the five waiting entries are memory blocks.
    EXPECT_EQ(Loader().MemQueueSize(), 4);
    EXPECT_FALSE(Loader().IsEmptyMemQueue());

    int priority = -1;
    Loader().CurrentFile(&priority);
    EXPECT_EQ(priority, 0);
    FileLoader::CStatInfo s = Loader().StatInfo();
    EXPECT_EQ(s.Inserted, 5);
    EXPECT_EQ(s.Taken, 1);
    EXPECT_EQ(s.Queued, 4);
    EXPECT_EQ(s.InProcess, 1);
    // Only the running counters go back to zero. Queued and InProcess describe the present state
    // and keep their values, 4 and 1.
    Loader().ClearStats();
    s = Loader().StatInfo();
    EXPECT_EQ(s.Inserted + s.Taken + s.Loaded + s.Errors, 0);
    EXPECT_EQ(s.Queued, 4);
    EXPECT_EQ(s.InProcess, 1);

    Loader().ClearQueue();
    // The memory block taken above is still in process here, so this looks at waiting entries
    // only.
    EXPECT_TRUE(Loader().IsEmptyMemQueue());
    Loader().InsertFile(File("g.tvk"), false, 0);
    EXPECT_TRUE(Loader().IsEmptyMemQueue());
    EXPECT_EQ(Loader().MemQueueSize(), 0);
}

TEST_F(ImportQueue, SmallerPriorityFirstThenInsertionOrder) {
    Loader().InsertBlock(MemBlock("a5", {}), false, 5);
    Loader().InsertBlock(MemBlock("b1", {}), false, 1);
    Loader().InsertBlock(MemBlock("c12", {}), false, 12);
    Loader().InsertBlock(MemBlock("d1", {}), false, 1);
    std::vector<int> priorities;
    // b1 and d1 share priority 1 and come out in the order they were inserted; a5 follows although
    // it was inserted first.
    EXPECT_EQ(TakeAll(&priorities), (std::vector<std::string>{"mem:b1", "mem:d1", "mem:a5", "mem:c12"}));
    EXPECT_EQ(priorities, (std::vector<int>{1, 1, 5, 12}));
}

// Entries of threads A and B at one priority; the entry taken first is A's.
TEST_F(ImportQueue, PickerStaysWithTheLastInserterWithinItsLimit) {
    struct Row {
        const char* Name;
        // How far the picker looks, among entries of equal priority, for one from the thread whose
        // entry it took last.
        int SearchLimit;
        std::vector<std::string> Expected;
    } rows[] = {
        {"found within the limit", 100, {"mem:A0", "mem:A1", "mem:A2", "mem:B1", "mem:B2"}},
        // Limit 1: two entries are compared (B1, B2), A1 is the third.
        {"beyond the limit: first entry", 1, {"mem:A0", "mem:B1", "mem:B2", "mem:A1", "mem:A2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        m_Rig = std::make_unique<CLoaderRig>(m_Dir, false, r.SearchLimit);
        // The test's thread is A; B inserts while A is alive, so their ids differ.
        Loader().InsertBlock(MemBlock("A0", {}), false, 3);
        // A0 is taken before anything else is queued, which makes A the last inserter when the
        // search begins.
        std::vector<std::string> taken;
        int priority = -1;
        taken.push_back(Loader().CurrentFile(&priority).BlockName());
        // The join completes B's inserts before A goes on, so the queue is B1, B2, A1, A2. With
        // limit 100 the picker passes over both B entries to reach A1. With limit 1 it falls back
        // to B1, and then B2 matches the new last inserter.
        std::thread([&] {
            for (const char* n : {"B1", "B2"}) Loader().InsertBlock(MemBlock(n, {}), false, 3);
        }).join();
        for (const char* n : {"A1", "A2"}) Loader().InsertBlock(MemBlock(n, {}), false, 3);
        for (const std::string& n : TakeAll()) taken.push_back(n);
        EXPECT_EQ(taken, r.Expected);
    }
}

TEST(ImportQueueLimits, SearchLimitGrowsWithTheFleet) {
    // The rows fit five entries per car with a floor of 100: 20 cars give exactly 100, 21 give 105
    // and 30 give 150.
    const std::pair<int, int> rows[] = {{0, 100}, {3, 100}, {20, 100}, {21, 105}, {30, 150}};
    for (const auto& [cars, limit] : rows) EXPECT_EQ(CFileLoader::SearchLimitFor(cars), limit) << cars << " cars";
}

// Every attempt fails: the block comes back at 10, 11, 12 and 13; the failure at 13 is final.
TEST_F(ImportQueue, RetryLadderEndsInQuarantine) {
    struct Row {
        const char* Name;
        // Owned is passed as the remove flag. OldBadExists puts a file at the first quarantine
        // name, so that the next one, with .1 before .bad, has to be used.
        bool Memory, Owned, OldBadExists;
        const char* Quarantined;  // file name below the folder, "" when nothing is set aside
    } rows[] = {
        {"owned file", false, true, false, "f0.tvk.bad"},
        {"file not owned: left alone", false, false, false, ""},
        {"owned memory block: its bytes", true, true, false, "f2.tvk.bad"},
        {"an older quarantined file stays", false, true, true, "f3.tvk.1.bad"},
    };
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        m_Rig = std::make_unique<CLoaderRig>(m_Dir);
        const std::string name = "f" + std::to_string(i++) + ".tvk";
        const std::string path = m_Dir + "/" + name;
        if (r.OldBadExists) Write(path + ".bad", "older");
        // Only the chosen branch runs, so a memory row has no file at its path. Its quarantined
        // file can then only come from the block's bytes.
        CDataBlock block = r.Memory ? MemBlock(path, {'m', 'e', 'm'}) : FileBlock(File(name, "file"));
        Loader().InsertBlock(block, r.Owned, 0);
        std::vector<int> priorities;
        // A failed block is queued again at once, without a pause, so the loop sees all five
        // attempts and ends when the failure at 13 queues nothing.
        while (Loader().QueueSize() > 0) {
            int priority = -1;
            CDataBlock taken = Loader().CurrentFile(&priority);
            priorities.push_back(priority);
            // The priority the block was taken at decides what follows a failure: 0 leads to 10,
            // 10 to 11, and 13 to the end of the ladder.
            Loader().CheckAndRemoveFile(taken, false, priority);
        }
        EXPECT_EQ(priorities, (std::vector<int>{0, 10, 11, 12, 13}));
        EXPECT_FALSE(Loader().IsInProcess(block));
        if (*r.Quarantined) {
            const std::string bad = m_Dir + "/" + r.Quarantined;
            EXPECT_EQ(Read(bad), r.Memory ? "mem" : "file");
            EXPECT_EQ(m_Rig->Reporter->Files(), std::vector<std::string>{bad});
            if (!r.Memory) { EXPECT_FALSE(fs::exists(path)); }
        } else {
            EXPECT_EQ(Read(path), "file");
            EXPECT_TRUE(m_Rig->Reporter->Files().empty());
        }
        if (r.OldBadExists) { EXPECT_EQ(Read(path + ".bad"), "older"); }
        // Settled for good: the same path may be queued again.
        Loader().InsertBlock(block, true, 0);
        // The insert is accepted whether or not the path still exists; in the owned file rows the
        // file has been moved away by now.
        EXPECT_EQ(Loader().QueueSize(), 1);
    }
}

TEST_F(ImportQueue, SuccessDeletesOwnedFilesOnly) {
    const std::string owned = File("owned.tvk"), kept = File("kept.tvk");
    Loader().InsertFile(owned, true, 0);
    Loader().InsertFile(kept, false, 0);
    for (int n = 0; n < 2; ++n) {
        int priority = -1;
        Loader().CheckAndRemoveFile(Loader().CurrentFile(&priority), true, priority);
    }
    EXPECT_FALSE(fs::exists(owned));
    EXPECT_TRUE(fs::exists(kept));
    // The kept file is settled too: leaving it on disk does not leave its block in process.
    EXPECT_EQ(Loader().StatInfo().InProcess, 0);
}

TEST_F(ImportQueue, VanishedFileDoesNotBlockItsPath) {
    const std::string gone = File("gone.tvk"), next = File("next.tvk");
    Loader().InsertFile(gone, true, 0);
    Loader().InsertFile(next, true, 0);
    fs::remove(gone);
    int priority = -1;
    EXPECT_EQ(Loader().CurrentFile(&priority).BlockName(), next);  // the missing one is dropped
    // The dropped entry counts as taken as well, so one call of CurrentFile raises the counter by
    // two.
    EXPECT_EQ(Loader().StatInfo().Taken, 2);
    Write(gone, "again");
    Loader().InsertFile(gone, true, 0);
    // Dropping the entry left no in-process mark behind, otherwise this insert would be refused as
    // a duplicate.
    EXPECT_EQ(Loader().QueueSize(), 1);

    // Gone while in work: settled without trace, and the path may come again.
    Loader().ClearQueue();
    const std::string later = File("later.tvk");
    Loader().InsertFile(later, true, 0);
    Loader().CurrentFile(&priority);
    fs::remove(later);
    // 13 is the last step, where an owned file still on disk would be quarantined and reported.
    // With the file gone there is nothing to set aside.
    Loader().CheckAndRemoveFile(FileBlock(later), false, 13);
    EXPECT_FALSE(Loader().IsInProcess(FileBlock(later)));
    EXPECT_TRUE(m_Rig->Reporter->Files().empty());
    Loader().InsertFile(later, true, 0);
    EXPECT_EQ(Loader().QueueSize(), 1);
}

class LeftoverScan : public ImportQueue {
protected:
    void SetUp() override {
        ImportQueue::SetUp();
        m_Spool = m_Dir + "/spool";
        // The mode of a new directory depends on the umask, so it is set explicitly afterwards;
        // the scan does not read a folder open to others.
        fs::create_directory(m_Spool);
        ::chmod(m_Spool.c_str(), 0700);
    }
    // Created in this order; the modification times follow it too, for file systems that keep
    // no creation time.
    void Spool(const std::vector<std::string>& names) {
        int n = 0;
        for (const std::string& name : names) {
            Write(m_Spool + "/" + name, name);
            // The first name is dated ten hours back and each later one a minute newer, so list
            // order is age order.
            const auto t = fs::file_time_type::clock::now() - std::chrono::hours(10) + std::chrono::minutes(n++);
            fs::last_write_time(m_Spool + "/" + name, t);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // beyond a coarse clock tick
        }
    }
    std::string m_Spool;
};

TEST_F(LeftoverScan, QueuesMatchingFilesOldestFirstAndOwned) {
    // The matching names run against the alphabet, so a scan sorted by name would fail. The last
    // two miss the mask, one for lacking "tvk-" and one for its extension.
    Spool({"c-tvk-1.est", "b-tvk-2.est", "a-tvk-3.est", "other.est", "d-tvk-4.txt"});
    const std::string inWork = m_Spool + "/e-tvk-5.est";
    Write(inWork, "x");
    // This file matches the mask too, but it is taken into work before the scan and so must not be
    // queued a second time.
    Loader().InsertFile(inWork, true, 7);
    int priority = -1;
    Loader().CurrentFile(&priority);

    Loader().FindRecvFiles("*tvk-*.est", 1);
    std::vector<int> priorities;
    const std::vector<std::string> taken = TakeAll(&priorities);
    EXPECT_EQ(taken,
              (std::vector<std::string>{m_Spool + "/c-tvk-1.est", m_Spool + "/b-tvk-2.est", m_Spool + "/a-tvk-3.est"}));
    // The scan's second argument becomes the priority of each entry it queues.
    EXPECT_EQ(priorities, (std::vector<int>{1, 1, 1}));
    // Owned: a successful import deletes them.
    for (const std::string& name : taken) Loader().CheckAndRemoveFile(FileBlock(name), true, 1);
    EXPECT_FALSE(fs::exists(m_Spool + "/c-tvk-1.est"));
    EXPECT_TRUE(fs::exists(m_Spool + "/other.est"));
}

TEST_F(LeftoverScan, FolderOpenToOthersIsNotRead) {
    Spool({"a-tvk-1.est"});
    ::chmod(m_Spool.c_str(), 0755);
    Loader().FindRecvFiles("*tvk-*.est", 1);
    EXPECT_EQ(Loader().QueueSize(), 0);
    fs::remove_all(m_Spool);
    // The spool path is now a link to a folder. The teardown's remove_all deletes the link itself
    // and does not follow it.
    fs::create_symlink(m_Dir, m_Spool);
    Loader().FindRecvFiles("*tvk-*.est", 1);
    EXPECT_EQ(Loader().QueueSize(), 0);
}

TEST(ImportQueueSpool, DefaultFolderIsPrivate) {
    const std::string folder = CFileLoader::DefaultSpoolFolder();
    struct stat st {};
    // lstat does not follow links, so a link to a directory would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // 077 covers the group and other permission bits; all of them must be clear.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Canonical paths are compared, so the shared temporary folder is recognised under another
    // spelling or through a link.
    EXPECT_NE(fs::canonical(folder), fs::canonical(fs::temp_directory_path()));
    // Deletes the folder only when TORVEL_TEST_AREA is set. A failed ASSERT above returns before
    // this point and leaves the folder in place.
    QueueTest::RemoveTheAreasDefaultSpool();
}

}  // namespace
