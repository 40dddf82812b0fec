// A seat on a Firebird server on loopback, taken away and started again, as the operators meet
// it: a click whose car cannot be loaded leaves the highlight on the car the program acts on;
// the errors of the outage leave no trap file; a seat that sets a new password of the seats'
// account reconnects with it; a login the server refuses after an outage is said once, in
// words that name the files the seat reads, and the task worker outlives it; Настройки then
// opens on the database page, as it does on a lost link, and its OK gets the seat back in
// whether or not the ini held the new password already; the refresh ticks of an outage log each
// kind of its errors once.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/SeatFixture.h"

#include "calccore/algorithms/CalcTasksAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/ListView.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/mainwindow/StartUp.h"
#include "station/mainwindow/StationApplication.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using OutageTest::AddAwaitedTask;
using OutageTest::CSeatServer;
using OutageTest::CSettingsSeen;
using OutageTest::kNewPassword;
using OutageTest::kSeatLogin;
using OutageTest::kSeatPassword;
using OutageTest::SeatCustoms;
using OutageTest::WaitFor;
using OutageTest::WriteSeatIni;

// The window of a seat whose tests count trap files: none is left from before or after a test.
class CSeatWindowTest : public OutageTest::CSeatWindowFixture {
protected:
    void SetUp() override {
        OutageTest::CSeatWindowFixture::SetUp();
        ::Test::TakeTraps("");
    }
    void TearDown() override {
        OutageTest::CSeatWindowFixture::TearDown();
        ::Test::TakeTraps("");
    }
    static int RowCar(QTreeWidgetItem* item) {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
    }
    static int HighlightedCar(TfrmMain& w) {
        const auto selected = w.lvCars->selectedItems();
        return selected.size() == 1 ? RowCar(selected.first()) : -1;
    }
    void ClickCar(TfrmMain& w, int carId) {
        QTreeWidgetItem* item = Helper::FindListItemByData(*w.lvCars, reinterpret_cast<void*>(std::intptr_t{carId}));
        ASSERT_NE(item, nullptr) << carId;
        QTest::mouseClick(w.lvCars->viewport(), Qt::LeftButton, {}, w.lvCars->visualItemRect(item).center());
        Settle();
    }
};

using OutageClick = CSeatWindowTest;

TEST_F(OutageClick, AClickWhoseCarIsNotLoadedLeavesTheHighlightOnTheCurrentCar) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(false);
    ::Test::Exec("insert into Cars(IDs, Name) values (100101, 'Газель')");
    ::Test::Exec("insert into Cars(IDs, Name) values (100102, 'КамАЗ')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));
    ClickCar(w, 100102);
    ASSERT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 100102);

    server.Kill();
    ClickCar(w, 100101);
    Tick(w);
    ClickCar(w, 100101);
    EXPECT_EQ(prompt.Messages.size(), 1u) << "one box for the outage";
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 100102);
    EXPECT_EQ(HighlightedCar(w), 100102) << "the highlight is on the car the program acts on";
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";

    // After the restart the highlighted car is the one the commands act on, and a click loads.
    server.Start();
    Tick(w);
    EXPECT_EQ(HighlightedCar(w), Torvel::CTorvelDoc::Instance().CarId());
    ClickCar(w, 100101);
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 100101);
    EXPECT_EQ(HighlightedCar(w), 100101);
    EXPECT_EQ(prompt.Messages.size(), 1u);
}

