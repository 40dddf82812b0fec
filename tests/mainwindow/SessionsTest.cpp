// The series list: order, archive marking, history window, deletion, fixed period, dropped files.
#include "tests/mainwindow/MainTestUtil.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/document/TorvelDoc.h"

#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

using MainTest::CMainFixture;

namespace {

// The item's data pointer holds the id itself and is never dereferenced; the cast goes through
// intptr_t because a pointer may be wider than int.
int RowId(QTreeWidgetItem* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
}

// Ids run from the top row down, so comparing them checks the order as well as the content.
std::vector<int> RowIds(QTreeWidget* list) {
    std::vector<int> ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) ids.push_back(RowId(list->topLevelItem(i)));
    return ids;
}

class SessionsTest : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        // With 40 days of history the four recent series are listed and the one from 100 days ago
        // is not.
        Config::CConfigMgr::Instance().SetViewDays(40);
        m_Car = AddCar("Газель", "А1");
        m_Tracker = AddTracker(m_Car, "1001");
        const double today = Helper::DatePart(Helper::Now()).Val;
        // Index 0 is the series of three days ago and index 3 today's, the reverse of the list,
        // which puts the newest on top.
        for (int back : {3, 2, 1, 0}) m_Series.push_back(AddSeries(m_Car, m_Tracker, Short(today - back)));
        m_Old = AddSeries(m_Car, m_Tracker, Short(today - 100));
    }
    // Times are in days, so a minute is 1/1440. The three points fall at 09:00, 09:01 and 09:02 of
    // the given day, which must be a whole number for that to hold.
    static std::vector<CPoint> Short(double day) {
        std::vector<CPoint> points;
        for (int m = 0; m < 3; ++m) points.push_back({day + (9 * 60 + m) / 1440.0, 2256, 3345, 50, 30, 1});
        return points;
    }
    TfrmMain& Open() {
        TfrmMain& w = Main();
        w.RequestCarsRefresh(m_Car, false);
        Settle();
        return w;
    }
    int m_Car = 0, m_Tracker = 0, m_Old = 0;
    std::vector<int> m_Series;
};

TEST_F(SessionsTest, NewestFirstArchivedInYellowOldOnesOutsideTheWindow) {
    ::Test::Exec("update DataSessions set ArcTime = current_timestamp where IDs = " + std::to_string(m_Series[1]));
    TfrmMain& w = Open();
    EXPECT_EQ(RowIds(w.lvSessions), (std::vector<int>{m_Series[3], m_Series[2], m_Series[1], m_Series[0]}));
    // The archived series is m_Series[1], of two days ago, and so stands third from the top.
    QTreeWidgetItem* arc = w.lvSessions->topLevelItem(2);
    EXPECT_TRUE(arc->text(0).startsWith(QString::fromUtf8("В архиве: ")));
    EXPECT_EQ(arc->background(0).color(), QColor(Qt::yellow));
    EXPECT_NE(w.lvSessions->topLevelItem(0)->background(0).color(), QColor(Qt::yellow));
    // the newest is selected and handed to the document
    EXPECT_EQ(w.LastSelectedSessionId(), m_Series[3]);
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().DataSession()->Id(), m_Series[3]);

    // 0 lifts the limit: after the refill all five series are listed, the 100 days old one last.
    Config::CConfigMgr::Instance().SetViewDays(0);
    w.RequestSessionsRefresh(w.LastSelectedSessionId());
    Settle();
    EXPECT_EQ(w.lvSessions->topLevelItemCount(), 5);
    EXPECT_EQ(RowIds(w.lvSessions).back(), m_Old);
}

TEST_F(SessionsTest, DeletingThreeSeriesJournalsEachAndSelectsTheRowBelow) {
    ::Test::CScriptedPrompt prompt;
    TfrmMain& w = Open();
    // The top three rows are m_Series[3], [2] and [1]. That leaves m_Series[0] as the only listed
    // row to select, while the table keeps two, as the old series is outside the history window.
    for (int i = 0; i < 3; ++i) w.lvSessions->topLevelItem(i)->setSelected(true);
    Settle();
    ASSERT_TRUE(w.actDeleteSession->isEnabled());
    w.actDeleteSession->trigger();
    Settle();
    EXPECT_EQ(prompt.Messages.at(0).Text, "Вы уверены, что хотите удалить данные?");
    EXPECT_EQ(Journal(500), 3);
    const auto texts = JournalTexts(500);
    EXPECT_EQ(texts.at(0).rfind("Удаление серии измерений ", 0), 0u);
    EXPECT_NE(texts.at(0).find(" для машины Газель (А1)"), std::string::npos);
    EXPECT_EQ(RowIds(w.lvSessions), (std::vector<int>{m_Series[0]}));
    EXPECT_EQ(w.LastSelectedSessionId(), m_Series[0]);
    EXPECT_EQ(::Test::Count("from DataSessions"), 2);
}

TEST_F(SessionsTest, FixedPeriodKeepsTheDocumentsSeries) {
    TfrmMain& w = Open();
    const int before = w.LastSelectedSessionId();
    // The period is fixed only after Open has handed the newest series to the document, so there
    // is a series to keep when another row is chosen.
    TfrmMain::Hooks().IsPeriodFixed = [] { return true; };
    w.lvSessions->clearSelection();
    w.lvSessions->topLevelItem(2)->setSelected(true);
    Settle();
    EXPECT_EQ(w.LastSelectedSessionId(), before);
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().DataSession()->Id(), before);
}

