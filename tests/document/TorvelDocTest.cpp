// The document: notification rounds, update packets, selection of a series, imposed tracks.
#include "station/document/DocUpdateGuard.h"
#include "station/document/TorvelDoc.h"
#include "tests/db/DbTestUtil.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Helper/DateTimeHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using DocTest::CRecorder;
using Torvel::CTorvelDoc;

namespace {

// The rows are shared by the whole suite, while each test gets a document of its own, so no
// observer, open packet or pending bit passes from one test to another.
class TorvelDocTest : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::WidgetApp();
        m_Doc = std::make_unique<CTorvelDoc>();
    }
    void TearDown() override { m_Doc.reset(); }

    // Car 1 has tracker 11 and two series, of which only 101 is given points. Car 2 has neither
    // tracker nor series, for the cases where there is nothing to take the inputs from.
    static void SetUpTestSuite() {
        ::Test::CDatabaseTest::SetUpTestSuite();
        DocTest::AddCarRow(1, "Газель");
        DocTest::AddTrackerRow(11, 1, "5");
        DocTest::AddCarRow(2, "КамАЗ");  // no tracker
        DocTest::AddSeriesRow(101, 1, 11, "2026-03-01 08:00:00", "2026-03-01 18:00:00", "2026-03-02 07:00:00.000");
        DocTest::AddSeriesRow(102, 1, 11, "2026-03-02 08:00:00", "2026-03-02 18:00:00", "2026-03-03 07:00:00.000");
        ::Test::Exec(
            "insert into DeviceData_1(IDs, CarId, SessionId, MeasureTime) values (1, 1, 101, "
            "'2026-03-01 09:00:00')");
        ::Test::Exec(
            "insert into DeviceData_1(IDs, CarId, SessionId, MeasureTime) values (2, 1, 101, "
            "'2026-03-01 10:00:00')");
    }

    std::unique_ptr<CTorvelDoc> m_Doc;
};

TEST_F(TorvelDocTest, NewDocumentHoldsTodayAndNoCar) {
    const double today = Helper::DatePart(Helper::Now()).Val;
    EXPECT_EQ(m_Doc->CarId(), -1);
    EXPECT_DOUBLE_EQ(m_Doc->FromDate().Val, today);
    // The date and the space after it take 11 characters, so the rest is the time alone.
    EXPECT_EQ(Helper::DateTimeToText(m_Doc->ToDate()).substr(11), "23:59:59.999");
    // A date value counts days, so the period must end before today + 1.0, which is the next
    // midnight.
    EXPECT_LT(m_Doc->ToDate().Val, today + 1.0);
    EXPECT_EQ(m_Doc->CurrentPoint(), 0);
}

// Rounds and packets as tables: each row is a script on a fresh document with two observers.
struct CPacketCase {
    const char* Name;
    std::function<void(CTorvelDoc&)> Script;
    // In these scripts SelectCar brings 4 and SetPeriod 8, while 16 comes with a round delivered
    // by EndUpdate(false). One packet with both changes therefore gives a single call with 4 + 8 +
    // 16 = 28.
    std::vector<int> Calls;  // the bits each observer received, in order
    int Warnings, Errors;    // log lines written
};

