// The replication servers' passwords travel in the stored settings; a slow write of those
// settings must not copy them into SQL.log.
#include "domain/replication/ReplicationParams.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Log/LogTestHooks.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

// The test's own tick count replaces the library's (the archive member is then not linked):
// while s_SlowClock is set every reading is 2.5 s after the last, so every statement counts as
// slow and reaches SQL.log unless it is kept out of it.
namespace {
bool s_SlowClock = false;
}
namespace SystemHelper {
std::uint32_t GetTickCount() {
    static std::uint32_t fake = 0;
    if (s_SlowClock) return fake += 2500;
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000u);
}
}  // namespace SystemHelper

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ReplSecretsLog : public Test::CDatabaseTest {};

TEST_F(ReplSecretsLog, SlowSettingsWriteKeepsServerPasswordOutOfSqlLog) {
    const std::string dir = Database().Folder();
    Log::CLogTestHooks hooks;
    hooks.logFileName = dir + "/trace.log";
    hooks.sqlLogFileName = dir + "/SQL.log";
    Log::SetTestHooks(hooks);
    const std::string password = "s3rver-Пароль-42";
    Replication::CReplicationParams params;
    Replication::CReplicationParams::CServerParams server;
    server.m_Descript = "main";
    server.m_Server = "repl.example";
    server.m_Password = password;
    params.m_Servers = {server};
    s_SlowClock = true;
    Config::CConfigMgr::Instance().SaveUserParams(0, Replication::CReplicationParams::UserParamsBase, params, nullptr);
    // Another slow statement, so an empty SQL.log cannot pass for a kept secret.
    DB::InReadPlain([](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(" select count(*) from UserParams where UserId = :UserId ");
        sql.ParamByName("UserId").SetAsInteger(0);
        sql.ExecQuery();
        sql.Close();
    });
    s_SlowClock = false;
    Log::ResetTestHooks();

    Replication::CReplicationParams reread;
    reread.RestoreState(Config::CConfigMgr::Instance().UserParams(0, Replication::CReplicationParams::UserParamsBase));
    ASSERT_EQ(reread.m_Servers.size(), 1u);
    EXPECT_EQ(reread.m_Servers[0].m_Password, password);  // still stored for the receiving server
    const std::string sqlLog = ReadAll(hooks.sqlLogFileName);
    ASSERT_NE(sqlLog.find("count(*) from UserParams"), std::string::npos) << "the slow-query log saw nothing";
    EXPECT_EQ(sqlLog.find(password), std::string::npos) << sqlLog;
    EXPECT_EQ(ReadAll(hooks.logFileName).find(password), std::string::npos);
}

}  // namespace
