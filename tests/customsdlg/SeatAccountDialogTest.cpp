// The settings dialog's database page with its own account function, against a Firebird server
// on loopback (the seats' set-up): the dialog opened as Настройки opens it, driven offscreen, OK
// pressed. A new login or password reaches the server with the seats' role; a refused
// administrator password is shown and changes nothing, on the server or in the ini.
#include "foundation/widgets/f_CustomsDlg.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/geocanvas/GPSView.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/MessagePrompt.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SeatCustoms.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kSeatLogin = "fleet_seat";
const char* const kSeatPassword = "Seat-pw-7";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class T>
T* W(QWidget& dlg, const char* name) {
    T* w = dlg.findChild<T*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
}

// The window tests' picture, without their embedded database.
struct SPicture : ::Test::CStationFixture {
    using CStationFixture::SaveScreenshot;
};

class SeatAccountDialog : public ::testing::Test {
public:
    static void SetUpTestSuite() { ::Test::WidgetApp(); }

protected:
    void SetUp() override {
        fs::create_directories(m_Folder.File("server"));
        m_Server = std::make_unique<::Test::CFirebirdServer>(m_Folder.File("server"));
        m_Server->Start();
        // The database and its seats' account as TorvelDbInit leaves them.
        ASSERT_TRUE(
            DB::CDBUpdater::CreateDatabase(Connection(), m_Server->User(), m_Server->Password(), false, nullptr));
        DB::CreateSeatAccount(Server(), Alias(), Admin(), kSeatLogin, kSeatPassword);

        Customs::CCustoms(IniPath()).SetDBCustoms(::Test::SeatCustoms(Server(), Alias(), kSeatLogin, kSeatPassword));
        m_Customs = std::make_unique<Customs::CCustoms>(IniPath());
        m_Mgr = std::make_unique<Config::CConfigMgr>(m_Customs.get());

        // The seat works as the seats' account, as the program does after its login.
        ::Test::PointPoolAt(Connection(), kSeatLogin, kSeatPassword);
        m_Mgr->SetActiveUserId(0);
        Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(0, "admin"));
    }
    void TearDown() override {
        DB::CConnectionPool::Instance().CloseAll();
        m_Server.reset();
    }

    std::string Server() const { return "localhost/" + std::to_string(m_Server->Port()); }
    std::string Alias() const { return m_Folder.File("fleet.fdb"); }
    std::string Connection() const { return m_Server->ConnectionString(Alias()); }
    std::string IniPath() const { return m_Folder.File("Torvel.ini"); }
    DB::SAdminLogin Admin() const { return DB::SAdminLogin{m_Server->User(), m_Server->Password()}; }

    // The role a login gets in the database, read through its own connection; raises the
    // server's refusal.
    std::string RoleOf(const std::string& login, const std::string& password) const {
        TIBDatabase db;
        db.DatabaseName = Connection();
        db.Params = {"user_name=" + login, "password=" + password, std::string("sql_role_name=") + DB::SeatRole};
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&tr);
        q.SetSQL("select trim(current_role), (select count(*) from Users) from rdb$database");
        q.ExecQuery();
        const std::string role = q.Fields(0).AsString();
        EXPECT_GT(q.Fields(1).AsInteger(), 0) << login << " reads the data through the role";
        q.Close();
        tr.Commit();
        db.Close();
        return role;
    }
    bool LogsIn(const std::string& login, const std::string& password) const {
        try {
            RoleOf(login, password);
            return true;
        } catch (const EIBError&) {
            return false;
        }
    }

    // The whole dialog, as Настройки opens it, turned to its database page and filled in.
    std::unique_ptr<TfrmCustomsDlg> OpenAndFill(const std::string& login, const std::string& password,
                                                const std::string& adminPassword) {
        auto dlg = std::make_unique<TfrmCustomsDlg>(nullptr, m_Mgr.get());
        dlg->show();
        auto* tabs = W<QTabWidget>(*dlg, "pcCustoms");
        tabs->setCurrentWidget(W<QWidget>(*dlg, "tsDB"));
        EXPECT_EQ(W<QLineEdit>(*dlg, "edtLogin")->text().toStdString(), m_Customs->DBCustoms().Login);
        W<QLineEdit>(*dlg, "edtLogin")->setText(QString::fromStdString(login));
        W<QLineEdit>(*dlg, "edtPassword")->setText(QString::fromStdString(password));
        W<QLineEdit>(*dlg, "edtAdminPassword")->setText(QString::fromStdString(adminPassword));
        return dlg;
    }

    ::Test::CTempFolder m_Folder{"torvel-seatdlg"};
    std::unique_ptr<::Test::CFirebirdServer> m_Server;
    std::unique_ptr<Customs::CCustoms> m_Customs;
    std::unique_ptr<Config::CConfigMgr> m_Mgr;
};

