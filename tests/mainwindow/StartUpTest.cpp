// Start-up: the connection loop with its settings dialog, cancel, version check, login and the
// login and logout entries of the journal.
#include "tests/mainwindow/MainTestUtil.h"

#include "station/mainwindow/HostName.h"
#include "station/mainwindow/StartUp.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/LoginPrompt.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class StartUpTest : public MainTest::CMainFixture {
protected:
    void TearDown() override {
        Database().SetUpPool();
        MainTest::CMainFixture::TearDown();
    }
    static void SetDatabase(const std::string& alias) {
        Customs::CDBCustoms db;
        db.Server = "";
        db.Alias = alias;
        db.Login = ::Test::CTestDatabase::User();
        db.Password = ::Test::CTestDatabase::Password();
        Config::CConfigMgr::Instance().SetDBCustoms(db);
        DB::CConnectionPool::Instance().CloseAll();  // start-up opens the first connection
    }
    struct CRun {
        int Dialogs = 0, Checks = 0, Logins = 0, Windows = 0;
    };
    Station::CStartUpSteps Steps(CRun& run, std::function<int()> dialog, bool version, bool login) {
        Station::CStartUpSteps steps;
        steps.ConnectionDialog = [&run, dialog] {
            ++run.Dialogs;
            return dialog();
        };
        steps.CheckVersion = [&run, version] {
            ++run.Checks;
            return version;
        };
        steps.Login = [&run, login] {
            ++run.Logins;
            return login;
        };
        steps.RunMainWindow = [&run] { ++run.Windows; };
        return steps;
    }
};

TEST_F(StartUpTest, BadSettingsThenGoodConnectWithoutRestartAndJournalTheHost) {
    ::Test::CScriptedPrompt prompt;
    SetDatabase(Database().Folder() + "/missing/none.fdb");
    CRun run;
    const std::string good = Database().ConnectionString();
    int failures = 0;
    auto steps = Steps(
        run,
        [&] {
            // The first OK keeps the wrong path, the second stores the right one.
            if (++failures == 2) {
                Customs::CDBCustoms db = Config::CConfigMgr::Instance().DBCustoms();
                db.Alias = good;
                Config::CConfigMgr::Instance().SetDBCustoms(db);
            }
            return 1;
        },
        true, true);
    EXPECT_EQ(Station::RunStartUp(steps), 0);
    EXPECT_EQ(run.Dialogs, 2);
    ASSERT_EQ(prompt.Messages.size(), 2u);  // the error before each dialog
    // The program's words, what failed and what to do; the engine's message once, under the details.
    const std::string& text = prompt.Messages[0].Text;
    EXPECT_EQ(text.rfind("Не удалось подключиться к базе данных " + Database().Folder() + "/missing/none.fdb", 0), 0u)
        << text;
    EXPECT_NE(text.find("такой базы данных нет"), std::string::npos) << text;
    const std::string& details = prompt.Messages[0].Details;
    const auto engine = details.find("No such file or directory");
    ASSERT_NE(engine, std::string::npos) << details;
    EXPECT_EQ(details.find("No such file or directory", engine + 1), std::string::npos) << details;
    EXPECT_EQ(run.Checks, 1);
    EXPECT_EQ(run.Logins, 1);
    EXPECT_EQ(run.Windows, 1);
    const std::string host = Station::CanonicalHostName();
    EXPECT_EQ(JournalTexts(1), (std::vector<std::string>{"Вход в программу с компьютера " + host}));
    EXPECT_EQ(JournalTexts(2), (std::vector<std::string>{"Выход из программы с компьютера " + host}));
}

TEST_F(StartUpTest, EndingsWithoutJournal) {
    struct CRow {
        const char* Name;
        bool Connectable, DialogOk, Version, Login;
        int Checks, Logins, Windows;
        int Status;  // the start-up's: a database that never opened is a failure
    } rows[] = {
        {"cancel in the settings dialog", false, false, true, true, 0, 0, 0, 1},
        {"version refused", true, true, false, true, 1, 0, 0, 0},
        {"login refused", true, true, true, false, 1, 1, 0, 0},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        ::Test::CScriptedPrompt prompt;
        SetDatabase(r.Connectable ? Database().ConnectionString() : Database().Folder() + "/missing/none.fdb");
        CRun run;
        auto steps = Steps(
            run, [&] { return r.DialogOk ? 1 : 2; }, r.Version, r.Login);
        EXPECT_EQ(Station::RunStartUp(steps), r.Status);
        EXPECT_EQ(run.Checks, r.Checks);
        EXPECT_EQ(run.Logins, r.Logins);
        EXPECT_EQ(run.Windows, r.Windows);
        Database().SetUpPool();
        EXPECT_EQ(::Test::Count("from ActionJournal"), 0);
    }
}

TEST_F(StartUpTest, FreshDatabaseAsksTheAdministratorsPasswordAndShowsTheCars) {
    AddCar("Газель");
    AddCar("КамАЗ");
    SetDatabase(Database().ConnectionString());
    Secure::CScriptedLoginPrompt login;
    login.NewPasswords = {{"Пароль-1", "Пароль-1"}};
    Secure::CAccessWarden& warden = Secure::CAccessWarden::Instance();
    warden.SetLoginPrompt(&login);
    TfrmMain::SetRights({});  // the login library's rights of the administrator
    int rows = -1;
    Station::CStartUpSteps steps;
    steps.Login = [&] { return warden.Login(); };
    steps.RunMainWindow = [&] {
        m_Main = std::make_unique<TfrmMain>();
        m_Main->show();
        Settle();
        rows = m_Main->lvCars->topLevelItemCount();
        m_Main.reset();
    };
    EXPECT_EQ(Station::RunStartUp(steps), 0);
    warden.SetLoginPrompt(nullptr);
    EXPECT_EQ(login.NewPasswordAsked, 1);
    EXPECT_EQ(warden.ActiveUser().Id(), 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(Journal(1), 1);
    EXPECT_EQ(Journal(2), 1);
}

}  // namespace

#include "station/document/dialogs/f_PeriodDlg.h"
#include "tests/support/TypedKeys.h"

#include <QCheckBox>
#include <QTimeEdit>

namespace {

class TypedEntry : public StartUpTest {};

// The program's own start gives every picker the typed values, those of dialogs that ask for
// nothing themselves included (the period dialog of the deletions and reports): a time typed
// with its colons is taken whole, one no clock shows is refused with the hint.
TEST_F(TypedEntry, TorvelStationsStartGivesEveryPickerTypedValues) {
    SetDatabase(Database().ConnectionString());
    CRun run;
    auto steps = Steps(run, [] { return 1; }, true, true);
    std::string typed;
    steps.RunMainWindow = [&] {
        TfrmPeriodDlg dialog(nullptr, false, QStringLiteral("Выберите период удаления данных"));
        dialog.chbxStartTime->setChecked(true);
        dialog.show();
        typed = ::Test::TypedTimes(dialog.dtStartTime);
    };
    EXPECT_EQ(Station::RunStartUp(steps), 0);
    EXPECT_EQ(typed, "08:45 08:45 hint");
}

}  // namespace
