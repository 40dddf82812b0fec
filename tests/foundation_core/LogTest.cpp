/*
 * Checks the log writer by comparing the bytes of its file with the expected text: the record
 * layout, long messages, roll-over to the ".old" file, changes made to the file from outside, and
 * several processes writing at once. Most tests fix the clock and the thread id through the hooks,
 * so that a whole record can be compared literally. The test with several processes runs on the
 * real ones and matches the record heads with a pattern instead.
 */
#include "foundation/Log/Log.h"
#include "foundation/Log/LogTestHooks.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include "foundation/SystemHelper/ExePath.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <ctime>
#include <regex>

namespace {

unsigned long FixedTid() {
    return 0x1a4;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Use(m_Dir.File("Program.log")); }
    void TearDown() override { Log::ResetTestHooks(); }
    // Replaces the whole set of hooks, so a test may call it again after SetUp to change the file
    // or the roll-over size.
    void Use(const std::string& file, std::uint64_t rollOver = 0) {
        Log::CLogTestHooks hooks;
        hooks.now = TestFiles::FixedNow;
        hooks.threadId = FixedTid;
        hooks.logFileName = file;
        hooks.rollOverSize = rollOver;
        Log::SetTestHooks(hooks);
    }
    std::string Content() const { return TestFiles::ReadAll(m_Dir.File("Program.log")); }

    ::Test::CTempFolder m_Dir{"torvel-fc"};
};

TEST_F(LogTest, RecordLayout) {
    struct Row {
        const char* name;
        std::string message;
        std::string expected;
    };
    const std::string prefix = "[000001a4]: 05.03.2014 17:02:09: ";
    // Only the first character decides: a line feed there drops the thread id and time, one
    // further on does not. An empty message loses them too.
    const Row rows[] = {
        {"plain", "Старт", prefix + "Старт\r\n"},
        {"empty message: CR LF only", "", "\r\n"},
        {"leading line feed: no prefixes", "\nдамп", "\nдамп\r\n"},
        {"line feed later keeps prefixes", "a\nb", prefix + "a\nb\r\n"},
        {"leading carriage return keeps prefixes", "\rx", prefix + "\rx\r\n"},
    };
    for (const Row& row : rows) {
        // Each row starts without a file, so the content is that row's record alone.
        std::remove(m_Dir.File("Program.log").c_str());
        Log::WriteToLog("%s", row.message.c_str());
        EXPECT_EQ(Content(), row.expected) << row.name;
    }
}

TEST_F(LogTest, PrintfRulesApply) {
    Log::WriteToLog("[%s]: %s. Owner: %08x, LockCount: %d, %lf", "C::M", "t", 0xabcu, -2, 1.5);
    EXPECT_EQ(Content(), "[000001a4]: 05.03.2014 17:02:09: [C::M]: t. Owner: 00000abc, LockCount: -2, 1.500000\r\n");
}

// Lengths around each doubling of the formatting buffer (256, 512, 1024 ...) come out whole.
TEST_F(LogTest, LongMessagesAreWrittenWhole) {
    // 255 characters and the terminating zero fill 256 bytes exactly, and 511 and 1023 do the same
    // for the next two sizes; one character more needs a larger buffer.
    for (std::size_t length : {253u, 254u, 255u, 256u, 510u, 511u, 1000u, 1023u, 100000u}) {
        std::remove(m_Dir.File("Program.log").c_str());
        std::string message(length, 'x');
        // Every seventh character varies with its position (a, h, o, ...), so a piece in the wrong
        // place shows even when the length is right.
        for (std::size_t i = 0; i < length; i += 7) message[i] = static_cast<char>('a' + i % 26);
        Log::WriteToLog("%s", message.c_str());
        EXPECT_EQ(Content(), "[000001a4]: 05.03.2014 17:02:09: " + message + "\r\n") << length;
    }
}

TEST_F(LogTest, RollOverAtThreshold) {
    constexpr std::uint64_t kLimit = 300;
    struct Row {
        const char* name;
        std::size_t existing;
        bool rolled;
    };
    // The size before the write decides. At 299 bytes the 39-byte record is still appended,
    // although the file then grows to 338, past the limit of 300.
    const Row rows[] = {{"one byte below the limit: appended", kLimit - 1, false},
                        {"at the limit: rolled over", kLimit, true},
                        {"above the limit: rolled over", kLimit + 50, true}};
    const std::string name = m_Dir.File("Program.log");
    const std::string record = "[000001a4]: 05.03.2014 17:02:09: next\r\n";
    for (const Row& row : rows) {
        // An earlier ".old" file is always there: a roll-over must replace it, an append must
        // leave it alone.
        TestFiles::WriteAll(name + ".old", "older roll-over");
        const std::string existing(row.existing, 'o');
        TestFiles::WriteAll(name, existing);
        Use(name, kLimit);
        Log::WriteToLog("next");
        if (row.rolled) {
            EXPECT_EQ(TestFiles::ReadAll(name), record) << row.name;
            EXPECT_EQ(TestFiles::ReadAll(name + ".old"), existing) << row.name;
        } else {
            EXPECT_EQ(TestFiles::ReadAll(name), existing + record) << row.name;
            EXPECT_EQ(TestFiles::ReadAll(name + ".old"), "older roll-over") << row.name;
        }
    }
}

