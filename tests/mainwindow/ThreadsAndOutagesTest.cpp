// A seat's windows and logs in an outage of its server (a Firebird server on loopback, stopped
// as its service is): the reports menu opened meanwhile says it as every command does and lists
// the reports again once the link is back; one outage met by the refresh tick and then by a
// command leaves one record of the window's handler in the log.
#include "tests/mainwindow/CommandOutageFixture.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Except/HandledError.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "platform/ibx/IBError.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/TrapFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace {

using OutageTest::SaysTheLinkIsLost;
using OutageTest::WaitFor;

class ThreadsAndOutages : public OutageTest::CCommandOutageFixture {
protected:
    void SetUp() override {
        OutageTest::CCommandOutageFixture::SetUp();
        HoldRefreshTicks();
        // The versions are read at every question unless the test holds them valid.
        DB::CLastChangesCache::SetValidTimeSource([this] { return m_ValidMs.load(); });
    }
    void TearDown() override {
        DB::CLastChangesCache::SetValidTimeSource(nullptr);
        OutageTest::CCommandOutageFixture::TearDown();
    }

    static void AddReport(int id, const std::string& name, int kind) {
        ::Test::Exec("insert into Reports(IDs, Name, Hint, Kind, IsInvisible) values (" + std::to_string(id) + ", '" +
                     name + "', 'Подсказка', " + std::to_string(kind) + ", 0)");
        ::Test::Scalar("select gen_id(GEN_REPORTS_TABLE_DATA_VERSION, 1) from rdb$database");
    }

    // Opens "Отчёты" with the mouse as an operator does, reads its items and closes it again
    // with Escape; the items' captions.
    std::vector<std::string> OpenReports(TfrmMain& w) {
        QMenuBar* bar = w.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuReports->menuAction()).center());
        // A box the opening brings is answered meanwhile; the menu shows whatever it holds then.
        WaitFor([&] { return w.mnuReports->isVisible(); }, 10);
        Settle();
        std::vector<std::string> items;
        for (QAction* a : w.mnuReports->actions())
            if (a->isVisible()) items.push_back(a->text().toStdString());
        if (w.mnuReports->isVisible()) QTest::keyClick(w.mnuReports, Qt::Key_Escape);
        WaitFor([&] { return !w.mnuReports->isVisible(); }, 10);
        Settle();
        return items;
    }

    std::atomic<int> m_ValidMs{0};
};

// The window read the versions just before the outage (a tick within their validity): the
// catalogue moved, and the opening in the outage cannot read it.
TEST_F(ThreadsAndOutages, ReportsOpenedInAnOutageSayItInOneBoxAndListTheReportsOnceTheLinkIsBack) {
    OutageTest::CServerDatabase server("torvel-threads-outages");
    AddReport(502, "Общий отчёт по машинам", 1);
    AddReport(510, "Список остановок", 3);
    TfrmMain& w = SeatWithCar();
    // Opened twice: the second opening finds no news, so that the opening in the outage takes
    // the news the tick read without a question to the server, and then fails to read the menu.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(OpenReports(w), (std::vector<std::string>{"Общий отчёт по машинам", "Список остановок"}));
    // Another seat installs a report; this seat's tick reads the versions, and the outage
    // comes before they are old.
    AddReport(503, "Скоростной отчёт", 1);
    Tick(w);
    m_ValidMs = 3600 * 1000;
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;

    server.Stop();
    LetMinutesPass(10);
    EXPECT_EQ(OpenReports(w), (std::vector<std::string>{"Общий отчёт по машинам", "Список остановок"}))
        << "the menu that could not be read lost its reports";
    ASSERT_EQ(enter.Asked.size(), 1u) << "the menu met the outage without a box\n" << log.Text();
    EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked[0]));
    EXPECT_FALSE(LinkState(w).empty()) << "the bar does not hold the outage";
    SaveScreenshot(w, "TfrmMain_ReportsInOutage");
    // The same outage again: the menu and the tick bring no second box.
    m_ValidMs = 0;
    OpenReports(w);
    Tick(w);
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();

    server.Start();
    Tick(w);
    ASSERT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    EXPECT_EQ(OpenReports(w),
              (std::vector<std::string>{"Общий отчёт по машинам", "Скоростной отчёт", "Список остановок"}))
        << log.Text();
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";
}

