#include <gtest/gtest.h>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBSecurityService.h"
#include "tests/ibx/IbxTestUtil.h"
#include "tests/support/FirebirdServer.h"

namespace {

// One server on loopback for the suite; every test gets its own database on it.
class ServerTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_folder = ::Test::MakeTempFolder("torvel-ibx");
        s_server = std::make_unique<::Test::CFirebirdServer>(s_folder);
        s_server->Start();
    }
    static void TearDownTestSuite() {
        s_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(s_folder, ec);
    }

protected:
    void SetUp() override {
        if (!s_server->Running()) s_server->Start();
        static int n = 0;
        m_path = s_folder + "/db" + std::to_string(++n) + ".fdb";
        TIBDatabase db;
        db.DatabaseName = s_server->ConnectionString(m_path);
        db.Params = AdminParams();
        db.ForcedWrites = false;
        db.CreateDatabase();
    }

    static std::vector<std::string> AdminParams() { return {"user_name=SYSDBA", "password=" + s_server->Password()}; }

    std::unique_ptr<TIBDatabase> Connect(const std::vector<std::string>& params) const {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = s_server->ConnectionString(m_path);
        db->Params = params;
        db->Open();
        return db;
    }

    static int ServerPid(TIBDatabase& db) {
        TIBTransaction tr(&db);
        tr.Params = IbxTest::kRead;
        tr.StartTransaction();
        TIBSQL sql(&tr);
        sql.SetSQL("select mon$server_pid from mon$attachments where mon$attachment_id = current_connection");
        sql.ExecQuery();
        return sql.Fields(0).AsInteger();
    }

    static std::string s_folder;
    static std::unique_ptr<::Test::CFirebirdServer> s_server;
    std::string m_path;
};

std::string ServerTest::s_folder;
std::unique_ptr<::Test::CFirebirdServer> ServerTest::s_server;

TEST_F(ServerTest, LostServerIsAConnectionErrorAndReconnectWorksAfterRestart) {
    auto db = Connect(AdminParams());
    EXPECT_TRUE(db->TestConnected());
    // The query really runs in the server process we started.
    EXPECT_EQ(ServerPid(*db), s_server->Pid());
    // The URL form of a server connection string reaches the same server.
    TIBDatabase viaUrl;
    viaUrl.DatabaseName = "inet://localhost:" + std::to_string(s_server->Port()) + "/" + m_path;
    viaUrl.Params = AdminParams();
    viaUrl.Open();
    EXPECT_EQ(ServerPid(viaUrl), s_server->Pid());
    viaUrl.Close();

    TIBTransaction tr(db.get());
    tr.StartTransaction();
    TIBSQL sql(&tr);
    sql.SetSQL("select count(*) from rdb$relations");
    sql.Prepare();

    s_server->Kill();
    try {
        sql.ExecQuery();
        FAIL() << "query ran on a killed server";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.IsConnectionLost()) << e.IBErrorCode() << ": " << e.what();
        EXPECT_NE(e.IBErrorCode(), 0);
    }
    EXPECT_FALSE(db->TestConnected());
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr.InTransaction());

    s_server->Start();
    db->Open();
    EXPECT_TRUE(db->TestConnected());
    EXPECT_EQ(ServerPid(*db), s_server->Pid());
}