struct SAccountRow {
    const char* Name;
    const char* Login;  // null: the seats' account of the ini
    const char* Password;
};

TEST_F(SeatAccountDialog, NewLoginOrPasswordReachesTheServerWithTheSeatsRole) {
    const SAccountRow rows[] = {
        {"a new login", "fleet_night", "Night-pw-3"},
        {"a new password of the same login", nullptr, "Changed-2"},
    };
    // The picture of the page under the operators' locale.
    struct SRussian {
        QLocale before;
        SRussian() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
        ~SRussian() { QLocale::setDefault(before); }
    } const russian;
    bool pictured = false;
    for (const SAccountRow& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string login = r.Login ? r.Login : m_Customs->DBCustoms().Login;
        const std::string before = m_Customs->DBCustoms().Password;
        ::Test::CScriptedPrompt prompt;
        auto dlg = OpenAndFill(login, r.Password, m_Server->Password());
        if (!pictured) {
            SPicture::SaveScreenshot(*dlg, "TfrmCustomsDlg");
            pictured = true;
        }
        W<QPushButton>(*dlg, "btnOk")->click();

        for (const auto& m : prompt.Messages) ADD_FAILURE() << "box: " << m.Text;
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(RoleOf(login, r.Password), DB::SeatRole);
        if (r.Login) {
            EXPECT_TRUE(LogsIn(kSeatLogin, kSeatPassword)) << "the other account is left as it was";
        } else {
            EXPECT_FALSE(LogsIn(login, before)) << "the old password is gone";
        }
        const Customs::CDBCustoms stored = m_Customs->DBCustoms();
        EXPECT_EQ(stored.Login, login);
        EXPECT_EQ(stored.Password, r.Password);
        EXPECT_EQ(ReadAll(IniPath()).find(m_Server->Password()), std::string::npos)
            << "the administrator password is never stored";
    }
}