TEST_F(SessionsTest, DroppedFilesReachTheImportInDropOrder) {
    QStringList seen;
    // The hook stands in for the dialog and answers through carId and sessionId, which tell the
    // window what to select after the import.
    TfrmMain::Hooks().ImportDialog = [&](QWidget*, const QStringList& files, int mode, int& carId, int& sessionId) {
        seen = files;
        EXPECT_EQ(mode, 0);
        carId = m_Car;
        sessionId = m_Series[1];
        return 1;
    };
    TfrmMain& w = Main();
    // The count is taken once the window exists, so only rebuilds caused by the drop are compared.
    const int rebuilds = w.CarsRebuilds();
    w.DropFiles({"/data/c.tvk", "/data/a.tvk", "/data/b.tvk"});
    Settle();
    EXPECT_GT(w.CarsRebuilds(), rebuilds);
    EXPECT_EQ(w.lvCars->topLevelItemCount(), 1);
    // The names are given as c, a, b so that any sorting on the way would show.
    EXPECT_EQ(seen, QStringList({"/data/c.tvk", "/data/a.tvk", "/data/b.tvk"}));
    EXPECT_EQ(w.SelectedCar().Id(), m_Car);
    EXPECT_EQ(w.LastSelectedSessionId(), m_Series[1]);
}

// Another seat stores a series of the car just as the list chooses the import's series, before
// the window hands that one to the document: the refill the hand-over's notice asks for lists
// the new series and keeps the import's chosen.
TEST_F(SessionsTest, ASeriesStoredElsewhereBeforeTheHandOverKeepsTheImportsSeries) {
    // The versions are read at every question, as by a seat whose refresh has just come due: the
    // other seat's series is seen at the hand-over.
    DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    // A destructor puts the time source back even when a failed ASSERT leaves the test early;
    // otherwise later tests would inherit it.
    struct CRestore {
        ~CRestore() { DB::CLastChangesCache::SetValidTimeSource(nullptr); }
    } restore;
    TfrmMain::Hooks().ImportDialog = [&](QWidget*, const QStringList&, int, int& carId, int& sessionId) {
        carId = m_Car;
        sessionId = m_Series[1];
        return 1;
    };
    // The listed series came in an hour ago.
    ::Test::Exec("update DataSessions set LastChanged = dateadd(-1 hour to current_timestamp)");
    TfrmMain& w = Main();
    // Short adds nine hours to the day it gets, so today + 1/24 starts at 10:00, after today's
    // listed series of 09:00, and has to come first in the list.
    const double today = Helper::DatePart(Helper::Now()).Val;
    int stored = 0;
    QObject::connect(w.lvSessions, &QTreeWidget::itemSelectionChanged, w.lvSessions, [&] {
        const auto selected = w.lvSessions->selectedItems();
        // An active timer marks the moment between the choice in the list and the hand-over to the
        // document. The check on stored keeps the series from being added again when the refill
        // changes the selection once more.
        if (stored == 0 && selected.size() == 1 && RowId(selected.first()) == m_Series[1] &&
            w.tmSelectSessionsItemBugFix->isActive())
            stored = AddSeries(m_Car, m_Tracker, Short(today + 1.0 / 24));
    });
    w.DropFiles({"/data/a.tvk"});
    Settle();
    ASSERT_NE(stored, 0) << "the import's series was never chosen in the list";
    // Both halves matter: the new series on top proves that the refill happened, and the ids below
    // prove that it did not move the choice to the newest row.
    EXPECT_EQ(RowIds(w.lvSessions).front(), stored) << "the other seat's series is not listed";
    EXPECT_EQ(w.LastSelectedSessionId(), m_Series[1]);
    EXPECT_EQ(Torvel::CTorvelDoc::Instance().DataSession()->Id(), m_Series[1]);
}

// "Загрузить с флэш-карты" runs the flash mode only when a card is there; without one the
// operator picks files instead of reading an error.
TEST_F(SessionsTest, FlashCommandWithoutACardPicksFiles) {
    std::vector<int> modes;
    TfrmMain::Hooks().ImportDialog = [&](QWidget*, const QStringList&, int mode, int&, int&) {
        modes.push_back(mode);
        // Cancelling imports nothing, so the three commands can run one after another and only
        // their modes are recorded.
        return Helper::IDCANCEL;
    };
    bool card = false;
    // The flag is captured by reference, so setting it later puts the card in for the same window.
    TfrmMain::Hooks().IsDataFlashPresent = [&] { return card; };
    TfrmMain& w = Main();
    EXPECT_TRUE(TfrmMain::RunAction(w.actLoadFromFlash));
    card = true;
    EXPECT_TRUE(TfrmMain::RunAction(w.actLoadFromFlash));
    EXPECT_TRUE(TfrmMain::RunAction(w.actLoadFromDir));
    // Without a card the flash command falls back to mode 0, the one dropped files use; with the
    // card it runs mode 2, and the folder command runs mode 1.
    EXPECT_EQ(modes, (std::vector<int>{0, 2, 1}));
}

}  // namespace
