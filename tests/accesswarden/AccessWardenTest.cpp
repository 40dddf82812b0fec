// The login library on a fixture database: users and rights, salted hashes, the first
// administrator's first password, logins and the active user.
#include "foundation/DB/DBFrame.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/LoginPrompt.h"
#include "foundation/accesswarden/PasswordHash.h"
#include "foundation/accesswarden/UsersList.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

// The test's own tick count replaces the library's (the archive member is then not linked):
// while s_SlowClock is set every reading is 2.5 s after the last, so every statement counts as
// slow and reaches SQL.log unless it is kept out of it.
namespace {
// Raised only by the password storage test; while it is false, GetTickCount follows the real
// monotonic clock, so statements in the other tests are timed as usual.
bool s_SlowClock = false;
}
namespace SystemHelper {
std::uint32_t GetTickCount() {
    static std::uint32_t fake = 0;
    // The readings run 2500, 5000, 7500 and so on. The counter is unsigned, so when it wraps the
    // difference between two readings is still right.
    if (s_SlowClock) return fake += 2500;
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication, then the cast keeps the low 32
    // bits. 12 s and 345678901 ns give 12000 + 345 = 12345. The count starts again from 0 after
    // about 49.7 days, and unsigned subtraction still gives the right interval across that point.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000u);
}
}  // namespace SystemHelper

using Secure::CAccessWarden;
using Secure::CScriptedLoginPrompt;
using Secure::CUser;
using Secure::CUsersList;

namespace {

// A file that cannot be opened gives an empty string. A search for a secret in it would find
// nothing, so a test must first look for some text it expects there.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every text of every row of every table of the database, one after another.
std::string AllTableText() {
    std::string all;
    // The table list is read from the system catalogue, so a new table is searched without a
    // change here. Views are left out because they only repeat rows of the tables. The names are
    // trimmed because the catalogue pads them with blanks.
    const std::vector<std::string> tables = ::Test::Column(
        "select trim(rdb$relation_name) from rdb$relations where rdb$system_flag = 0 and rdb$view_blr is null");
    DB::InReadPlain([&](TIBTransaction* tr) {
        for (const std::string& table : tables) {
            TIBQuery q(tr);
            // The name goes in unquoted, and Firebird folds such names to upper case, so this
            // suits tables created without quotes.
            q.SetSQL("select * from " + table);
            q.Open();
            // NULL fields are skipped. The line break after each value keeps the end of one field
            // and the start of the next from joining into a text that neither holds.
            for (; !q.Eof(); q.Next())
                for (int i = 0; i < q.FieldCount(); ++i)
                    if (!q.Fields(i).IsNull()) all += q.Fields(i).AsString() + "\n";
            q.Close();
        }
    });
    return all;
}

// Each test starts with user 0 alone, holding all eight access bits but no password, with nobody
// logged in and the scripted prompt in place. In this state Login asks for a first password; a
// test that wants the ordinary login question calls SetAdminPassword first.
class AccessWardenDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::Exec("delete from Users where IDs > 0");
        ::Test::Exec("update Users set PasswordHash = null, Access = 255 where IDs = 0");
        // The warden is one object for the whole process, so a user left active by an earlier test
        // would otherwise still be active here.
        CAccessWarden::Instance().Logout();
        CAccessWarden::Instance().SetLoginPrompt(&m_Prompt);
    }
    void TearDown() override {
        // The warden outlives the fixture and its m_Prompt, so the pointer is taken back before
        // the prompt is destroyed. Tests that set a local prompt depend on this too: theirs is
        // already gone when TearDown runs.
        CAccessWarden::Instance().SetLoginPrompt(nullptr);
        CAccessWarden::Instance().Logout();
    }

    // Builds the user in memory only; it gets its id when InsertItem stores it. The access word
    // and the execute rights are separate: 128 | 1 sets two bits of the word, while the set lists
    // numbered rights. An empty password leaves the stored user without a hash.
    static CUser MakeUser(const std::string& login, const std::string& password, unsigned long access,
                          std::set<int> rights = {}) {
        CUser user;
        user.SetLogin(login);
        user.SetName("Иван", "Петрович", "Сидоров");
        user.SetAccessWord(access);
        user.SetExecuteRights(rights);
        user.SetPassword(password);
        return user;
    }
    // Gives the first administrator a password, so logins go the ordinary way.
    static void SetAdminPassword(const std::string& password) {
        ::Test::Exec("update Users set PasswordHash = '" + Secure::HashPassword(password) + "' where IDs = 0");
    }

    // Gives its answers in the order they were put in and counts as cancelled once they run out.
    // It also counts the questions and collects the messages, which the tests compare afterwards.
    CScriptedLoginPrompt m_Prompt;
};