TEST_F(SeatAccountDialog, RefusedAdministratorPasswordIsShownAndChangesNothing) {
    const struct {
        const char* Name;
        const char* Login;
        const char* AdminPassword;
    } rows[] = {
        {"wrong, for a new login", "fleet_night", "not-the-password"},
        {"empty, for a new password", kSeatLogin, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string ini = ReadAll(IniPath());
        ::Test::CScriptedPrompt prompt;
        auto dlg = OpenAndFill(r.Login, "Night-pw-3", r.AdminPassword);
        W<QPushButton>(*dlg, "btnOk")->click();

        ASSERT_EQ(prompt.Messages.size(), 1u);
        // Whose login was refused and for what; the server's own words under the details.
        const std::string& text = prompt.Messages[0].Text;
        for (const std::string& part :
             {"Не удалось создать пользователя базы данных " + std::string(r.Login) + " на сервере " + Server() +
                  " или задать его пароль",
              std::string("от имени администратора SYSDBA")})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n in: " << text;
        EXPECT_NE(prompt.Messages[0].Details.find("user name and password are not defined"), std::string::npos)
            << prompt.Messages[0].Details;
        EXPECT_EQ(prompt.Messages[0].Flags & 0xF0, Helper::MB_ICONERROR);
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open with the operator's entries";
        EXPECT_EQ(W<QLineEdit>(*dlg, "edtLogin")->text().toStdString(), r.Login);
        EXPECT_EQ(ReadAll(IniPath()), ini) << "the ini is as it was";
        EXPECT_FALSE(LogsIn(r.Login, "Night-pw-3")) << "nothing was made on the server";
        EXPECT_EQ(RoleOf(kSeatLogin, kSeatPassword), DB::SeatRole) << "the seats' account is as it was";
    }
}

// The box of a seat password set without the administrator's password, and of a map cache that
// cannot be cleared, as the operator reads them (the real boxes, under the operators' locale):
// Russian words only, the engine's or the map library's under the details.
class ThreadsAndOutages : public SeatAccountDialog {
protected:
    // What an operator should not read in a box: English words, the names of the code. The
    // names the operator typed or knows (the login, the server, SYSDBA, the OK button) aside.
    static ::testing::AssertionResult ReadsAsTheOperatorsOwn(std::string text, const std::vector<std::string>& names) {
        for (const std::string& name : names)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
        static const std::regex foreign("[A-Za-z]{2,}|::");
        std::smatch found;
        if (!std::regex_search(text, found, foreign)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << found.str() << "\" in the box: " << text;
    }
    // Saves the box and, opened, its details.
    static void Picture(QWidget& box, const std::string& name) {
        SPicture::SaveScreenshot(box, name);
        auto* message = qobject_cast<QMessageBox*>(&box);
        if (!message) return;
        for (QAbstractButton* button : message->buttons())
            if (message->buttonRole(button) == QMessageBox::ActionRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                SPicture::SaveScreenshot(box, name + "Details");
                QTest::mouseClick(button, Qt::LeftButton);
            }
        if (message->defaultButton()) message->defaultButton()->setFocus();
    }
    struct SRussian {
        QLocale before;
        SRussian() {
            QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
            Helper::InstallToolkitTranslations();
        }
        ~SRussian() { QLocale::setDefault(before); }
    };
};

TEST_F(ThreadsAndOutages, TheSeatPasswordBoxWithoutTheAdministratorsPasswordReadsInRussianWithTheEnginesWordsUnderDetails) {
    const SRussian russian;
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) { Picture(box, "TfrmCustomsDlg_SeatPasswordBox"); };
    auto dlg = OpenAndFill(kSeatLogin, "Night-pw-3", "");
    QTest::mouseClick(W<QPushButton>(*dlg, "btnOk"), Qt::LeftButton);
    ASSERT_EQ(enter.Asked.size(), 1u);
    EXPECT_TRUE(ReadsAsTheOperatorsOwn(enter.Asked[0], {kSeatLogin, Server(), "SYSDBA", "OK"}));
    EXPECT_NE(enter.Asked[0].find("нужен пароль администратора"), std::string::npos) << enter.Asked[0];
    EXPECT_NE(enter.Details[0].find("user name and password are not defined"), std::string::npos)
        << "the engine's words are not under the details: " << enter.Details[0];
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open with the operator's entries";
    EXPECT_EQ(RoleOf(kSeatLogin, kSeatPassword), DB::SeatRole) << "the seats' account is as it was";
}

TEST_F(ThreadsAndOutages, AMapCacheThatCannotBeClearedIsSaidInRussianWithTheLibrarysWordsUnderDetails) {
    const SRussian russian;
    // A cache folder set by hand to the file system's root, which the map library never empties.
    GPS::CGPSView view(*m_Mgr);
    const Config::CStoredParams before = view.Params();
    view.CacheDir = "/";
    m_Mgr->SetUserParams(m_Mgr->ActiveUserId(), GPS::CGPSView::BaseConfig, view.Params(), &before);
    ::Test::CEnterOnQuestions enter;
    enter.Clicks = {QMessageBox::Yes};
    // The question first; then the box of its answer.
    enter.Shown = [&enter](QWidget&) {
        enter.Shown = [](QWidget& box) { Picture(box, "TfrmCustomsDlg_MapCacheBox"); };
    };
    auto dlg = std::make_unique<TfrmCustomsDlg>(nullptr, m_Mgr.get());
    dlg->show();
    W<QTabWidget>(*dlg, "pcCustoms")->setCurrentWidget(W<QWidget>(*dlg, "tsGPS"));
    QTest::mouseClick(W<QPushButton>(*dlg, "btnClearGPSCache"), Qt::LeftButton);
    ASSERT_EQ(enter.Asked.size(), 2u) << "no box after the question";
    EXPECT_TRUE(ReadsAsTheOperatorsOwn(enter.Asked[1], {}));
    EXPECT_NE(enter.Details[1].find("Map cache folder refused: /"), std::string::npos) << enter.Details[1];
}

}  // namespace