// The document's own selection: a car whose trackers cannot be read leaves the current car
// whole (its series and its car id), not half replaced.
TEST_F(OutageClick, TheDocumentKeepsItsCarWhenTheNewOneCannotBeRead) {
    CSeatServer server(false);
    ::Test::Exec("insert into Cars(IDs, Name) values (100101, 'Газель')");
    ::Test::Exec("insert into Cars(IDs, Name) values (100102, 'КамАЗ')");
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    doc.SelectCar(100102);
    ASSERT_EQ(doc.CarId(), 100102);
    server.Kill();
    EXPECT_ANY_THROW(doc.SelectCar(100101));
    EXPECT_EQ(doc.CarId(), 100102);
    ASSERT_NE(doc.DataSession(), nullptr);
    EXPECT_EQ(doc.DataSession()->CarId(), 100102);
    server.Start();
    doc.SelectCar(100101);
    EXPECT_EQ(doc.CarId(), 100101);
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The settings of an installed seat run by an operator: his own Torvel.ini read over the
// installed one, which root keeps with the seats' account (the old password); the operator's
// own holds a [DB] section once he pressed OK on the database page. The process's settings
// point back at the suite's file afterwards.
class CSeatIni {
public:
    CSeatIni(const CSeatServer& server, bool ownHoldsDB) : m_Folder("torvel-seat-ini") {
        std::filesystem::create_directories(m_Folder.File("opt"));
        std::filesystem::create_directories(m_Folder.File("home"));
        const std::string db = "[DB]\nServer=" + server.Server() + "\nAlias=" + server.Alias() +
                               "\nLogin=" + kSeatLogin + "\nPassword=" + kSeatPassword + "\nRestoreConnection=1\n";
        m_Installed = db;
        WriteAll(Installed(), db);
        if (ownHoldsDB) WriteAll(Own(), db);
        Customs::CCustoms& ini = Customs::CCustoms::Instance();
        m_Restore = {ini.FileName(), ini.SharedFileName()};
        ini.SetFileName(Own(), Installed());
    }
    ~CSeatIni() { Customs::CCustoms::Instance().SetFileName(m_Restore.first, m_Restore.second); }
    CSeatIni(const CSeatIni&) = delete;
    CSeatIni& operator=(const CSeatIni&) = delete;

    std::string Installed() const { return m_Folder.File("opt/Torvel.ini"); }
    std::string Own() const { return m_Folder.File("home/Torvel.ini"); }
    // The installed file as root left it.
    const std::string& InstalledText() const { return m_Installed; }

    // Root (the installed file) or the operator (his own) puts the new password in with an editor.
    void EditPassword(const std::string& file, const std::string& password) {
        std::string text = ReadAll(file);
        const std::string old = std::string("Password=") + kSeatPassword + "\n";
        const auto at = text.find(old);
        ASSERT_NE(at, std::string::npos) << file << ":\n" << text;
        text.replace(at, old.size(), "Password=" + password + "\n");
        WriteAll(file, text);
        if (file == Installed()) m_Installed = text;
    }

private:
    ::Test::CTempFolder m_Folder;
    std::string m_Installed;
    std::pair<std::string, std::string> m_Restore;
};

// The operator at the settings dialog: a new password typed over the shown one, and the
// server administrator's.
void TypePasswords(TfrmCustomsDlg& dlg, const std::string& password, const std::string& adminPassword) {
    auto* edit = dlg.findChild<QLineEdit*>("edtPassword");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(password));
    EXPECT_EQ(edit->text().toStdString(), password);
    QTest::keyClicks(dlg.findChild<QLineEdit*>("edtAdminPassword"), QString::fromStdString(adminPassword));
}

void ClickOk(TfrmCustomsDlg& dlg) {
    QTest::mouseClick(dlg.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
}

// Seats on a server whose login was refused after an outage, and how they get back in.
using CRefusedSeatTest = CSeatWindowTest;

// The seat sets a new password of the seats' account in the settings dialog: its own
// connections (the window's and the task worker's) reconnect with it after the next outage.
using SeatPasswordChange = CRefusedSeatTest;

TEST_F(SeatPasswordChange, TheSeatsConnectionsTakeTheNewPasswordAtOnce) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(true);
    AddAwaitedTask(1);
    Customs::CDBCustoms db = SeatCustoms(server);
    Customs::CCustoms customs(server.IniPath());
    customs.SetDBCustoms(db);
    Config::CConfigMgr mgr(&customs);
    mgr.SetActiveUserId(0);
    Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(0, "admin"));

    Station::CTaskStates::SetSourceForTests(nullptr);
    Station::CTaskStates states;
    states.Start();
    ASSERT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == std::set<int>{1}; }));

    {
        TfrmCustomsDlg dlg(nullptr, &mgr);
        dlg.show();
        dlg.findChild<QTabWidget*>("pcCustoms")->setCurrentWidget(dlg.findChild<QWidget*>("tsDB"));
        dlg.findChild<QLineEdit*>("edtPassword")->setText("Changed-2");
        dlg.findChild<QLineEdit*>("edtAdminPassword")->setText(QString::fromStdString(server.Admin().Password));
        dlg.findChild<QPushButton*>("btnOk")->click();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
    }
    ASSERT_EQ(customs.DBCustoms().Password, "Changed-2");

    const ::Test::CLogLines log;
    server.Kill();
    ASSERT_TRUE(WaitFor([&] { return log.Count("[CCalcTasksAlg::WorkThread][E]: ") > 0; })) << log.Text();
    server.Start();
    AddAwaitedTask(2);  // through this thread's connection, reconnected
    EXPECT_TRUE(WaitFor([&] {
        return states.CarsWithIncompleteTasks() == (std::set<int>{1, 2});
    })) << "the worker reconnected\n"
        << log.Text();
    states.Stop();
    EXPECT_EQ(log.Count("user name and password are not defined"), 0u) << log.Text();
    EXPECT_TRUE(prompt.Messages.empty());
}