TEST_F(TorvelDocTest, PacketsDeliverOneRoundWithTheOredBits) {
    const CPacketCase cases[] = {
        {"car and period in one packet",
         [](CTorvelDoc& d) {
             d.BeginUpdate();
             d.SelectCar(1);
             d.SetPeriod(46082.0, 46083.0);
             d.EndUpdate(false);
         },
         {4 | 8 | 16},
         0,
         0},
        {"nested packets call nobody until the last close",
         [](CTorvelDoc& d) {
             d.BeginUpdate();
             d.BeginUpdate();
             d.SetPeriod(46082.0, 46083.0);
             // This close only lowers the packet count from 2 to 1, so the change waits for the
             // next one. The two closes together log one warning and no error.
             d.EndUpdate(false);
             d.EndUpdate(false);
         },
         {8 | 16},
         1,
         0},
        {"unbalanced close with nothing pending", [](CTorvelDoc& d) { d.EndUpdate(false); }, {}, 1, 1},
        {"quiet close keeps the bits for the next round",
         [](CTorvelDoc& d) {
             d.BeginUpdate();
             d.SetPeriod(46082.0, 46083.0);
             // Closes the packet without a round, leaving 8 pending. SelectCar then runs a round
             // at once, outside any packet, and it carries 8 + 4 = 12 without the 16.
             d.EndUpdate(true);
             d.SelectCar(2);
         },
         {8 | 4},
         0,
         0},
        {"guard closes the packet",
         [](CTorvelDoc& d) {
             // The guard opens the packet here and closes it when the script returns, with the
             // same bits as an explicit EndUpdate(false).
             Torvel::CDocUpdateGuard guard(d);
             d.SetPeriod(46082.0, 46083.0);
         },
         {8 | 16},
         0,
         0},
        {"guard closes the packet when the block throws",
         [](CTorvelDoc& d) {
             try {
                 // The guard lives inside the try block, so unwinding closes the packet before the
                 // handler is entered. The change is delivered and the packet count is back at 0
                 // although the block failed.
                 Torvel::CDocUpdateGuard guard(d);
                 d.SetPeriod(46082.0, 46083.0);
                 throw std::runtime_error("x");
             } catch (const std::runtime_error&) {
             }
         },
         {8 | 16},
         0,
         0},
    };
    for (const CPacketCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row has its own document, because bits or packets left by one script would show up
        // in the next one's calls.
        CTorvelDoc doc;
        CRecorder a, b;
        doc.Attach(&a);
        doc.Attach(&b);
        doc.Attach(&a);  // a second attach changes nothing
        DbTest::CLogWatch log;
        c.Script(doc);
        // Compares whole sequences, so an observer called twice in a round, as a double attach
        // might cause, fails just as a missed one does.
        EXPECT_EQ(a.Bits, c.Calls);
        EXPECT_EQ(b.Bits, c.Calls);
        EXPECT_EQ(doc.PacketCount(), 0);
        EXPECT_EQ(log.Count("CTorvelDoc::EndUpdate warning. m_Packet = "), static_cast<size_t>(c.Warnings));
        EXPECT_EQ(log.Count("CTorvelDoc::EndUpdate error. m_Packet = 0"), static_cast<size_t>(c.Errors));
    }
}

// With no packet open, EndUpdate(false) logs an error but still runs the round if bits are
// pending. The count stays at 0 and does not go negative, so the next BeginUpdate opens a packet
// as usual.
TEST_F(TorvelDocTest, UnbalancedCloseStillDeliversPendingChange) {
    CRecorder a;
    m_Doc->Attach(&a);
    m_Doc->BeginUpdate();
    m_Doc->SetPeriod(46082.0, 46083.0);
    m_Doc->EndUpdate(true);  // stays pending
    DbTest::CLogWatch log;
    m_Doc->EndUpdate(false);  // no packet open
    EXPECT_EQ(a.Bits, std::vector<int>({8 | 16}));
    EXPECT_EQ(log.Count("CTorvelDoc::EndUpdate error. m_Packet = 0"), 1u);
    EXPECT_EQ(m_Doc->PacketCount(), 0);
}

TEST_F(TorvelDocTest, ObserversDetachedOrAttachedDuringRound) {
    // Ascending pointer order is the calling order: keep the four in one array.
    CRecorder obs[4];
    for (int i = 0; i < 3; ++i) m_Doc->Attach(&obs[i]);
    // Runs in the middle of the round, after obs[0] and before obs[2]: the one detached here must
    // be skipped, although it was attached when the round began.
    obs[1].OnChanged = [&](unsigned char) {
        m_Doc->Detach(&obs[2]);
        m_Doc->Attach(&obs[3]);
    };
    m_Doc->SetPeriod(46082.0, 46083.0);
    EXPECT_EQ(obs[0].Bits.size(), 1u);
    EXPECT_EQ(obs[1].Bits.size(), 1u);
    EXPECT_TRUE(obs[2].Bits.empty());
    EXPECT_TRUE(obs[3].Bits.empty());  // attached inside the round: next round only
    // The hook runs again in this round, and detaching obs[2] or attaching obs[3] a second time
    // changes nothing: obs[3] gets exactly one call.
    m_Doc->SetPeriod(46082.0, 46083.0);
    EXPECT_EQ(obs[3].Bits, std::vector<int>({8}));
}

TEST_F(TorvelDocTest, NestedRoundRunsAtOnceAndOuterRoundSeesClearedBits) {
    CRecorder obs[3];
    for (auto& o : obs) m_Doc->Attach(&o);
    bool once = false;
    obs[0].OnChanged = [&](unsigned char) {
        // The nested round calls this hook again; the flag stops it from selecting the car once
        // more from there.
        if (once) return;
        once = true;
        m_Doc->SelectCar(2);  // a complete nested round
    };
    m_Doc->SetPeriod(46082.0, 46083.0);
    // The outer round gives obs[0] its 8. SelectCar adds 4 to the bits still pending, so the
    // nested round gives all three 12 and clears them. The outer round then goes on to obs[1] and
    // obs[2] with 0.
    EXPECT_EQ(obs[0].Bits, std::vector<int>({8, 8 | 4}));
    // The inner round reached the others with both bits, then cleared them for the outer one.
    EXPECT_EQ(obs[1].Bits, std::vector<int>({8 | 4, 0}));
    EXPECT_EQ(obs[2].Bits, std::vector<int>({8 | 4, 0}));
}