// With nobody logged in, ActiveUser still returns a user, with id -1 and no access bits, so a
// caller can ask it for a right without checking for a login first.
TEST_F(AccessWardenDb, NobodyBeforeLoginAndNoPromptRefuses) {
    CUser nobody = CAccessWarden::Instance().ActiveUser();
    EXPECT_EQ(nobody.Id(), -1);
    for (unsigned long bit : {1ul, 2ul, 4ul, 8ul, 16ul, 32ul, 64ul, 128ul}) EXPECT_FALSE(nobody.IsAccess(bit)) << bit;
    EXPECT_FALSE(nobody.IsAllowExecute(302));
    CAccessWarden::Instance().SetLoginPrompt(nullptr);
    EXPECT_FALSE(CAccessWarden::Instance().Login());
}

TEST_F(AccessWardenDb, InsertGivesTheSameObjectItsIdAndStoresRights) {
    CUsersList users(-1);
    CUser first = MakeUser("petrov", "секрет-1", 128 | 1, {1, 101, 505});
    CUser second = MakeUser("ivanov", "", 128);
    users.InsertItem(first);
    users.InsertItem(second);
    EXPECT_GT(first.Id(), 0);
    // The ids follow one another only because nothing else takes an id between the two inserts.
    EXPECT_EQ(second.Id(), first.Id() + 1);

    // A second list is filled from the database, so the checks below see what was stored and not
    // what the first list holds in memory.
    CUsersList reread(-1);
    reread.Refresh();
    CUser back = reread.ById(first.Id());
    EXPECT_EQ(back.Login(), "petrov");
    EXPECT_EQ(back.FullName(), "Сидоров Иван Петрович");
    EXPECT_TRUE(back.IsAccess(1));
    EXPECT_FALSE(back.IsAccess(2));
    EXPECT_EQ(back.ExecuteRights(), (std::set<int>{1, 101, 505}));
    // Users are listed by login; user 0 is there too.
    std::vector<std::string> logins;
    for (auto it = reread.Begin(); it != reread.End(); ++it) logins.push_back(it->Login());
    // petrov was inserted before ivanov, so this order can come only from sorting by login and not
    // from the ids.
    EXPECT_EQ(logins, (std::vector<std::string>{"admin", "ivanov", "petrov"}));
    // A user inserted without a password has no hash.
    EXPECT_EQ(::Test::Scalar("select coalesce(PasswordHash, '') from Users where IDs = " + std::to_string(second.Id())),
              "");
}

TEST_F(AccessWardenDb, LoginsAreUniqueWhateverTheCaseAndNeverEmpty) {
    CUsersList users(-1);
    CUser a = MakeUser("Кузнецов", "", 128);
    users.InsertItem(a);
    // The first two differ from the stored login at most in case, with Cyrillic letters. The next
    // two are empty or blank, and the last clashes with user 0.
    for (const char* login : {"КУЗНЕЦОВ", "кузнецов", "", "   ", "ADMIN"}) {
        CUser b = MakeUser(login, "", 128);
        EXPECT_ANY_THROW(users.InsertToDB(&b)) << login;
    }
    // User 0 and the first Кузнецов: the refused inserts left no row behind.
    EXPECT_EQ(::Test::Count("from Users"), 2);
}

