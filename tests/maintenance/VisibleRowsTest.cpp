// What the lists show after a change, as the operator sees it: the rows a list's view lays out
// and what was painted of them, against the series stored.
#include "MaintFixture.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "tests/support/SqlHelpers.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "tests/support/LaidOutRows.h"

#include <gtest/gtest.h>

namespace {

using System::TDateTime;

TDateTime At(int y, int mo, int d, int h = 0) {
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, 0, 0, 0).Val;
}

// The series ids of the rows the view lays out in its viewport, top to bottom.
std::vector<std::string> LaidOutRows(QTreeWidget* list) {
    std::vector<std::string> rows;
    for (const QModelIndex& row : ::Test::LaidOutRows(list))
        rows.push_back(row.data(Qt::UserRole).toString().toStdString());
    return rows;
}

using ::Test::Fresh;
using ::Test::Painted;

// Lets the posted layouts and repaints of a change run, as the event loop does once idle.
void Idle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A window holding one list, shown.
struct CListWindow {
    CListWindow() {
        List->resize(300, 200);
        Window.resize(320, 220);
        Window.show();
    }
    QWidget Window;
    QTreeWidget* List = new QTreeWidget(&Window);
};

class VisibleRows : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        Secure::CUser user(1, "operator");
        user.SetAccessWord(Secure::AccessDeleteData | Secure::AccessChangeData);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    }
    void TearDown() override { Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser()); }
    // Ids of the car's stored series, live or archived, in the lists' order.
    static std::vector<std::string> Stored(int car, bool archived) {
        return ::Test::Column("select IDs from DataSessions where CarId = " + std::to_string(car) + " and ArcTime is " +
                              (archived ? "not null" : "null") + " order by DeviceId, FirstDate, LastDate");
    }
    static void Select(QTreeWidget* list, const std::vector<std::string>& ids) {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (const std::string& id : ids)
                if (list->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() == id)
                    list->topLevelItem(i)->setSelected(true);
    }
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
};

// Two weeks of a car's days; the 4th and the 7th go to the archive and come back, each by a
// click on the button between the lists. After each move both lists lay out and show the series
// stored live and archived, without a click into them or a new opening of the dialog.
TEST_F(VisibleRows, ArchiveListsShowTheStoredSeriesAfterEachMove) {
    const int car = AddCar("Газель", "А123");
    const int tracker = AddTracker(car, "750001");
    std::vector<std::string> days;
    for (int day = 1; day <= 14; ++day)
        days.push_back(std::to_string(AddSeries(
            car, tracker,
            {{At(2024, 11, day, 8).Val, 0, 0}, {At(2024, 11, day, 12).Val, 0, 0}, {At(2024, 11, day, 17).Val, 0, 0}})));
    m_Doc->SelectCar(car);
    TfrmMoveDataToArcDlg dlg(nullptr, m_Doc.get());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    Idle();
    const struct {
        const char* Name;
        QTreeWidget* From;
        QPushButton* Button;
    } moves[] = {{"to the archive", dlg.lvInData, dlg.btnMoveToArc}, {"back from it", dlg.lvInArc, dlg.btnMoveToData}};
    for (const auto& move : moves) {
        Select(move.From, {days[3], days[6]});
        QTest::mouseClick(move.Button, Qt::LeftButton);
        Idle();
        EXPECT_EQ(LaidOutRows(dlg.lvInData), Stored(car, false)) << move.Name;
        EXPECT_EQ(LaidOutRows(dlg.lvInArc), Stored(car, true)) << move.Name;
        for (QTreeWidget* list : {dlg.lvInData, dlg.lvInArc})
            EXPECT_TRUE(Painted(list->viewport()) == Fresh(list->viewport()))
                << move.Name << ": " << list->objectName().toStdString() << " shows a picture of other rows";
    }
    EXPECT_EQ(Stored(car, false), days);
    EXPECT_EQ(LaidOutRows(dlg.lvInData).size(), 14u);
}

// A list refilled under its update guard while its window's updates are held (by a guard of the
// window's own) shows its new rows once the window's hold ends: the list's guard gave back what
// it found, it did not hold the list for good.
TEST_F(VisibleRows, AListRefilledWhileItsWindowIsHeldShowsItsRowsOnceTheWindowIs) {
    CListWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.Window));
    QWidget& window = shown.Window;
    QTreeWidget* list = shown.List;
    {
        Helper::CUpdateGuard<QWidget> windowHeld(&window);
        Helper::CUpdateGuard<QTreeWidget> listHeld(list);
        for (const char* text : {"01.11.24", "02.11.24", "03.11.24"}) new QTreeWidgetItem(list, {text});
    }
    Idle();
    EXPECT_TRUE(list->updatesEnabled());
    EXPECT_TRUE(list->viewport()->updatesEnabled());
    EXPECT_EQ(LaidOutRows(list).size(), 3u);
    EXPECT_TRUE(Painted(list->viewport()) == Fresh(list->viewport())) << "the list shows a picture of no rows";
}

}  // namespace

namespace {

// The guard pumps the events as it ends, and a handler that runs there (a refresh timer, a
// selection's follow-up) meets the list as refilled: laid out, its scroll range covering the new
// rows; the first paint after it shows them.
TEST_F(VisibleRows, AHandlerRunAtTheGuardsEndMeetsTheRefilledListLaidOut) {
    CListWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.Window));
    QTreeWidget* list = shown.List;
    for (const char* text : {"01.11.24", "02.11.24"}) new QTreeWidgetItem(list, {text});
    Idle();
    int rangeMet = -1;
    {
        Helper::CUpdateGuard<QTreeWidget> held(list);
        list->clear();
        for (int day = 1; day <= 40; ++day)
            new QTreeWidgetItem(list, {QString("%1.11.24").arg(day, 2, 10, QChar('0'))});
        QMetaObject::invokeMethod(
            list, [&] { rangeMet = list->verticalScrollBar()->maximum(); }, Qt::QueuedConnection);
    }
    Idle();
    const int laidOut = list->verticalScrollBar()->maximum();
    ASSERT_GT(laidOut, 0) << "40 rows fit in 200 pixels";
    EXPECT_EQ(rangeMet, laidOut) << "the handler met the list as it was before the refill";
    EXPECT_TRUE(Painted(list->viewport()) == Fresh(list->viewport())) << "the list shows a picture of other rows";
}

}  // namespace