// An exception from an observer passes out through SetPeriod and ends the round, so later
// observers are not called. The pending bits must be dropped on that way out, or the next round
// would report an old change.
TEST_F(TorvelDocTest, ObserverExceptionClearsPendingState) {
    CRecorder obs[2];
    for (auto& o : obs) m_Doc->Attach(&o);
    obs[0].OnChanged = [](unsigned char) { throw std::runtime_error("view failed"); };
    EXPECT_THROW(m_Doc->SetPeriod(46082.0, 46083.0), std::runtime_error);
    EXPECT_TRUE(obs[1].Bits.empty());
    // The hook is removed so that the next round can get past obs[0] to the observer being
    // checked.
    obs[0].OnChanged = nullptr;
    m_Doc->SelectCar(2);
    EXPECT_EQ(obs[1].Bits, std::vector<int>({4}));  // the failed round's 8 is gone
}

// The current point has a notice of its own, sent at once for each call even if the id is the
// same. It starts no round of change bits, so Bits stays empty.
TEST_F(TorvelDocTest, CurrentPointReachesEveryObserverAlsoWhenUnchanged) {
    CRecorder a, b;
    m_Doc->Attach(&a);
    m_Doc->Attach(&b);
    m_Doc->SetCurrentPoint(7, nullptr);
    m_Doc->SetCurrentPoint(7, nullptr);
    EXPECT_EQ(m_Doc->CurrentPoint(), 7);
    EXPECT_EQ(a.Points.size(), 2u);
    EXPECT_EQ(b.Points.size(), 2u);
    EXPECT_TRUE(a.Bits.empty());
}

// Selecting a series takes its start as the document's period and points the events at it. The
// series object is kept as long as its reception time and archive state match the stored row, and
// comparing pointers shows whether it was replaced.
TEST_F(TorvelDocTest, SelectSessionRebuildsOnlyForANewReception) {
    CRecorder a;
    m_Doc->Attach(&a);
    m_Doc->SelectCar(1);
    m_Doc->SelectSession(101);
    Device::CDataSession* first = m_Doc->DataSession();
    EXPECT_EQ(first->Id(), 101);
    EXPECT_EQ(m_Doc->CarId(), 1);
    EXPECT_EQ(Helper::DateTimeToText(m_Doc->FromDate()), "01.03.2026 08:00:00");
    EXPECT_EQ(m_Doc->CarEvents()->SessionId(), 101);
    EXPECT_EQ(first->Pins(), 5);  // the first tracker's inputs

    m_Doc->SelectSession(101);
    EXPECT_EQ(m_Doc->DataSession(), first);  // nothing rebuilt
    // 4 is from SelectCar, and each SelectSession gives a 2, also the second one, which rebuilt
    // nothing.
    EXPECT_EQ(a.Bits, std::vector<int>({4, 2, 2}));

    // The rows build on each other, so their order matters. Both values are pasted into the update
    // as SQL: a quoted literal sets the column, while the column's own name leaves it as the row
    // before did.
    struct CRecv {
        const char* Name;
        const char* RecvDate;
        const char* ArcTime;
        bool Rebuilt;
    } rows[] = {
        {"same millisecond", "'2026-03-02 07:00:00.000'", "NULL", false},
        {"received again 1 ms later", "'2026-03-02 07:00:00.001'", "NULL", true},
        {"received again a second later", "'2026-03-02 07:00:01.001'", "NULL", true},
        // the points went to the other table: the copy held would read the one they left
        {"moved to the archive", "RecvDate", "'2026-03-05 12:00:00'", true},
        {"still in the archive", "RecvDate", "ArcTime", false},
        {"back from the archive", "RecvDate", "NULL", true},
    };
    for (const CRecv& r : rows) {
        SCOPED_TRACE(r.Name);
        ::Test::Exec(std::string("update DataSessions set RecvDate = ") + r.RecvDate + ", ArcTime = " + r.ArcTime +
                     " where IDs = 101");
        // The update went past the document straight to the database, so its list of series must
        // be read again before the selection.
        m_Doc->DataSessions()->Refresh();
        // Taken anew for each row, since the row before may have replaced the object.
        Device::CDataSession* before = m_Doc->DataSession();
        m_Doc->SelectSession(101);
        EXPECT_EQ(m_Doc->DataSession() != before, r.Rebuilt);
    }
}