// Sends two passwords through insert, update and login while every statement is logged, then
// searches all tables and both logs for them.
TEST_F(AccessWardenDb, PasswordIsStoredOnlyAsArgon2idHashAndNowhereInClear) {
    const std::string dir = Database().Folder();
    // The log paths and the slow clock are set before the first user statement, so all the
    // statements of the block below pass through the logs.
    Log::CLogTestHooks hooks;
    hooks.logFileName = dir + "/trace.log";
    hooks.sqlLogFileName = dir + "/SQL.log";
    Log::SetTestHooks(hooks);
    s_SlowClock = true;
    const std::string password = "Tr0ub4dor&3-пароль";
    const std::string second = "Другой-пароль-77";
    // Typed into the login field by mistake: the failed attempt must not carry it to the log.
    const std::string typedAsLogin = "Пароль-в-поле-имени-42";
    {
        CUsersList users(-1);
        CUser user = MakeUser("smirnov", password, 128);
        users.InsertItem(user);
        user.SetPassword(second);
        users.UpdateItem(user);
        SetAdminPassword("admin-pass");
        // A wrong password, an unknown login and a right pair, all within one Login call. The
        // third attempt is the last one Login allows, as the ThreeWrong row shows, so one more
        // wrong pair before it would make the login fail.
        m_Prompt.Logins = {{"smirnov", "wrong"}, {typedAsLogin, ""}, {"smirnov", second}};
        EXPECT_TRUE(CAccessWarden::Instance().Login());
        // Reads the list while the clock is still slow, so the statement that loads the users is
        // checked too.
        users.Refresh();
    }
    s_SlowClock = false;
    Log::ResetTestHooks();

    const std::string hash = ::Test::Scalar("select PasswordHash from Users where Login = 'smirnov'");
    // rfind from position 0 can match only at the very start, so the result is 0 when the hash has
    // this prefix and npos otherwise.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_TRUE(Secure::VerifyPassword(hash, second));
    EXPECT_FALSE(Secure::VerifyPassword(hash, password));
    const std::string sqlLog = ReadAll(hooks.sqlLogFileName);
    // The searches for secrets would also pass on an empty log, so this first proves that
    // statements reached it. The check of the trace log below does the same for the failed
    // attempts.
    EXPECT_NE(sqlLog.find("UserRights"), std::string::npos) << "the slow-query log saw nothing";
    const std::string traceLog = ReadAll(hooks.logFileName);
    EXPECT_NE(traceLog.find("неудачная попытка входа"), std::string::npos) << "the failed attempts were not logged";
    // Each text is looked for in the tables and in both logs, including the wrong password and the
    // text typed as a login, which belong to attempts that failed.
    for (const std::string& secret : {password, second, std::string("wrong"), typedAsLogin}) {
        EXPECT_EQ(AllTableText().find(secret), std::string::npos) << secret;
        EXPECT_EQ(ReadAll(hooks.logFileName).find(secret), std::string::npos) << secret;
        EXPECT_EQ(sqlLog.find(secret), std::string::npos) << secret;
    }
    // Not the hash either: it is as good as the password to an offline guesser.
    EXPECT_EQ(sqlLog.find(hash), std::string::npos);
    EXPECT_EQ(ReadAll(hooks.logFileName).find(hash), std::string::npos);
}

TEST_F(AccessWardenDb, EmptyPasswordKeepsTheStoredOne) {
    CUsersList users(-1);
    CUser user = MakeUser("orlov", "first", 128);
    users.InsertItem(user);
    const std::string before = ::Test::Scalar("select PasswordHash from Users where Login = 'orlov'");
    CUser edited = users.ById(user.Id());
    edited.SetPassword("");
    // An empty password means "unchanged", so it does not make the user differ from the stored
    // one. A non-empty one does, as ValueSemantics checks.
    EXPECT_FALSE(edited != users.ById(user.Id()));
    edited.SetName("Олег", "", "Орлов");
    users.UpdateItem(edited);
    EXPECT_EQ(::Test::Scalar("select PasswordHash from Users where Login = 'orlov'"), before);
    EXPECT_EQ(::Test::Scalar("select LastName from Users where Login = 'orlov'"), "Орлов");
}