// Another seat set a new password: after the outage the server refuses this seat's login. The
// window says so once, in words that name the login and the other seats' ini; the log has it
// once; closing says nothing more; the task worker keeps trying and works once the seat gets
// the new password.
TEST_F(SeatPasswordChange, ALoginRefusedAfterAnOutageIsSaidOnceAndTheWorkerOutlivesIt) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(true);
    AddAwaitedTask(1);
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    ClickCar(w, 1);
    ASSERT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);
    Station::CTaskStates::SetSourceForTests(nullptr);
    Station::CTaskStates states;
    states.Start();
    ASSERT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == std::set<int>{1}; }));
    DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);

    const ::Test::CLogLines log;
    server.Kill();
    Tick(w);
    ASSERT_EQ(prompt.Messages.size(), 1u) << "the outage's box";
    server.Start();
    for (int i = 0; i < 3; ++i) Tick(w);
    ClickCar(w, 1);
    ASSERT_EQ(prompt.Messages.size(), 2u) << "the refused login's box, once";
    const std::string& text = prompt.Messages[1].Text;
    // The suite's seat reads one file: that one is named.
    const std::string file = "Password в разделе [DB] файла " + Database().Folder() + "/Torvel.ini; 2)";
    for (const std::string& part :
         {std::string("не принимает пользователя fleet_seat"), std::string("всех остальных рабочих мест"), file})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n in: " << text;
    ASSERT_TRUE(WaitFor([&] { return log.Count("DB Connection refused: ") >= 2; })) << "the window's and the worker's";
    // Two more passes of the worker, refused as well.
    const long refused = states.Passes();
    ASSERT_TRUE(WaitFor([&] { return states.Passes() >= refused + 2; })) << log.Text();
    for (int i = 0; i < 2; ++i) Tick(w);
    EXPECT_EQ(log.Count("DB Connection refused: "), 2u) << "once per connection\n" << log.Text();
    EXPECT_EQ(::Test::TakeTraps(""), 0);

    // Closing meets the refusal too: the car list is left unread (as a refresh that met the
    // refusal half way leaves it), and the highlighted car is looked up to be saved.
    Torvel::CTorvelDoc::Instance().UserCars().Clear();
    ASSERT_EQ(HighlightedCar(w), 1);
    const ::Test::CLogLines closing;
    w.PrepareCloseApp();
    EXPECT_EQ(closing.Count("TfrmMain::PrepareCloseApp: "), 1u) << "closing met the refusal\n" << closing.Text();
    EXPECT_EQ(prompt.Messages.size(), 2u) << "closing says nothing more";

    // The seat gets the new password: the worker, still running, finds the tasks again.
    DB::CConnectionPool::Instance().SetLogin(kSeatLogin, kNewPassword);
    AddAwaitedTask(2);
    EXPECT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == (std::set<int>{1, 2}); })) << log.Text();
    states.Stop();
}

