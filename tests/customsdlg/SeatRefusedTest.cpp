// A seat whose login a Firebird server on loopback refuses after an outage (another seat set a new
// password of the seats' account), with its task worker running as in TorvelStation: the seat
// asks the server that login once, whatever its window, its worker and its commands request
// meanwhile (the server holds every few refused logins of a user back by seconds, so each further
// try could hold up a box or a dialog), and asks again at once for a login given anew; Настройки
// opens on the database page without a login.
#include "tests/mainwindow/SeatFixture.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/widgets/f_CustomsDlg.h"
#include "platform/ibx/IBDatabase.h"
#include "station/mainwindow/TaskStates.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

using OutageTest::CSeatServer;
using OutageTest::CSettingsSeen;
using OutageTest::kNewPassword;
using OutageTest::kSeatLogin;
using OutageTest::kSeatPassword;

// Another seat sets a new password of the seats' account; the server goes and comes back.
void RefuseSeatLogin(CSeatServer& server) {
    DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);
    server.Kill();
    server.Start();
}

class CRefusedSeat : public OutageTest::CSeatWindowFixture {
protected:
    void SetUp() override {
        OutageTest::CSeatWindowFixture::SetUp();
        // Under load a test can take longer than a pause of a minute: the kept refusal lasts it.
        DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::hours(1));
    }
    void TearDown() override {
        DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::seconds(60));
        OutageTest::CSeatWindowFixture::TearDown();
    }

    // Ticks of the window until it showed `boxes` boxes.
    void TickUntilBoxes(TfrmMain& w, const ::Test::CScriptedPrompt& prompt, size_t boxes) {
        ASSERT_TRUE(WaitFor([&] {
            Tick(w);
            return prompt.Messages.size() >= boxes;
        }));
        ASSERT_EQ(prompt.Messages.size(), boxes);
    }
    // Настройки, shut at once by the operator's Escape.
    CSettingsSeen OpenSettings(TfrmMain& w, const char* screenshot = nullptr) {
        return CSeatWindowFixture::OpenSettings(w, [screenshot](TfrmCustomsDlg& dlg) {
            if (screenshot) SaveScreenshot(dlg, screenshot);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
    }
};

using SeatOutages = CRefusedSeat;

// The window said the refused login; Настройки then opens on the database page without asking
// the server anything. The kept refusal is left out (no pause), so that the window's own
// knowledge is what spares the login.
TEST_F(SeatOutages, SettingsOpenWhileRefusedTriesNoLogin) {
    DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::milliseconds(0));
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(true, "torvel-seat-refused");
    OutageTest::WriteSeatIni(server);  // the seat's ini names the seats' login
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    RefuseSeatLogin(server);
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
    CSeatServer server(true, "torvel-seat-refused");
    OutageTest::WriteSeatIni(server);  // the seat's ini names the seats' login
    OutageTest::AddAwaitedTask(1);
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    Station::CTaskStates::SetSourceForTests(nullptr);
    Station::CTaskStates states;
    states.Start();
    ASSERT_TRUE(WaitFor([&] { return states.CarsWithIncompleteTasks() == std::set<int>{1}; }));

    const ::Test::CLogLines log;
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    RefuseSeatLogin(server);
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
