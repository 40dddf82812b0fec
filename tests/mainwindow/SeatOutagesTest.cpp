// Outages of a seat one soon after another, as the operators met them: the server stopped,
// started and stopped again within seconds while the seat's task worker, not the window,
// reconnected in between. The second outage is an outage of its own and is said in its box;
// a command in an outage said already shows in the status bar that the link is down and since
// when, until any connection of the seat is back.
#include "tests/mainwindow/CommandOutageFixture.h"

#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "station/mainwindow/TaskStates.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/TrapFiles.h"

#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

using OutageTest::SaysTheLinkIsLost;
using OutageTest::WaitFor;

const char* const kWorkerFailed = "[CCalcTasksAlg::WorkThread][E]: ";
const char* const kWorkerBack = "[CCalcTasksAlg::WorkThread]: Проверка заданий восстановлена после ";

class SeatOutages : public OutageTest::CCommandOutageFixture {
protected:
    void SetUp() override {
        OutageTest::CCommandOutageFixture::SetUp();
        // Here the worker alone finds the server back.
        HoldRefreshTicks();
    }
    void TearDown() override {
        // The worker first: the server's end closes every connection of the pool, the one the
        // worker may be using at that moment too.
        if (m_Worker) m_Worker->Stop();
        m_Worker.reset();
        m_Server.reset();
        Station::CTaskStates::SetSourceForTests([] { return std::set<int>(); });
        OutageTest::CCommandOutageFixture::TearDown();
    }

    // The seat's server, ended after the worker.
    OutageTest::CServerDatabase& Server() {
        m_Server = std::make_unique<OutageTest::CServerDatabase>("torvel-seat-outages");
        return *m_Server;
    }

    // The seat's task worker on the server, past its first pass.
    void StartWorker() {
        Station::CTaskStates::SetSourceForTests(nullptr);
        m_Worker = std::make_unique<Station::CTaskStates>();
        m_Worker->Start();
        ASSERT_TRUE(WaitFor([&] { return m_Worker->Passes() > 0; }));
    }

    // The server comes back and the worker reconnects first; the window's connection is left as
    // the outage left it until the link back makes the window read its car list again, which
    // may come at once.
    void StartAndLetTheWorkerReconnect(OutageTest::CServerDatabase& server, const ::Test::CLogLines& log) {
        ASSERT_TRUE(WaitFor([&] { return log.Count(kWorkerFailed) > 0; })) << log.Text();
        const size_t back = log.Count(kWorkerBack);
        const ::Test::CLogLines sinceStart;
        server.Start();
        ASSERT_TRUE(WaitFor([&] { return log.Count(kWorkerBack) > back; })) << log.Text();
        const std::string restored = sinceStart.Text();
        const std::size_t first = restored.find("DB Connection restore");
        ASSERT_NE(first, std::string::npos) << restored;
        const std::size_t line = restored.rfind('\n', first);
        char window[32] = "";
        std::snprintf(window, sizeof window, "[%08lx]: ", m_Window);
        ASSERT_NE(restored.compare(line == std::string::npos ? 0 : line + 1, std::strlen(window), window), 0)
            << "the window reconnected first\n" << restored;
    }

    // The state's texts for a first box that came between `from` and `to`.
    static std::set<std::string> StatesBetween(const System::TDateTime& from, const System::TDateTime& to) {
        std::set<std::string> texts;
        const double second = 1.0 / 86400;
        for (double t = from.Val; t < to.Val + second; t += second / 2)
            texts.insert(std::string(Except::LinkLostLead) + " с " +
                         Helper::FormatDateTime("hh:nn:ss", System::TDateTime(std::min(t, to.Val))) + "…");
        return texts;
    }

    std::unique_ptr<OutageTest::CServerDatabase> m_Server;
    std::unique_ptr<Station::CTaskStates> m_Worker;
    const unsigned long m_Window = SystemHelper::CurrentThreadId();
};

