// A seat on a Firebird server on loopback whose login the server refuses (another seat set a new
// password of the seats' account) or whose link comes back after an outage: the window's status
// bar says the refusal, what to do and when the seat asks again, not a lost link, and clears once
// a login is taken; the refusal kept for the pause ends with the pause, a login given anew (the
// same texts as well), another database or closing every connection; a seat whose link comes
// back reads its car list again, so a car stored meanwhile whose notice never came is listed.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/SeatFixture.h"

#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "station/document/TorvelDoc.h"
#include "tests/support/TestDatabase.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using OutageTest::CSeatServer;
using OutageTest::kNewPassword;
using OutageTest::kSeatLogin;
using OutageTest::kSeatPassword;
using OutageTest::WaitFor;

// The pool's pause measured by a clock the test moves: a minute passes without waiting it out.
class CPoolClock {
public:
    CPoolClock() {
        DB::CConnectionPool::Instance().SetClockForTests([this] { return m_Start + Elapsed(); });
    }
    ~CPoolClock() { DB::CConnectionPool::Instance().SetClockForTests(nullptr); }
    CPoolClock(const CPoolClock&) = delete;
    CPoolClock& operator=(const CPoolClock&) = delete;

    void Pass(std::chrono::milliseconds span) { m_Elapsed += span.count(); }

private:
    std::chrono::milliseconds Elapsed() const { return std::chrono::milliseconds(m_Elapsed.load()); }

    const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
    std::atomic<long long> m_Elapsed{0};
};

class COutageBoxesTest : public OutageTest::CSeatWindowFixture {
protected:
    void TearDown() override {
        DB::CConnectionPool::Instance().SetRefusalPause(std::chrono::seconds(60));
        DB::CLastChangesCache::SetValidTimeSource(nullptr);
        OutageTest::CSeatWindowFixture::TearDown();
    }
    static int RowCar(QTreeWidgetItem* item) {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
    }
    static bool Listed(TfrmMain& w, int carId) {
        for (int i = 0; i < w.lvCars->topLevelItemCount(); ++i)
            if (RowCar(w.lvCars->topLevelItem(i)) == carId) return true;
        return false;
    }
    void ClickCar(TfrmMain& w, int carId) {
        QTreeWidgetItem* item = Helper::FindListItemByData(*w.lvCars, reinterpret_cast<void*>(std::intptr_t{carId}));
        ASSERT_NE(item, nullptr) << carId;
        QTest::mouseClick(w.lvCars->viewport(), Qt::LeftButton, {}, w.lvCars->visualItemRect(item).center());
        Settle();
    }
    static std::string Bar(TfrmMain& w) {
        return w.lbLinkState->isVisible() ? w.lbLinkState->text().toStdString() : "";
    }
};

using OutageBoxes = COutageBoxesTest;

// Another seat set a new password; the server goes and comes back, and refuses this seat's login.
// After the refusal's box each command (a click on a car) leaves the refusal in the bar, with
// what to do and when the seat asks the server again (a minute after it asked), never the lost
// link; none asks the server before that. The old password set back on the server, the first
// command after the minute logs in: the car loads and the bar is clear.
TEST_F(OutageBoxes, ARefusedSeatsCommandShowsTheRefusalUntilALoginIsTaken) {
    CPoolClock clock;
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(true, "torvel-outage-refusal");
    OutageTest::WriteSeatIni(server);
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    ::Test::Exec("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
    TfrmMain& w = Window();
    const System::TDateTime at = Helper::EncodeDate(2026, 12, 19).Val + Helper::EncodeTime(8, 19, 45, 0).Val;
    w.SetClock([at] { return at; });
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));
    ASSERT_NO_FATAL_FAILURE(ClickCar(w, 1));
    ASSERT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);

    ASSERT_NO_FATAL_FAILURE(RefuseLogin(w, server, prompt));

    const std::string refused =
        "Сервер базы данных не принимает пароль fleet_seat (Настройки → База данных); вход снова по команде после ";
    const std::uint64_t logins = TIBDatabase::AttachCount();
    ASSERT_NO_FATAL_FAILURE(ClickCar(w, 2));
    EXPECT_EQ(Bar(w), refused + "08:20:45") << "the command's answer is the refusal";
    EXPECT_EQ(w.lbLinkState->toolTip().toStdString(), DB::LoginRefusedText(kSeatLogin));
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);
    EXPECT_GE(w.lbLinkState->width(), w.lbLinkState->sizeHint().width()) << "the bar shows the state whole";
    SaveScreenshot(w, "TfrmMain_LoginRefused");

    // The old password is back on the server; within the minute the seat does not ask.
    DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kSeatPassword);
    clock.Pass(std::chrono::seconds(59));
    ASSERT_NO_FATAL_FAILURE(ClickCar(w, 2));
    EXPECT_EQ(Bar(w), refused + "08:19:46");
    EXPECT_EQ(TIBDatabase::AttachCount(), logins) << "a login asked within the pause";
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 1);

    clock.Pass(std::chrono::seconds(1));
    ASSERT_NO_FATAL_FAILURE(ClickCar(w, 2));
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().CarId(), 2) << "the first command after the pause logs in";
    EXPECT_TRUE(WaitFor([&] { return Bar(w).empty(); })) << Bar(w);
    EXPECT_EQ(prompt.Messages.size(), 2u) << "no box after the refusal's";
}