// The refresh tick meets the outage first and shows its box; the operator then opens Отчёты,
// which meets the same error (the versions cannot be read): one record of the handler for it.
const std::string kVersionsRecord = std::string("TfrmMain::GUIExceptionsHandler: ExcMessage: ") +
                                    Except::LinkLostText + " Ошибка при получении таблицы последних изменений: ";

TEST_F(ThreadsAndOutages, AnOutageMetByATickAndThenByACommandLogsTheHandlersRecordOnce) {
    OutageTest::CServerDatabase server("torvel-threads-outages");
    AddReport(502, "Общий отчёт по машинам", 1);
    TfrmMain& w = SeatWithCar();
    ASSERT_EQ(OpenReports(w), std::vector<std::string>{"Общий отчёт по машинам"});
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;
    const unsigned long window = SystemHelper::CurrentThreadId();

    server.Stop();
    LetMinutesPass(10);
    Tick(w);
    ASSERT_EQ(enter.Asked.size(), 1u) << "the tick's box\n" << log.Text();
    OpenReports(w);
    Tick(w);
    OpenReports(w);
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
    // The line holds the record whole: the box's words, its description and the engine's words.
    EXPECT_EQ(log.Count(kVersionsRecord, window), 1u) << log.Text(window);
    EXPECT_EQ(log.Count(kVersionsRecord + "Unable to complete network request", window), 1u) << log.Text(window);

    // The next outage is a new one: its record again, one, whichever read met it first.
    server.Start();
    Tick(w);
    ASSERT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    server.Stop();
    LetMinutesPass(10);
    OpenReports(w);
    Tick(w);
    EXPECT_EQ(enter.Asked.size(), 2u) << log.Text();
    EXPECT_EQ(log.Count(std::string("TfrmMain::GUIExceptionsHandler: ExcMessage: ") + Except::LinkLostText, window), 2u)
        << log.Text(window);
    server.Start();
    Tick(w);
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

// The refresh tick meets the outage and its box is up; the next tick comes while it is: it
// belongs to the outage the box tells, no second box.
TEST_F(ThreadsAndOutages, ATickWhileTheOutagesBoxIsUpBringsNoSecondBox) {
    OutageTest::CServerDatabase server("torvel-threads-outages");
    TfrmMain& w = SeatWithCar();
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;
    server.Stop();
    LetMinutesPass(10);
    // A box over the first one is answered by a timer of its own (the first box's answer waits
    // for the tick).
    QWidget* first = nullptr;
    int over = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // A box a person sees and can answer, answered once.
        auto* box = qobject_cast<QMessageBox*>(::Test::ActiveModal());
        if (!first || !box || box == first || box->property("answeredOver").toBool()) return;
        box->setProperty("answeredOver", true);
        ++over;
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(10);
    enter.Shown = [&](QWidget& box) {
        first = &box;
        Tick(w);
    };
    Tick(w);
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
    EXPECT_EQ(over, 0) << "a second box over the outage's first";
    EXPECT_FALSE(LinkState(w).empty());
    server.Start();
    Tick(w);
}

// A box that leads with the lost-link words and tells more (an import's count) is the outage's
// box by itself, on a thread that met the outage through no statement; the next lost-link box of
// the outage is held back.
TEST_F(ThreadsAndOutages, ABoxLeadingWithTheLostLinkWordsMarksTheOutageByItself) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    pool.LinkRestored();
    ASSERT_EQ(pool.ThreadOutage(), 0u);
    ::Test::CEnterOnQuestions enter;
    const std::string record = std::string(1, Except::DetailsMark) + "Ошибка при вставке данных\rError writing data";
    Helper::ShowOutageReport(std::string(Except::LinkLostText) +
                                 "\nЗагружено файлов: 0 из 12. Когда связь восстановится, загрузите эти файлы ещё раз." +
                                 record,
                             nullptr);
    EXPECT_NE(pool.ThreadOutage(), 0u) << "the import's box did not put the thread in the outage";
    EXPECT_FALSE(Helper::ShowErrorBox(std::string(Except::LinkLostText) + record, nullptr));
    EXPECT_EQ(enter.Asked.size(), 1u);
    pool.LinkRestored();
}

