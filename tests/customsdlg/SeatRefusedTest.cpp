// A seat whose login a Firebird server on loopback refuses after an outage (another seat set a new
// password of the seats' account), with its task worker running as in TorvelStation: the seat
// asks the server that login once, whatever its window, its worker and its commands request
// meanwhile (the server holds every few refused logins of a user back by seconds, so each further
// try could hold up a box or a dialog), and asks again at once for a login given anew; Настройки
// opens on the database page without a login.
#include "tests/mainwindow/OutageFixture.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "platform/ibx/IBDatabase.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/TaskStates.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

const char* const kSeatLogin = "fleet_seat";
const char* const kSeatPassword = "Seat-pw-7";
const char* const kNewPassword = "Other-seat-5";

// A database on a server of the test's own with the seats' account; the process's pool and the
// seat's ini name it with the seats' login.
class CSeatServer {
public:
    CSeatServer() : m_Folder("torvel-seat-refused"), m_Server(m_Folder.Path().string()) {
        m_Server.Start();
        if (!DB::CDBUpdater::CreateDatabase(Connection(), m_Server.User(), m_Server.Password(), false, nullptr))
            ADD_FAILURE() << "the database could not be created";
        DB::CreateSeatAccount(Server(), Alias(), Admin(), kSeatLogin, kSeatPassword);
        ::Test::PointPoolAt(Connection(), kSeatLogin, kSeatPassword);
        Customs::CDBCustoms db;
        db.Server = Server();
        db.Alias = Alias();
        db.Login = kSeatLogin;
        db.Password = kSeatPassword;
        db.RestoreConnection = true;
        Config::CConfigMgr::Instance().SetDBCustoms(db);
    }
    ~CSeatServer() { DB::CConnectionPool::Instance().CloseAll(); }

    std::string Server() const { return "localhost/" + std::to_string(m_Server.Port()); }
    std::string Alias() const { return m_Folder.File("fleet.fdb"); }
    std::string Connection() const { return m_Server.ConnectionString(Alias()); }
    DB::SAdminLogin Admin() const { return DB::SAdminLogin{m_Server.User(), m_Server.Password()}; }

    // Another seat sets a new password of the seats' account; the server goes and comes back.
    void RefuseSeatLogin() {
        DB::AddServerUser(Server(), Admin(), kSeatLogin, kNewPassword);
        m_Server.Kill();
        m_Server.Start();
    }
    void Kill() { m_Server.Kill(); }

private:
    ::Test::CTempFolder m_Folder;
    ::Test::CFirebirdServer m_Server;
};

// What the operator saw of Настройки opened from the main window's menu.
struct CSettingsSeen {
    bool opened = false;
    bool dbOnly = false;
    std::vector<std::string> tabs;  // visible
};

class CRefusedSeat : public OutageTest::CStationWindowFixture {
protected:
    void SetUp() override {
        OutageTest::CStationWindowFixture::SetUp();
        // Under load a test can take longer than a pause of a minute: the kept refusal lasts it.
        DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::hours(1));
    }
    void TearDown() override {
        DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::seconds(60));
        OutageTest::CStationWindowFixture::TearDown();
    }

    TfrmMain& Window() {
        TfrmMain& w = Main();
        Station::CStationApplication::SetExceptionHandler(
            [&w](const std::string& type, const std::string& message) { w.GUIExceptionsHandler(type, message); });
        return w;
    }
    void Tick(TfrmMain& w) {
        w.tmRefresh->start(0);
        ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
        Settle();
    }
    // Ticks of the window until it showed `boxes` boxes.
    void TickUntilBoxes(TfrmMain& w, const ::Test::CScriptedPrompt& prompt, size_t boxes) {
        ASSERT_TRUE(WaitFor([&] {
            Tick(w);
            return prompt.Messages.size() >= boxes;
        }));
        ASSERT_EQ(prompt.Messages.size(), boxes);
    }
    CSettingsSeen OpenSettings(TfrmMain& w, const char* screenshot = nullptr) {
        CSettingsSeen seen;
        QTimer operatorAtTheDialog;
        QObject::connect(&operatorAtTheDialog, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TfrmCustomsDlg*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            operatorAtTheDialog.stop();
            seen.opened = true;
            seen.dbOnly = dlg->DBOnly();
            auto* pages = dlg->findChild<QTabWidget*>("pcCustoms");
            for (int i = 0; i < pages->count(); ++i)
                if (pages->isTabVisible(i)) seen.tabs.push_back(pages->tabText(i).toStdString());
            if (screenshot) SaveScreenshot(*dlg, screenshot);
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        operatorAtTheDialog.start(10);
        EXPECT_NO_THROW(w.actConfig->trigger()) << "Настройки opens";
        Settle();
        return seen;
    }
};