// The refusal the pool keeps, one way of ending it at a time: the pause passing, the login given
// again with the same texts (the settings' OK with the password the ini held), another database,
// every connection closed. Until then a request gets the refusal without a login; right after,
// the kept refusal is gone and the next request logs in (the server took the old password back).
TEST_F(OutageBoxes, TheKeptRefusalEndsWithThePauseANewLoginAnotherDatabaseOrClosing) {
    struct CCase {
        const char* name;
        std::function<void(DB::CConnectionPool&, CPoolClock&)> end;
    };
    const CCase cases[] = {
        {"the pause passes", [](DB::CConnectionPool&, CPoolClock& clock) { clock.Pass(std::chrono::seconds(1)); }},
        {"the same login given again",
         [](DB::CConnectionPool& pool, CPoolClock&) { pool.SetLogin(kSeatLogin, kSeatPassword); }},
        {"another database", [](DB::CConnectionPool& pool, CPoolClock&) { pool.SetDatabaseName("other:/none.fdb"); }},
        {"every connection closed", [](DB::CConnectionPool& pool, CPoolClock&) { pool.CloseAll(); }},
    };
    CSeatServer server(true, "torvel-kept-refusal");
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const std::string database = pool.DatabaseName();
    auto refusedKind = [&] {
        try {
            pool.Connection();
        } catch (const std::exception& e) {
            return Except::HandledKind(e);
        }
        return Except::EHandledKind::None;
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPoolClock clock;
        pool.CloseAll();
        DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);
        ASSERT_EQ(refusedKind(), Except::EHandledKind::LoginRefused);
        ASSERT_NE(pool.KeptRefusal(kSeatLogin, kSeatPassword), nullptr);
        DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kSeatPassword);

        clock.Pass(std::chrono::seconds(59));
        const std::uint64_t logins = TIBDatabase::AttachCount();
        EXPECT_EQ(refusedKind(), Except::EHandledKind::LoginRefused) << "kept within the pause";
        EXPECT_EQ(TIBDatabase::AttachCount(), logins) << "a login asked within the pause";
        ASSERT_TRUE(pool.RefusalLeft().has_value());
        EXPECT_EQ(*pool.RefusalLeft(), std::chrono::seconds(1));

        c.end(pool, clock);
        EXPECT_EQ(pool.KeptRefusal(kSeatLogin, kSeatPassword), nullptr);
        EXPECT_FALSE(pool.RefusalLeft().has_value());
        if (pool.DatabaseName() != database) pool.SetDatabaseName(database);
        EXPECT_EQ(refusedKind(), Except::EHandledKind::None) << "the next request logs in";
        EXPECT_GT(TIBDatabase::AttachCount(), logins);
    }
}

// A seat reads its car list while another seat's batch that makes a new car is not committed:
// the cars version moved, the car is not there yet. The batch commits, and the move after it is
// lost with the link (its queue closed during the outage): nothing moves the version again.
// Once the seat's link comes back it reads its list again and shows the car.
TEST_F(OutageBoxes, ASeatWhoseLinkComesBackListsACarAddedMeanwhile) {
    ::Test::CScriptedPrompt prompt;
    CSeatServer server(false, "torvel-outage-carlist");
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));

    {
        TIBDatabase other;
        other.DatabaseName = server.Connection();
        other.Params = {"user_name=" + server.Admin().User, "password=" + server.Admin().Password};
        other.Open();
        TIBTransaction batch(&other);
        batch.StartTransaction();
        TIBSQL q(&batch);
        q.SetSQL("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
        q.ExecQuery();
        q.Close();
        const int rebuilds = w.CarsRebuilds();
        ASSERT_TRUE(WaitFor([&] {
            Tick(w);
            return w.CarsRebuilds() > rebuilds;
        })) << "the moved version read";
        ASSERT_FALSE(Listed(w, 2)) << "a car listed before its batch committed";
        batch.Commit();
    }
    for (int i = 0; i < 3; ++i) Tick(w);
    ASSERT_FALSE(Listed(w, 2)) << "the version moved again after the commit";

    server.Kill();
    Tick(w);
    ASSERT_EQ(prompt.Messages.size(), 1u) << "the outage's box";
    server.Start();
    Tick(w);
    auto listed = [&] {
        Settle();
        return Listed(w, 2);
    };
    EXPECT_TRUE(WaitFor(listed, 20)) << "the car stored meanwhile is not listed";
    EXPECT_TRUE(Listed(w, 1));
    EXPECT_EQ(prompt.Messages.size(), 1u);
}

}  // namespace