// Each pass of a request that meets the lost link puts its thread in the outage, whichever
// thread and whatever passed before: the second of one thread, another thread's, the first after
// the link came back.
TEST_F(ThreadsAndOutages, EachLostLinkPassPutsItsThreadInTheOutage) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    pool.LinkRestored();
    const auto pass = [&] {
        try {
            DB::RaiseDBError("Ошибка при получении серии", EIBLinkLostError("Error reading data from the connection."));
        } catch (const std::exception&) {
        }
        return pool.ThreadOutage();
    };
    const unsigned first = pass();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(pass(), first) << "the second pass";
    unsigned other = 0;
    std::thread([&] { other = pass(); }).join();
    EXPECT_EQ(other, first) << "another thread's pass";
    pool.LinkRestored();
    const unsigned next = pass();
    EXPECT_NE(next, 0u) << "the first pass after the link came back";
    EXPECT_NE(next, first);
    pool.LinkRestored();
}

// Two threads meet one record in one outage: each logs it once, the story of its own work.
TEST_F(ThreadsAndOutages, EachThreadLogsARecordOnceInAnOutage) {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    pool.LinkRestored();
    const std::string record = "3\rОшибка при получении серии";
    std::vector<bool> seen;
    const auto meet = [&] {
        pool.ThreadMetOutage();
        seen.push_back(pool.FirstInOutage(record));
        seen.push_back(pool.FirstInOutage(record));
    };
    meet();
    std::thread(meet).join();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    pool.LinkRestored();
}

// The server refuses the seats' password: the refusal's box text, made from the error as the
// pool raises it, reads what to do in its words and has the engine's words under its details.
TEST_F(ThreadsAndOutages, ARefusalsBoxHasTheEnginesWordsUnderItsDetails) {
    OutageTest::CServerDatabase server("torvel-threads-outages");
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const auto [user, password] = pool.Login();
    pool.CloseThreadConnections(pool.ThreadKey());
    pool.SetLogin(user, "not-the-password");
    std::string box;
    try {
        pool.Connection();
        ADD_FAILURE() << "the server took a wrong password";
    } catch (const std::exception& e) {
        EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::LoginRefused) << e.what();
        box = Except::BoxText(e);
    }
    pool.SetLogin(user, password);
    const Except::CBoxParts parts = Except::SplitBoxText(box);
    EXPECT_EQ(parts.Text.find("Your user name and password are not defined"), std::string::npos) << box;
    EXPECT_FALSE(parts.Text.empty());
    EXPECT_NE(parts.Details.find("Your user name and password are not defined"), std::string::npos) << box;
    // The box as the operator sees it, its details opened.
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& shown) {
        auto* message = qobject_cast<QMessageBox*>(&shown);
        for (QAbstractButton* button : message ? message->buttons() : QList<QAbstractButton*>())
            if (message->buttonRole(button) == QMessageBox::ActionRole) QTest::mouseClick(button, Qt::LeftButton);
        SaveScreenshot(shown, "TfrmMain_SeatLoginRefusedBox");
        if (message && message->defaultButton()) message->defaultButton()->setFocus();
    };
    Helper::ShowError(box, nullptr);
    EXPECT_EQ(enter.Asked.size(), 1u);
}

}  // namespace