using SeatOutages = CRefusedSeat;

// The window said the refused login; Настройки then opens on the database page without asking
// the server anything. The kept refusal is left out (no pause), so that the window's own
// knowledge is what spares the login.
TEST_F(SeatOutages, SettingsOpenWhileRefusedTriesNoLogin) {
    DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::milliseconds(0));
    ::Test::CScriptedPrompt prompt;
    CSeatServer server;
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    server.RefuseSeatLogin();
    ASSERT_NO_FATAL_FAILURE(TickUntilBoxes(w, prompt, 1));
    ASSERT_NE(prompt.Messages[0].Text.find("не принимает пользователя fleet_seat"), std::string::npos)
        << prompt.Messages[0].Text;

    const ::Test::CLogLines log;
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t logins = TIBDatabase::AttachCount();
        const CSettingsSeen seen = OpenSettings(w, i == 0 ? "TfrmCustomsDlg_RefusedLogin" : nullptr);
        EXPECT_EQ(TIBDatabase::AttachCount() - logins, 0u) << "logins tried while Настройки opened\n" << log.Text();
        EXPECT_TRUE(seen.opened);
        EXPECT_TRUE(seen.dbOnly);
        EXPECT_EQ(seen.tabs, std::vector<std::string>{"База данных"});
    }
    EXPECT_EQ(prompt.Messages.size(), 1u) << "no further box";
}

// The refused login is asked once: the window's ticks, Настройки and the task worker's passes
// after it get the server's answer at once; the window says it once. A login given anew (OK on
// the database page gives it) is asked at once, and the seat works again.
TEST_F(SeatOutages, ARefusedLoginIsAskedOnceWhateverTheSeatRequests) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server;
    OutageTest::AddAwaitedTask(1);
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    Station::CTaskStates::SetSourceForTests(nullptr);
    Station::CTaskStates states;
    states.Start();
    ASSERT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == std::set<int>{1}; }));

    const ::Test::CLogLines log;
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    server.RefuseSeatLogin();
    // Whichever asks first, the worker or the window, meets the refusal.
    ASSERT_TRUE(WaitFor([&] {
        Tick(w);
        return pool.KeptRefusal(kSeatLogin, kSeatPassword) != nullptr;
    })) << log.Text();
    const std::uint64_t logins = TIBDatabase::AttachCount();
    const long passes = states.Passes();
    ASSERT_TRUE(WaitFor([&] { return states.Passes() >= passes + 2; })) << log.Text();
    for (int i = 0; i < 3; ++i) Tick(w);
    EXPECT_TRUE(OpenSettings(w).dbOnly);
    EXPECT_EQ(TIBDatabase::AttachCount() - logins, 0u) << "the refused login asked again\n" << log.Text();
    ASSERT_EQ(prompt.Messages.size(), 1u) << "the refusal's box, once";
    EXPECT_NE(prompt.Messages[0].Text.find("не принимает пользователя fleet_seat"), std::string::npos)
        << prompt.Messages[0].Text;
    EXPECT_EQ(log.Count("DB Connection refused: "), 2u) << "the window's and the worker's\n" << log.Text();

    // The new password: the window and the worker log in with it at once.
    pool.SetLogin(kSeatLogin, kNewPassword);
    OutageTest::AddAwaitedTask(2);
    EXPECT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == (std::set<int>{1, 2}); })) << log.Text();
    states.Stop();
    EXPECT_EQ(prompt.Messages.size(), 1u);
}

}  // namespace