TEST_F(TorvelDocTest, SelectSessionOfUnknownIdChangesNothing) {
    m_Doc->SelectCar(1);
    // Attached after SelectCar, so an empty Bits means that the failed selection itself told
    // nobody.
    CRecorder a;
    m_Doc->Attach(&a);
    Device::CDataSession* before = m_Doc->DataSession();
    const double from = m_Doc->FromDate().Val;
    m_Doc->SelectSession(999);
    EXPECT_TRUE(a.Bits.empty());
    EXPECT_EQ(m_Doc->DataSession(), before);
    EXPECT_EQ(m_Doc->FromDate().Val, from);
}

TEST_F(TorvelDocTest, TrackerInputsFollowTheSelectedCar) {
    m_Doc->SelectCar(1);
    EXPECT_EQ(m_Doc->DataSession()->Pins(), 5);
    m_Doc->SelectCar(2);  // no tracker: the new series keeps its mask
    // The 5 of car 1 must not carry over to the series made for car 2.
    EXPECT_EQ(m_Doc->DataSession()->Pins(), -1);
    m_Doc->SelectCar(77);  // not a car of the user
    EXPECT_EQ(m_Doc->DataSession()->Pins(), -1);
    // The id is taken even though no such car is found.
    EXPECT_EQ(m_Doc->CarId(), 77);
}

TEST_F(TorvelDocTest, SetPeriodAndRefreshSessionsKeepTheirScope) {
    m_Doc->SelectCar(1);
    CRecorder a;
    m_Doc->Attach(&a);
    m_Doc->SetPeriod(46082.0, 46083.5);
    // Both the plain and the filtered series follow the document's period: one is checked at its
    // start, the other at its end.
    EXPECT_DOUBLE_EQ(m_Doc->DataSession()->FromDate().Val, 46082.0);
    EXPECT_DOUBLE_EQ(m_Doc->FilteredDataSession()->ToDate().Val, 46083.5);
    EXPECT_EQ(m_Doc->CarEvents()->CarId(), 1);
    // The zero dates do not narrow the list: both series of car 1 are in it. Nor do they become
    // the document's period, which is checked below.
    m_Doc->RefreshSessions(1, 0.0, 0.0);
    EXPECT_TRUE(m_Doc->DataSessions()->IsLoaded());
    EXPECT_EQ(m_Doc->DataSessions()->Count(), 2);
    EXPECT_DOUBLE_EQ(m_Doc->FromDate().Val, 46082.0);  // the period stays
    EXPECT_EQ(a.Bits, std::vector<int>({8, 32}));
}

TEST_F(TorvelDocTest, ImposedTracksAreCopiesWithoutPoints) {
    Device::CDataSession series(101);
    series.SetCarId(1);
    // The source must really have points, or the unloaded copy below would prove nothing.
    ASSERT_GT(series.Count(), 0);
    CRecorder a;
    m_Doc->Attach(&a);
    m_Doc->AddImpose(series, 0x0000FF);
    auto imposes = m_Doc->Imposes();
    ASSERT_EQ(imposes.size(), 1u);
    EXPECT_EQ(imposes[0].first, 0x0000FF);
    EXPECT_FALSE(imposes[0].second.IsLoaded());
    EXPECT_EQ(imposes[0].second.Id(), 101);
    // Imposes() hands out a copy, so emptying it must leave the document's own list as it was.
    imposes.clear();
    EXPECT_EQ(m_Doc->Imposes().size(), 1u);
    m_Doc->ClearImposes();
    EXPECT_TRUE(m_Doc->Imposes().empty());
    // Adding and clearing each send a round with all eight bits set.
    EXPECT_EQ(a.Bits, std::vector<int>({255, 255}));
}

TEST_F(TorvelDocTest, ParameterChangeReloadsLoadedFilteredSeries) {
    m_Doc->SelectCar(1);
    m_Doc->SelectSession(101);
    CRecorder a;
    m_Doc->Attach(&a);
    m_Doc->OnConfigChanged();
    EXPECT_FALSE(m_Doc->FilteredDataSession()->IsLoaded());  // not loaded before: stays so
    // Count() loads the series on demand, which sets up the second case: a loaded series must be
    // loaded again after the change and not just left empty.
    m_Doc->FilteredDataSession()->Count();
    m_Doc->OnConfigChanged();
    EXPECT_TRUE(m_Doc->FilteredDataSession()->IsLoaded());
    EXPECT_EQ(a.Bits, std::vector<int>({1, 1}));
}

}  // namespace
