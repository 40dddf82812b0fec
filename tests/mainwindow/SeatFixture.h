#pragma once
// What the tests of a seat logged in as the seats' account share: a database on a server of the
// test's own with that account, the seat's main window ticking as in TorvelStation, and what the
// operator sees of Настройки opened from the window's menu.
#include "tests/mainwindow/OutageFixture.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/f_Main.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SeatCustoms.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QObject>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace OutageTest {

inline const char* const kSeatLogin = "fleet_seat";
inline const char* const kSeatPassword = "Seat-pw-7";
// The password another seat sets of the seats' account.
inline const char* const kNewPassword = "Other-seat-5";

// A database on a server of the test's own with the seats' account, and the process's pool
// pointed at it as a seat (the seats' login) or as its owner.
class CSeatServer {
public:
    explicit CSeatServer(bool asSeat, const char* folder = "torvel-outage-seat")
        : m_Folder(folder), m_Server(m_Folder.Path().string()) {
        m_Server.Start();
        if (!DB::CDBUpdater::CreateDatabase(Connection(), m_Server.User(), m_Server.Password(), false, nullptr))
            ADD_FAILURE() << "the database could not be created";
        DB::CreateSeatAccount(Server(), Alias(), Admin(), kSeatLogin, kSeatPassword);
        if (asSeat)
            ::Test::PointPoolAt(Connection(), kSeatLogin, kSeatPassword);
        else
            ::Test::PointPoolAt(Connection(), m_Server.User(), m_Server.Password());
    }
    ~CSeatServer() { DB::CConnectionPool::Instance().CloseAll(); }
    CSeatServer(const CSeatServer&) = delete;
    CSeatServer& operator=(const CSeatServer&) = delete;

    std::string Server() const { return "localhost/" + std::to_string(m_Server.Port()); }
    std::string Alias() const { return m_Folder.File("fleet.fdb"); }
    std::string Connection() const { return m_Server.ConnectionString(Alias()); }
    DB::SAdminLogin Admin() const { return DB::SAdminLogin{m_Server.User(), m_Server.Password()}; }
    std::string IniPath() const { return m_Folder.File("Torvel.ini"); }

    void Kill() { m_Server.Kill(); }
    void Start() { m_Server.Start(); }

private:
    ::Test::CTempFolder m_Folder;
    ::Test::CFirebirdServer m_Server;
};

// The settings of the seats' account with its first password on the server's database.
inline Customs::CDBCustoms SeatCustoms(const CSeatServer& server) {
    return ::Test::SeatCustoms(server.Server(), server.Alias(), kSeatLogin, kSeatPassword);
}

// The ini of the seat the server no longer takes once the password changed: the seats' account
// with the first password.
inline void WriteSeatIni(const CSeatServer& server) {
    Config::CConfigMgr::Instance().SetDBCustoms(SeatCustoms(server));
}

// What the operator saw of Настройки opened from the main window's menu.
struct CSettingsSeen {
    bool opened = false;
    bool dbOnly = false;
    std::vector<std::string> tabs;  // visible
    std::string page;               // current
    std::string password;           // as the page showed it
};

// The seat's main window, whose events' exceptions reach its handler as in TorvelStation.
class CSeatWindowFixture : public CStationWindowFixture {
protected:
    void Tick(TfrmMain& w) {
        w.tmRefresh->start(0);
        ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
        Settle();
    }
    // Another seat set a new password; the server goes and comes back: the window's box of the
    // outage, then its box of the refused login.
    void RefuseLogin(TfrmMain& w, CSeatServer& server, ::Test::CScriptedPrompt& prompt) {
        DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);
        server.Kill();
        Tick(w);
        server.Start();
        ASSERT_TRUE(WaitFor([&] {
            Tick(w);
            return prompt.Messages.size() == 2;
        }));
        ASSERT_NE(prompt.Messages[1].Text.find("не принимает пользователя fleet_seat"), std::string::npos)
            << prompt.Messages[1].Text;
    }

    // Настройки from the main window's menu; `act` is the operator at the dialog once it shows.
    CSettingsSeen OpenSettings(TfrmMain& w, const std::function<void(TfrmCustomsDlg&)>& act) {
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
            seen.page = pages->currentWidget()->objectName().toStdString();
            seen.password = dlg->findChild<QLineEdit*>("edtPassword")->text().toStdString();
            act(*dlg);
        });
        operatorAtTheDialog.start(10);
        EXPECT_NO_THROW(w.actConfig->trigger()) << "Настройки opens";
        Settle();
        return seen;
    }
};

}  // namespace OutageTest