// While the seat cannot reach the database (the server stopped) or the server refuses its
// login (another seat set a new password), Настройки opens on the database page alone: the
// connection is what there is to set. On the refused login the new password and the
// administrator's are typed, and OK takes the new password at once; on the lost link the
// operator closes it, and the seat reconnects by itself once the server is back.
TEST_F(SeatPasswordChange, TheSettingsOpenOnTheDatabasePageWhileTheDatabaseIsOutOfReach) {
    struct CCase {
        const char* name;
        bool refused;  // else the link is lost
    };
    for (const CCase& c : {CCase{"LinkLost", false}, CCase{"LoginRefused", true}}) {
        SCOPED_TRACE(c.name);
        ::Test::CScriptedPrompt prompt;
        CSeatServer server(true);
        WriteSeatIni(server);
        const std::string ini = ReadAll(Customs::CCustoms::Instance().FileName());
        ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
        TfrmMain& w = Window();
        ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
        if (c.refused) {
            ASSERT_NO_FATAL_FAILURE(RefuseLogin(w, server, prompt));
        } else {
            server.Kill();
            Tick(w);
        }
        const size_t boxes = prompt.Messages.size();
        ASSERT_EQ(boxes, c.refused ? 2u : 1u) << "the outage's box, and the refused login's";

        const ::Test::CLogLines log;
        const CSettingsSeen seen = OpenSettings(w, [&](TfrmCustomsDlg& dlg) {
            if (c.refused) TypePasswords(dlg, kNewPassword, server.Admin().Password);
            SaveScreenshot(dlg, std::string("TfrmCustomsDlg_") + c.name);
            if (c.refused)
                ClickOk(dlg);
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        EXPECT_TRUE(seen.opened) << log.Text();
        EXPECT_TRUE(seen.dbOnly) << log.Text();
        EXPECT_EQ(seen.tabs, std::vector<std::string>{"База данных"});
        EXPECT_EQ(seen.page, "tsDB");
        EXPECT_EQ(seen.password, kSeatPassword) << "the page shows the ini's";
        EXPECT_EQ(prompt.Messages.size(), boxes) << "no further box";
        if (c.refused) {
            EXPECT_EQ(Config::CConfigMgr::Instance().DBCustoms().Password, kNewPassword);
        } else {
            EXPECT_EQ(ReadAll(Customs::CCustoms::Instance().FileName()), ini) << "closed: nothing written";
            server.Start();
        }
        // The window's connection logs in again: with the new password after a refusal.
        Tick(w);
        EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();
        EXPECT_EQ(prompt.Messages.size(), boxes);
        EXPECT_EQ(::Test::TakeTraps(""), 0);
        m_Main.reset();
    }
}

// The two ways a seat whose login the server refuses gets the new password, in either order:
// the new password put in the ini the seat reads (root's installed file, or the operator's own
// once it holds a [DB] section), and Настройки → База данных → OK. OK gives the running seat the
// page's password also when the ini held it already, so the next database command works; the
// refusal's box names the two files the seat reads; the installed file stays as root left it.
TEST_F(SeatPasswordChange, TheRunningSeatTakesTheNewPasswordWhicheverWayComesFirst) {
    struct CCase {
        const char* name;
        bool ownHoldsDB;   // the operator's own ini has a [DB] section: the one edited by hand
        bool iniFirst;     // the ini is edited before Настройки, else after
        bool typesAtPage;  // the operator types the new and the administrator's password
    };
    const CCase cases[] = {
        {"InstalledIniFirst", false, true, true},
        {"OwnIniFirst", true, true, false},
        {"SettingsFirst", false, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::Test::CScriptedPrompt prompt;
        CSeatServer server(true);
        CSeatIni ini(server, c.ownHoldsDB);
        const std::string edited = c.ownHoldsDB ? ini.Own() : ini.Installed();
        ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
        ::Test::Exec("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
        TfrmMain& w = Window();
        ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));
        ClickCar(w, 1);
        ASSERT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);

        if (c.iniFirst) {
            ASSERT_NO_FATAL_FAILURE(ini.EditPassword(edited, kNewPassword));
        }
        ASSERT_NO_FATAL_FAILURE(RefuseLogin(w, server, prompt));
        const std::string& refusal = prompt.Messages[1].Text;
        const std::string files = "Password в разделе [DB] файла " + ini.Own() + " (читается первым) или " +
                                  ini.Installed() + " (правит root);";
        EXPECT_NE(refusal.find(files), std::string::npos) << "the files the seat reads\n in: " << refusal;

        const ::Test::CLogLines log;
        const CSettingsSeen seen = OpenSettings(w, [&](TfrmCustomsDlg& dlg) {
            if (c.typesAtPage) TypePasswords(dlg, kNewPassword, server.Admin().Password);
            SaveScreenshot(dlg, std::string("TfrmCustomsDlg_") + c.name);
            ClickOk(dlg);
        });
        ASSERT_TRUE(seen.dbOnly) << log.Text();
        EXPECT_EQ(seen.password, c.iniFirst ? kNewPassword : kSeatPassword) << "the page shows the ini's";
        ClickCar(w, 2);
        EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 2) << "the seat works again\n" << log.Text();
        EXPECT_EQ(HighlightedCar(w), 2);
        EXPECT_EQ(log.Count("DB Connection restore"), 1u) << log.Text();

        if (!c.iniFirst) {
            ASSERT_NO_FATAL_FAILURE(ini.EditPassword(ini.Installed(), kNewPassword));
            ClickCar(w, 1);
            EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);
        }
        EXPECT_EQ(prompt.Messages.size(), 2u) << "no box after the refusal's";
        EXPECT_EQ(ReadAll(ini.Installed()), ini.InstalledText()) << "the program never writes the installed file";
        EXPECT_EQ(Customs::CCustoms::Instance().DBCustoms().Password, kNewPassword) << "what the next start reads";
        EXPECT_EQ(::Test::TakeTraps(""), 0);
        m_Main.reset();
    }
}