TEST_F(SeatOutages, AnOutageAfterAWorkerReconnectedIsSaidInABoxOfItsOwn) {
    OutageTest::CServerDatabase& server = Server();
    TfrmMain& w = SeatWithCar();
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;

    server.Kill();
    LetMinutesPass(10);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    ASSERT_EQ(enter.Asked.size(), 1u) << "the first outage's box\n" << log.Text();
    ASSERT_NO_FATAL_FAILURE(StartAndLetTheWorkerReconnect(server, log));

    // Stopped again seconds later: the operator's view meets a new outage.
    server.Kill();
    LetMinutesPass(10);
    enter.Shown = [&](QWidget& box) { SaveScreenshot(box, "TfrmMain_SecondOutage"); };
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    ASSERT_EQ(enter.Asked.size(), 2u) << "the second outage's box\n" << log.Text();
    EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked[1]));
    // Its one box: the refresh tick and the next command meet the same outage.
    Tick(w);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    EXPECT_EQ(enter.Asked.size(), 2u) << log.Text();
    EXPECT_EQ(EmptyFrames(w), 0) << "a view that could not be made leaves no frame";
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";

    server.Start();
    Tick(w);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    const std::vector<std::string> captions = Captions(w);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "График уровня топлива"), captions.end()) << log.Text();
    EXPECT_EQ(enter.Asked.size(), 2u) << log.Text();
    w.mdiArea->closeAllSubWindows();
    Settle();
}

TEST_F(SeatOutages, ACommandInAnOutageSaidAlreadyShowsTheLinkDownSinceItsBoxUntilTheLinkIsBack) {
    OutageTest::CServerDatabase& server = Server();
    TfrmMain& w = SeatWithCar();
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    EXPECT_EQ(LinkState(w), "") << "the bar holds its hints alone";
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;

    server.Kill();
    LetMinutesPass(10);
    const System::TDateTime before = Helper::Now();
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    const System::TDateTime after = Helper::Now();
    ASSERT_EQ(enter.Asked.size(), 1u) << log.Text();
    const std::set<std::string> states = StatesBetween(before, after);

    // The same outage again: no box, and the bar says the link is down and since the box.
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
    const std::string state = LinkState(w);
    EXPECT_EQ(states.count(state), 1u) << "the bar shows: " << state << "\nexpected one of: " << *states.begin();
    EXPECT_EQ(LinkStateTip(w), Except::LinkLostText) << "the bar's state without its words";
    SaveScreenshot(w, "TfrmMain_LinkDown");

    // The worker finds the server back: the state goes, and the next outage's box is its own.
    ASSERT_NO_FATAL_FAILURE(StartAndLetTheWorkerReconnect(server, log));
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    server.Kill();
    LetMinutesPass(10);
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    EXPECT_EQ(enter.Asked.size(), 2u) << log.Text();
    EXPECT_FALSE(LinkState(w).empty());

    // The window's own tick finds it back as well.
    server.Start();
    Tick(w);
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

// The boxes' times told apart (each box of the seat takes a clock's reading 45 s after the
// last): the bar holds the time of the outage's first box at every box held back after it, and
// the next outage, however soon after, holds its own.
TEST_F(SeatOutages, TheBarHoldsTheTimeOfEachOutagesFirstBox) {
    OutageTest::CServerDatabase& server = Server();
    TfrmMain& w = SeatWithCar();
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    OutageTest::CBoxClock clock;
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;

    server.Kill();
    LetMinutesPass(10);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    ASSERT_EQ(enter.Asked.size(), 1u) << log.Text();
    EXPECT_EQ(LinkState(w), clock.State(1));
    // Boxes held back: a command, the refresh tick, another command.
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    Tick(w);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    EXPECT_EQ(enter.Asked.size(), 1u) << log.Text();
    EXPECT_EQ(LinkState(w), clock.State(1)) << "the bar took a later box's time";
    EXPECT_EQ(LinkStateTip(w), Except::LinkLostText);

    // Back through the worker, and gone again at once: the new outage's box and time.
    ASSERT_NO_FATAL_FAILURE(StartAndLetTheWorkerReconnect(server, log));
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    server.Kill();
    LetMinutesPass(10);
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    ASSERT_EQ(enter.Asked.size(), 2u) << log.Text();
    ASSERT_EQ(clock.Readings(), 2) << "a box held back took a reading";
    EXPECT_EQ(LinkState(w), clock.State(2)) << "the new outage kept the last one's time";
    Tick(w);
    EXPECT_EQ(LinkState(w), clock.State(2));
    server.Start();
    Tick(w);
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    w.mdiArea->closeAllSubWindows();
    Settle();
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

}  // namespace