// A reconnect in the middle of a unit of work (the next transaction's start found the link gone
// and opened a new one) leaves the unit's transaction dropped: using it says the link was lost,
// so the work is done again rather than counted as a failure of its own. A transaction that
// simply ended says only that it is not active.
TEST_F(ServerTest, ATransactionDroppedByALostLinkSaysSoWhenUsedAfterTheReconnect) {
    auto db = Connect(AdminParams());
    TIBTransaction tr(db.get());
    tr.StartTransaction();
    TIBSQL sql(&tr);
    sql.SetSQL("select count(*) from rdb$relations");

    s_server->Kill();
    EXPECT_FALSE(db->TestConnected());
    s_server->Start();
    db->Open();
    for (const char* use : {"query", "commit"}) {
        try {
            if (use[0] == 'q')
                sql.ExecQuery();
            else
                tr.Commit();
            ADD_FAILURE() << use << " ran on a transaction of the lost link";
        } catch (const EIBError& e) {
            EXPECT_TRUE(e.IsConnectionLost()) << use << ": " << e.what();
        }
    }

    tr.StartTransaction();
    sql.ExecQuery();
    EXPECT_GT(sql.Fields(0).AsInteger(), 0);
    tr.Commit();
    try {
        sql.ExecQuery();
        ADD_FAILURE() << "a query ran on an ended transaction";
    } catch (const EIBError& e) {
        EXPECT_FALSE(e.IsConnectionLost()) << e.what();
    }
}

TEST_F(ServerTest, UserMadeByAdministratorCanLogIn) {
    // A password that would break out of a badly quoted literal.
    const std::string password = "p'w\" --;x";
    // As on Debian's server, the security database itself is closed to a remote client: users
    // are made through the services interface.
    TIBDatabase security;
    security.DatabaseName = "localhost/" + std::to_string(s_server->Port()) + ":security.db";
    security.Params = AdminParams();
    EXPECT_THROW(security.Open(), EIBInterBaseError);

    TIBSecurityService svc;
    svc.ServerName = "localhost/" + std::to_string(s_server->Port());
    svc.Params = AdminParams();
    svc.Attach();
    svc.UserName = "torvel_user";
    svc.Password = password;
    svc.AddUser();
    svc.Detach();

    auto db = Connect({"user_name=TORVEL_USER", "password=" + password});
    EXPECT_TRUE(db->Connected());
    db->Close();
    EXPECT_THROW(Connect({"user_name=torvel_user", "password=wrong"}), EIBInterBaseError);

    // Adding again sets the new password.
    svc.Attach();
    svc.Password = "second";
    svc.AddUser();
    EXPECT_THROW(Connect({"user_name=torvel_user", "password=" + password}), EIBInterBaseError);
    EXPECT_TRUE(Connect({"user_name=torvel_user", "password=second"})->Connected());

    svc.DeleteUser();
    EXPECT_THROW(Connect({"user_name=torvel_user", "password=second"}), EIBInterBaseError);
    EXPECT_THROW(svc.DeleteUser(), EIBInterBaseError);

    // A wrong administrator password is refused at the attach.
    TIBSecurityService intruder;
    intruder.ServerName = svc.ServerName;
    intruder.Params = {"user_name=SYSDBA", "password=wrong"};
    EXPECT_THROW(intruder.Attach(), EIBInterBaseError);
    EXPECT_FALSE(intruder.Active());

    // A name that is not a plain identifier never reaches the server.
    svc.UserName = "x\" password 'a'; drop user SYSDBA; --";
    EXPECT_THROW(svc.AddUser(), EIBClientError);
    EXPECT_TRUE(Connect(AdminParams())->Connected());
}

struct TUserNameCase {
    const char* name;
    std::string user;
    bool valid;
};

void PrintTo(const TUserNameCase& c, std::ostream* os) {
    *os << c.name;
}

const TUserNameCase kUserNames[] = {
    {"plain", "torvel", true},
    {"digits_underscore_dollar", "Torvel_2$", true},
    {"longest", std::string(31, 'a'), true},
    {"too_long", std::string(32, 'a'), false},
    {"empty", "", false},
    {"starts_with_digit", "1user", false},
    {"quote", "user\"x", false},
    {"statement", "x; drop user SYSDBA", false},
    {"cyrillic", "пользователь", false},
};

class UserNameTest : public ::testing::TestWithParam<TUserNameCase> {};

TEST_P(UserNameTest, OnlyPlainIdentifiersAreAccepted) {
    EXPECT_EQ(Ibx::IsValidUserName(GetParam().user), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, UserNameTest, ::testing::ValuesIn(kUserNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