// The program closes after the window met the refused login: the logout entry cannot be
// written, which is logged, and no further box is shown.
TEST_F(SeatPasswordChange, ClosingAfterARefusedLoginShowsNoFurtherBox) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(true);
    WriteSeatIni(server);
    DB::CConnectionPool::Instance().CloseAll();
    const ::Test::CLogLines log;
    Station::CStartUpSteps steps;
    steps.CheckVersion = [] { return true; };
    steps.Login = [] { return true; };
    steps.HostName = [] { return std::string("seat-1"); };
    bool refused = false;
    steps.RunMainWindow = [&] {
        // Another seat sets a new password; the server goes and comes back; the window's next
        // request meets the refusal (its box is the window's).
        DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);
        server.Kill();
        server.Start();
        try {
            DB::CConnectionPool::Instance().Connection();
        } catch (const std::exception& e) {
            refused = Except::HandledKind(e) == Except::EHandledKind::LoginRefused;
        }
    };
    EXPECT_EQ(Station::RunStartUp(steps), 0);
    EXPECT_TRUE(refused);
    for (const auto& m : prompt.Messages) ADD_FAILURE() << "box: " << m.Text;
    EXPECT_EQ(log.Count("[RunStartUp]: "), 1u) << log.Text();
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

// A seat's refresh ticks through an outage (thirty, as in half a minute): the lost link, the
// unread table of last changes and the window's error are logged once each, and the table's
// second reading once when the server is back; the ticks after the first add nothing.
using OutageLogs = CSeatWindowTest;

TEST_F(OutageLogs, ASeatLogsEachKindOfAnOutageOnceWhateverItsTicks) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(false);
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    // Every tick reads the table of last changes, as ticks a second apart do.
    DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    struct CRestore {
        ~CRestore() { DB::CLastChangesCache::SetValidTimeSource(nullptr); }
    } restore;
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    const unsigned long window = SystemHelper::CurrentThreadId();

    const ::Test::CLogLines log;
    server.Kill();
    for (int i = 0; i < 2; ++i) Tick(w);
    const std::string firstTicks = log.Text(window);
    for (int i = 2; i < 30; ++i) Tick(w);
    EXPECT_EQ(log.Text(window), firstTicks) << "the ticks after the first log nothing";
    EXPECT_EQ(prompt.Messages.size(), 1u) << "one box for the outage";
    server.Start();
    Tick(w);
    EXPECT_EQ(log.Mismatches({{"DB Connection lost. Try to reconnect... ", 1},
                              {"Descript: Ошибка при получении таблицы последних изменений", 1},
                              {"TfrmMain::GUIExceptionsHandler: ExcMessage: ", 1},
                              {"DB Connection restore", 1},
                              {"[CLastChangesCache::Refresh]: Таблица последних изменений снова получена", 1}},
                             window),
              "");
}

}  // namespace