// Logins of a user with the login right, one without it, one without a password.
struct LoginRow {
    const char* name;
    // Pairs of login and password, given to the prompt in this order; an empty list cancels the
    // first question.
    std::vector<std::pair<std::string, std::string>> answers;
    bool loggedIn;
    const char* login;  // who is active afterwards ("" = nobody)
    // Everything the prompt must have shown, in order, so a missing or an extra message fails the
    // row.
    std::vector<std::string> messages;
};

class LoginCases : public AccessWardenDb, public ::testing::WithParamInterface<LoginRow> {};

TEST_P(LoginCases, Login) {
    const LoginRow& row = GetParam();
    // Without this, Login would ask for the administrator's first password instead of a login, and
    // the check that NewPasswordAsked is 0 would fail.
    SetAdminPassword("admin-pass");
    CUsersList users(-1);
    CUser allowed = MakeUser("Водитель", "верный", 128 | 4, {201});
    // 1 | 2 | 32 is 35, which lacks bit 128, the right to log in. The password is right, so only
    // the missing bit can bar this user.
    CUser barred = MakeUser("barred", "верный", 1 | 2 | 32, {302});
    CUser nohash = MakeUser("nohash", "", 128);
    // The list works through pointers so that InsertItem sets the ids in the three variables
    // themselves; allowed.Id() is compared below.
    for (CUser* u : {&allowed, &barred, &nohash}) users.InsertItem(*u);

    m_Prompt.Logins = {row.answers.begin(), row.answers.end()};
    EXPECT_EQ(CAccessWarden::Instance().Login(), row.loggedIn);
    CUser active = CAccessWarden::Instance().ActiveUser();
    if (*row.login) {
        EXPECT_EQ(active.Login(), row.login);
        EXPECT_TRUE(active.IsAccess(128));
        EXPECT_EQ(active.Id(), active.Login() == "admin" ? 0 : allowed.Id());
    } else {
        EXPECT_EQ(active.Id(), -1);
        EXPECT_FALSE(active.IsAccess(1));
    }
    EXPECT_EQ(m_Prompt.Messages, row.messages);
    EXPECT_EQ(m_Prompt.NewPasswordAsked, 0);
}

// The same text answers an unknown login, a wrong password and a user without a hash, so the
// message does not tell which it was.
const char* const Bad = "Неверное имя пользователя или пароль";
// Shown when the password is right but the user lacks bit 128.
const char* const Barred = "Вход в программу запрещён";

// ThreeWrong holds four pairs: an unknown login, an empty password, the right password with a
// blank after it, and a right pair. The first three each give a message and Login then gives up,
// so the right pair is never used. WrongThenRight differs from the right password only in the case
// of one letter: passwords are compared exactly, while logins ignore case.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginCases,
    ::testing::Values(LoginRow{"Right", {{"Водитель", "верный"}}, true, "Водитель", {}},
                      LoginRow{"LoginCaseIgnored", {{"ВОДИТЕЛЬ", "верный"}}, true, "Водитель", {}},
                      LoginRow{"Admin", {{"admin", "admin-pass"}}, true, "admin", {}},
                      LoginRow{
                          "WrongThenRight", {{"Водитель", "Верный"}, {"Водитель", "верный"}}, true, "Водитель", {Bad}},
                      LoginRow{"ThreeWrong",
                               {{"x", "y"}, {"Водитель", ""}, {"Водитель", "верный "}, {"Водитель", "верный"}},
                               false,
                               "",
                               {Bad, Bad, Bad}},
                      LoginRow{"WithoutRight128", {{"barred", "верный"}}, false, "", {Barred}},
                      LoginRow{"WithoutPassword", {{"nohash", ""}}, false, "", {Bad}},
                      LoginRow{"Cancelled", {}, false, "", {}},
                      LoginRow{"WrongThenCancelled", {{"Водитель", "x"}}, false, "", {Bad}}),
    [](const ::testing::TestParamInfo<LoginRow>& info) { return std::string(info.param.name); });

