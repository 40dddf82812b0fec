/*
 * Checks the slow-statement log through test hooks that replace the tick counter, the wall clock
 * and both log paths, so elapsed times and timestamps are exact and nothing has to wait. A test
 * sets g_Tick, calls Log::WriteSQLLog with a start tick and compares the bytes left in a temporary
 * folder. The hooks are process-wide, so they are installed before each test and reset after it.
 */
#include "foundation/Log/LogTestHooks.h"
#include "foundation/Log/SqlLog.h"
#include "tests/support/TempFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The "current" tick handed to the log; a test must set it before the write, since the elapsed
// time is worked out from it.
std::uint32_t g_Tick = 0;
std::uint32_t Tick() {
    return g_Tick;
}

class SqlLogTest : public ::testing::Test {
protected:
    void SetUp() override { Use(m_Dir.File("SQL.log")); }
    void TearDown() override { Log::ResetTestHooks(); }
    // Can be called again inside a test to move only the SQL log; the trace log stays in the
    // temporary folder, where a write error can be read back.
    void Use(const std::string& sqlLog) {
        Log::CLogTestHooks hooks;
        hooks.tick = Tick;
        hooks.now = TestFiles::FixedNow;
        hooks.logFileName = m_Dir.File("trace.log");
        hooks.sqlLogFileName = sqlLog;
        Log::SetTestHooks(hooks);
    }
    std::string Content() const { return TestFiles::ReadAll(m_Dir.File("SQL.log")); }

    ::Test::CTempFolder m_Dir{"torvel-fc"};
};

TEST_F(SqlLogTest, OnlyStatementsSlowerThanTwoSecondsAreRecorded) {
    struct Row {
        const char* name;
        std::uint32_t start;
        std::uint32_t now;
        bool recorded;
        const char* elapsed;
    };
    // The limit is exclusive: 2000 ms is not recorded, 2001 is. Across the 32-bit wrap, 0x00000800
    // - 0xFFFFFF00 gives 0x900, that is 2304.
    const Row rows[] = {
        {"fast", 1000, 1500, false, ""},
        {"exactly 2000 ms", 1000, 3000, false, ""},
        {"2001 ms", 1000, 3001, true, "2001"},
        {"tick wrapped", 0xFFFFFF00u, 0x00000800u, true, "2304"},
        {"start after now: absolute value", 5001, 3000, true, "2001"},
        {"start 2000 after now", 5000, 3000, false, ""},
    };
    for (const Row& row : rows) {
        // Records are appended, so a leftover file would make the next row read an older record.
        std::remove(m_Dir.File("SQL.log").c_str());
        g_Tick = row.now;
        Log::WriteSQLLog(row.start, "select 1 from rdb$database", {});
        const std::string log = Content();
        if (row.recorded)
            EXPECT_EQ(log.substr(0, log.find(",\r\n")),
                      std::string("05.03.2014 17:02:09: Время выполнения запроса: ") + row.elapsed)
                << row.name;
        else
            EXPECT_EQ(log, "") << row.name;
    }
}

TEST_F(SqlLogTest, RecordLayout) {
    struct Row {
        const char* name;
        std::string sql;
        std::vector<std::string> params;
        std::string body;  // after the header line
    };
    // A lone LF in the statement comes out as CR LF, and a line break at its end is not doubled.
    const Row rows[] = {
        {"parameters",
         "select * from Cars\r\nwhere Id = :Id\r\n  and Name = :Name",
         {"12", "ГАЗ"},
         "Запрос: select * from Cars\r\nwhere Id = :Id\r\n  and Name = :Name\r\n"
         "параметры: параметр 1: 12, параметр 2: ГАЗ, \r\n\r\n"},
        {"no parameters: two empty lines",
         "select 1\nfrom rdb$database\n",
         {},
         "Запрос: select 1\r\nfrom rdb$database\r\n\r\n\r\n"},
        {"empty parameter value",
         "update X set A = :A",
         {""},
         "Запрос: update X set A = :A\r\nпараметры: параметр 1: , \r\n\r\n"},
    };
    g_Tick = 10000;
    for (const Row& row : rows) {
        std::remove(m_Dir.File("SQL.log").c_str());
        Log::WriteSQLLog(7000, row.sql, row.params);
        EXPECT_EQ(Content(), "05.03.2014 17:02:09: Время выполнения запроса: 3000,\r\n" + row.body) << row.name;
    }
}

TEST_F(SqlLogTest, RecordsAppendAndTheFileRestartsAboveOneMiB) {
    struct Row {
        const char* name;
        std::size_t existing;
        bool restarted;
    };
    // The size that counts is the one before the write: 1048576 existing bytes still take another
    // record.
    const Row rows[] = {{"exactly 1 MiB: appended", 1048576, false}, {"one byte more: started afresh", 1048577, true}};
    g_Tick = 10000;
    for (const Row& row : rows) {
        const std::string existing(row.existing, 's');
        TestFiles::WriteAll(m_Dir.File("SQL.log"), existing);
        Log::WriteSQLLog(1, "select 1", {});
        const std::string log = Content();
        const std::string record =
            "05.03.2014 17:02:09: Время выполнения запроса: 9999,\r\nЗапрос: select 1\r\n\r\n\r\n";
        EXPECT_EQ(log, row.restarted ? record : existing + record) << row.name;
    }
}

// The statement has completed: a log that cannot be written must not fail it.
TEST_F(SqlLogTest, WriteFailureIsLoggedNotThrown) {
    // The missing parent folder makes the open fail whatever the user's rights.
    const std::string bad = m_Dir.File("no-such-folder/SQL.log");
    Use(bad);
    g_Tick = 10000;
    EXPECT_NO_THROW(Log::WriteSQLLog(1, "select 1", {"1"}));
    const std::string trace = TestFiles::ReadAll(m_Dir.File("trace.log"));
    EXPECT_NE(trace.find("[WriteSQLLog][E]: " + bad + ": No such file or directory\r\n"), std::string::npos) << trace;
}

}  // namespace