// The log is kept open between records: what other writers do to the file in between is followed.
TEST_F(LogTest, TheKeptFileFollowsARollOverElsewhereAndARemovedFile) {
    constexpr std::uint64_t kLimit = 300;
    const std::string name = m_Dir.File("Program.log");
    const std::string record = "[000001a4]: 05.03.2014 17:02:09: next\r\n";
    Use(name, kLimit);
    Log::WriteToLog("first");
    // Another process filled the file, rolled it over and began a new one.
    const std::string full = TestFiles::ReadAll(name) + std::string(kLimit, 'o');
    TestFiles::WriteAll(name, full);
    // A file that is open stays open under its new name. A writer that trusted its handle would
    // now append to ".old", which the comparison with the full text below would show.
    std::filesystem::rename(name, name + ".old");
    TestFiles::WriteAll(name, "other\r\n");
    Log::WriteToLog("next");
    EXPECT_EQ(TestFiles::ReadAll(name), "other\r\n" + record);
    EXPECT_EQ(TestFiles::ReadAll(name + ".old"), full);

    // The open handle outlives the name as well; the next record has to create the file anew
    // rather than go to the removed one.
    std::filesystem::remove(name);
    Log::WriteToLog("next");
    EXPECT_EQ(TestFiles::ReadAll(name), record);
}

TEST_F(LogTest, UnwritableFileIsIgnored) {
    Use(m_Dir.File("missing-folder/Program.log"));
    Log::WriteToLog("lost");  // must neither throw nor crash
    EXPECT_FALSE(std::filesystem::exists(m_Dir.File("missing-folder")));
}

TEST(LogFileName, ExecutableNameWithLogExtension) {
    Log::ResetTestHooks();
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string path(exe, static_cast<std::size_t>(n));
    // In the program's folder (moved to the test's own area under CTest), named after it.
    const std::string expected = SystemHelper::ExecutableFolder() + path.substr(path.rfind('/') + 1);
    EXPECT_EQ(Log::LogFileName(), expected + ".log");  // the test program has no extension
}

// Several processes append to one log: every record stays whole and in its place, also records
// longer than a pipe buffer, also when they were forked from a process that had the log open.
TEST_F(LogTest, ProcessesWritingOneLogDoNotTearRecords) {
    const std::string name = m_Dir.File("Program.log");
    Log::CLogTestHooks hooks;
    // Clock and thread id are left unset here, hence the pattern for the heads below.
    hooks.logFileName = name;
    Log::SetTestHooks(hooks);
    // Written before the fork so that the children inherit a log that is already in use.
    Log::WriteToLog("parent before the children");
    constexpr int kProcesses = 4;
    constexpr int kRecords = 300;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must end inside this branch with _exit; otherwise it would run on through the
        // rest of the test and the program's exit handlers.
        if (pid == 0) {
            for (int i = 0; i < kRecords; ++i) {
                // Every tenth record has a body of 9000 characters, the others 41 to 89: record 13
                // gets 53.
                const std::size_t length = (i % 10 == 0) ? 9000 : 40 + i % 50;
                const std::string body(length, static_cast<char>('A' + p));
                Log::WriteToLog("P%d R%04d %s E", p, i, body.c_str());
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The rolled-over file comes first because its records are older; the order check below relies
    // on that.
    std::string all = TestFiles::ReadAll(name + ".old") + TestFiles::ReadAll(name);
    const std::regex head(R"(\[[0-9a-f]{8}\]: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d: P(\d) R(\d{4}) )");
    std::vector<int> seen(kProcesses, 0);
    for (const std::string& record : TestFiles::Records(all)) {
        if (record.find("parent before the children") != std::string::npos) continue;
        std::smatch m;
        // The head is 42 characters: 12 for the thread id, 21 for the time and 9 for "P0 R0000 ".
        const std::string start = record.substr(0, 42);
        ASSERT_TRUE(std::regex_match(start, m, head)) << record.substr(0, 120);
        const int p = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        ASSERT_TRUE(p >= 0 && p < kProcesses);
        // The body is rebuilt from the two numbers in the head, so a piece of another process's
        // record inside it would not match.
        const std::string body((i % 10 == 0) ? 9000 : 40 + i % 50, static_cast<char>('A' + p));
        EXPECT_EQ(record.substr(42), body + " E") << "process " << p << " record " << i;
        // The count seen so far is also the next number expected, so a lost, repeated or swapped
        // record fails here.
        EXPECT_EQ(i, seen[p]) << "records of one process keep their order";
        ++seen[p];
    }
    for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(seen[p], kRecords) << p;
}

}  // namespace