TEST_F(AccessWardenDb, FirstStartSetsTheAdministratorPasswordOnce) {
    // The first pair is empty, the second differs in the case of one letter, the third is
    // accepted. That makes three questions and two messages, and the administrator is logged in
    // without a login question.
    m_Prompt.NewPasswords = {{"", ""}, {"один", "одИн"}, {"новый-пароль", "новый-пароль"}};
    EXPECT_TRUE(CAccessWarden::Instance().Login());
    EXPECT_EQ(CAccessWarden::Instance().ActiveUser().Id(), 0);
    EXPECT_TRUE(CAccessWarden::Instance().ActiveUser().IsAccess(32));
    EXPECT_EQ(m_Prompt.NewPasswordAsked, 3);
    EXPECT_EQ(m_Prompt.LoginAsked, 0);
    EXPECT_EQ(m_Prompt.Messages, (std::vector<std::string>{"Пароль не может быть пустым", "Пароли не совпадают"}));
    const std::string hash = ::Test::Scalar("select PasswordHash from Users where IDs = 0");
    EXPECT_TRUE(Secure::VerifyPassword(hash, "новый-пароль"));

    // The next start logs in the ordinary way and never asks for a new password again.
    CAccessWarden::Instance().Logout();
    // Only the messages are cleared. The question count runs on, so a value still at 3 below
    // proves that no new password was asked for.
    m_Prompt.Messages.clear();
    // This answer is there to be left unused: if Login asked for a new password again, it would be
    // stored and the comparison of hashes below would fail.
    m_Prompt.NewPasswords = {{"чужой", "чужой"}};
    m_Prompt.Logins = {{"admin", "новый-пароль"}};
    EXPECT_TRUE(CAccessWarden::Instance().Login());
    EXPECT_EQ(m_Prompt.NewPasswordAsked, 3);
    EXPECT_EQ(::Test::Scalar("select PasswordHash from Users where IDs = 0"), hash);
}

// The prompt has no answers, so the single question is cancelled. User 0 stays without a hash, and
// the next start would ask again.
TEST_F(AccessWardenDb, FirstStartCancelledStoresNothing) {
    EXPECT_FALSE(CAccessWarden::Instance().Login());
    EXPECT_EQ(m_Prompt.NewPasswordAsked, 1);
    EXPECT_EQ(::Test::Scalar("select coalesce(PasswordHash, '') from Users where IDs = 0"), "");
    EXPECT_EQ(CAccessWarden::Instance().ActiveUser().Id(), -1);
}

// A second start stores its password while this one is asking: this one's is not stored and it
// logs in with the password the other set.
class RacingPrompt : public CScriptedLoginPrompt {
public:
    // Login calls this after it has found user 0 without a password and before it stores one, so a
    // write made here falls exactly between the two steps.
    bool AskNewPassword(const std::string& login, std::string& password, std::string& confirm,
                        const std::string& message) override {
        std::thread other([] {
            ::Test::Exec("update Users set PasswordHash = '" + Secure::HashPassword("первый") + "' where IDs = 0");
        });
        // The other start has to finish its write before this one gets its answer; without the
        // wait either could store first and the result would vary.
        other.join();
        return CScriptedLoginPrompt::AskNewPassword(login, password, confirm, message);
    }
};

TEST_F(AccessWardenDb, RacingFirstStartsStoreOnePassword) {
    RacingPrompt prompt;
    prompt.NewPasswords = {{"второй", "второй"}};
    // The first pair uses this start's own password, which was not stored, and fails. The second
    // uses the one the other start set, which gives two login questions in all.
    prompt.Logins = {{"admin", "второй"}, {"admin", "первый"}};
    CAccessWarden::Instance().SetLoginPrompt(&prompt);
    EXPECT_TRUE(CAccessWarden::Instance().Login());
    EXPECT_EQ(prompt.LoginAsked, 2);
    const std::string hash = ::Test::Scalar("select PasswordHash from Users where IDs = 0");
    EXPECT_TRUE(Secure::VerifyPassword(hash, "первый"));
    EXPECT_FALSE(Secure::VerifyPassword(hash, "второй"));
}

TEST_F(AccessWardenDb, FirstAdministratorKeepsAdministrationAndUsersRightAndStays) {
    CUsersList users(-1);
    CUser admin = users.ById(0);
    ASSERT_EQ(admin.Login(), "admin");
    EXPECT_EQ(admin.Access(), 255u);
    EXPECT_TRUE(admin.IsAllowExecute(302));
    EXPECT_TRUE(admin.IsAllowExecute(1));
    EXPECT_TRUE(admin.IsAllowExecute(702));
    // All eight access bits are set and this right is still refused, so the access word does not
    // grant the numbered rights.
    EXPECT_FALSE(admin.IsAllowExecute(106));

    // Takes bits 32 and 1 away, which turns 255 into 222, and leaves right 302 out of the new set.
    // Read back, bit 32 and right 302 are there again while bit 1 stays off, so only those two are
    // kept for user 0.
    admin.SetAccess(32, false);
    admin.SetAccess(1, false);
    admin.SetExecuteRights({1});
    users.UpdateItem(admin);
    CUser back = *CUsersList::LoadUser(0);
    EXPECT_TRUE(back.IsAccess(32));
    EXPECT_FALSE(back.IsAccess(1));
    EXPECT_EQ(back.ExecuteRights(), (std::set<int>{1, 302}));

    EXPECT_ANY_THROW(users.RemoveItem(back));
    // Plain SQL goes past the list, so here the database itself refuses to delete user 0.
    EXPECT_ANY_THROW(::Test::Exec("delete from Users where IDs = 0"));
    EXPECT_EQ(::Test::Count("from Users where IDs = 0"), 1);
}

TEST_F(AccessWardenDb, RemovingAUserTakesItsRights) {
    CUsersList users(-1);
    CUser user = MakeUser("temp", "", 128, {1, 2, 3});
    users.InsertItem(user);
    users.RemoveItem(user);
    EXPECT_EQ(::Test::Count("from UserRights where UserId = " + std::to_string(user.Id())), 0);
    // The list drops the user along with the database row, so no Refresh is needed after
    // RemoveItem.
    EXPECT_EQ(users.Find(user.Id()), users.End());
}

TEST_F(AccessWardenDb, RefreshActiveUserSeesRightsChangedByAnotherConnection) {
    SetAdminPassword("p");
    CUsersList users(-1);
    CUser user = MakeUser("operator", "op", 128 | 16, {201, 202});
    users.InsertItem(user);
    m_Prompt.Logins = {{"operator", "op"}};
    ASSERT_TRUE(CAccessWarden::Instance().Login());
    const std::string id = std::to_string(user.Id());
    // Another connection (another thread has its own) changes the rights and commits.
    std::thread other([&] {
        ::Test::Exec("update Users set Access = 128 + 2 where IDs = " + id);
        ::Test::Exec("delete from UserRights where UserId = " + id + " and RightId = 202");
        ::Test::Exec("insert into UserRights (UserId, RightId) values (" + id + ", 103)");
    });
    other.join();
    // The active user is held in memory from the login on, so the change already made in the
    // database does not show until RefreshActiveUser.
    EXPECT_TRUE(CAccessWarden::Instance().ActiveUser().IsAccess(16));
    CAccessWarden::Instance().RefreshActiveUser();
    CUser now = CAccessWarden::Instance().ActiveUser();
    EXPECT_FALSE(now.IsAccess(16));
    EXPECT_TRUE(now.IsAccess(2));
    // {201, 202} without 202 and with 103 added. The access word became 128 + 2, so bit 16 is gone
    // and bit 2 is new.
    EXPECT_EQ(now.ExecuteRights(), (std::set<int>{103, 201}));

    // Removed meanwhile: every right goes.
    std::thread remover([&] { ::Test::Exec("delete from Users where IDs = " + id); });
    remover.join();
    CAccessWarden::Instance().RefreshActiveUser();
    now = CAccessWarden::Instance().ActiveUser();
    // The id stays after the user is removed, so it does not prove that the user still exists; the
    // empty access word and rights are what refuse further actions.
    EXPECT_EQ(now.Id(), user.Id());
    EXPECT_EQ(now.Access(), 0u);
    EXPECT_TRUE(now.ExecuteRights().empty());
}

TEST_F(AccessWardenDb, StreamPromptAnswersFromLines) {
    // A new password takes two lines, the password and its confirmation, so one and two do not
    // match and the next two lines do. The second pair ends once in CR LF and once in LF; it
    // matches only because the CR is dropped.
    std::istringstream first("one\r\ntwo\nsecret\r\nsecret\n");
    Secure::CStreamLoginPrompt prompt(first);
    CAccessWarden::Instance().SetLoginPrompt(&prompt);
    EXPECT_TRUE(CAccessWarden::Instance().Login());
    EXPECT_EQ(prompt.Messages, (std::vector<std::string>{"Пароли не совпадают"}));
    EXPECT_TRUE(Secure::VerifyPassword(::Test::Scalar("select PasswordHash from Users where IDs = 0"), "secret"));

    CAccessWarden::Instance().Logout();
    std::istringstream second("Admin\nsecret\n");
    Secure::CStreamLoginPrompt again(second);
    CAccessWarden::Instance().SetLoginPrompt(&again);
    EXPECT_TRUE(CAccessWarden::Instance().Login());
    EXPECT_EQ(CAccessWarden::Instance().ActiveUser().Id(), 0);

    CAccessWarden::Instance().Logout();
    std::istringstream wrong("admin\nwrong\n");  // then the end of the stream: cancelled
    Secure::CStreamLoginPrompt third(wrong);
    CAccessWarden::Instance().SetLoginPrompt(&third);
    EXPECT_FALSE(CAccessWarden::Instance().Login());
    EXPECT_EQ(third.Messages, (std::vector<std::string>{"Неверное имя пользователя или пароль"}));
}

TEST(SecureUser, ValueSemantics) {
    CUser a(5, "x");
    // 128 | 64 is 192; adding bit 1 gives 193 and clearing bit 64 leaves 129.
    a.SetAccessWord(128 | 64);
    a.SetAccess(1, true);
    a.SetAccess(64, false);
    EXPECT_EQ(a.Access(), 129u);
    a.SetExecuteRights({1, 2});
    // The new set replaces the old one instead of adding to it, so right 1 is lost.
    a.SetExecuteRights({3});
    EXPECT_FALSE(a.IsAllowExecute(1));
    EXPECT_TRUE(a.IsAllowExecute(3));
    CUser b = a;
    EXPECT_FALSE(a != b);
    b.SetReplValid(1.5);
    EXPECT_TRUE(a != b);
    b = a;
    b.SetPassword("p");
    EXPECT_TRUE(a != b);
    // Without any part of a name the login is shown instead. In the next case the missing
    // patronymic leaves no double blank.
    EXPECT_EQ(CUser(1, "login").FullName(), "login");
    CUser named;
    named.SetName("Анна", "", "Петрова");
    EXPECT_EQ(named.FullName(), "Петрова Анна");
    // Two hashes of one password differ (salted), both verify.
    const std::string h1 = Secure::HashPassword("same"), h2 = Secure::HashPassword("same");
    EXPECT_NE(h1, h2);
    EXPECT_TRUE(Secure::VerifyPassword(h1, "same"));
    // A stored value that is empty or not a hash verifies nothing, not even the same text. This is
    // why a user without a password cannot log in with an empty one.
    EXPECT_FALSE(Secure::VerifyPassword("", ""));
    EXPECT_FALSE(Secure::VerifyPassword("plain", "plain"));
}

}  // namespace
