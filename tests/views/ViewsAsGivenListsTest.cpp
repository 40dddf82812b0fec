// The lists as an operator walks through them: the raw data's time column stays in view when
// the table scrolls sideways, the period buttons show the busy cursor, keypad Enter changes a
// travel sheet, and the stops list's selected row keeps its text.
#include "domain/travelsheets/TravelSheet.h"
#include "station/refdialogs/sites/f_TravelSheetDlg.h"
#include "station/views/DataSessionModel.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_PeriodDateTimeFrame.h"
#include "station/views/f_TravelSheets.h"
#include "tests/support/LocaleScope.h"
#include "tests/views/ViewsAsGivenFixture.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace {

using ViewsTest::kDay;

// The operator selects a point, scrolls the table to its last column (the receive time) with
// the wheel, pages down and widens a row: the time column stays at the left edge, on the same
// rows, and a click on a time picks that row.
TEST_F(ViewsAsGiven, RawDataScrolledToItsLastColumnStillShowsTheTimeOfTheSelectedRow) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    const int car = MakeCar("КамАЗ 65115", "15", "1", FieldDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmDataSession view(nullptr, &doc);
    view.resize(1000, 600);
    ShowActive(view);
    if (HasFatalFailure()) return;
    QTableView& grid = *view.sgData;
    Views::CDataSessionModel& model = view.Model();
    ASSERT_GT(model.PointRows(), 200);
    const int row = 120;
    doc.SetCurrentPoint(model.RowId(row), nullptr);
    Settle();
    ASSERT_EQ(grid.currentIndex().row(), row);
    grid.setFocus();
    QScrollBar& across = *grid.horizontalScrollBar();
    ASSERT_GT(across.maximum(), 0);
    const auto scrollToTheEnd = [&] {
        for (int turn = 0; turn < 40 && across.value() < across.maximum(); ++turn) {
            const QPoint at = grid.viewport()->rect().center();
            QWheelEvent sideways(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
                                 Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid.viewport(), &sideways);
        }
        Settle();
    };
    scrollToTheEnd();
    EXPECT_EQ(across.value(), across.maximum());
    // The selection stays on the ordinary cell it was in: the other columns are fixed ones.
    ASSERT_EQ(grid.currentIndex(), model.index(row, 1));

    // Where column 0 stands at the left edge: the selected row's time on the selection colour.
    const auto timeCellOf = [&](int r) {
        const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
        return QRect(origin.x(), origin.y() + grid.rowViewportPosition(r), grid.columnWidth(0), grid.rowHeight(r))
            .adjusted(2, 2, -3, -3);
    };
    const QImage shot = grid.grab().toImage();
    const QRect timeCell = timeCellOf(row);
    const QColor selection(0xB6, 0xCB, 0xEA);
    EXPECT_GT(PixelsOf(shot, timeCell, selection), timeCell.width() * timeCell.height() / 2)
        << "the selected row's time cell";
    EXPECT_GT(InkPixels(shot, timeCell), 30) << "its text";
    EXPECT_EQ(PixelsOf(shot, timeCellOf(row + 2), selection), 0) << "another row's";
    auto* fixed = grid.findChild<QTableView*>("FrozenColumn");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->indexAt(fixed->viewport()->mapFrom(&grid, timeCell.center())), model.index(row, 0));
    ::Test::CStationFixture::SaveScreenshot(view, "TfrmDataSession_ScrolledRight");

    // Rows and heights in step after a page down and a widened row.
    QTest::keyClick(&grid, Qt::Key_PageDown);
    Settle();
    const int below = grid.currentIndex().row();
    ASSERT_GT(below, row);
    scrollToTheEnd();  // the page down brought the selected cell into view
    grid.setRowHeight(below, 44);
    Settle();
    EXPECT_EQ(fixed->rowHeight(below), 44);
    EXPECT_EQ(fixed->verticalScrollBar()->value(), grid.verticalScrollBar()->value());
    for (int r : {below - 1, below, below + 1})
        EXPECT_EQ(fixed->rowViewportPosition(r), grid.rowViewportPosition(r)) << r;
    // The wheel over the time column scrolls the whole table.
    const int top = grid.verticalScrollBar()->value();
    const QPoint over = fixed->visualRect(model.index(below, 0)).center();
    QWheelEvent wheel(over, fixed->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fixed->viewport(), &wheel);
    EXPECT_GT(grid.verticalScrollBar()->value(), top);
    EXPECT_EQ(fixed->verticalScrollBar()->value(), grid.verticalScrollBar()->value());
    // A click on a time picks that row in the column shown, and the table stays scrolled right.
    const int picked = below + 1;
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(model.index(picked, 0)).center());
    Settle();
    EXPECT_EQ(doc.CurrentPoint(), model.RowId(picked));
    EXPECT_EQ(grid.currentIndex(), model.index(picked, 1));
    EXPECT_EQ(across.value(), across.maximum());
    // A click on the header "Дата/время" selects no column.
    QTest::mouseClick(fixed->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    Settle();
    const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), model.index(picked, 1));
    EXPECT_EQ(doc.CurrentPoint(), model.RowId(picked));
}

// "Обновить" and "Весь диапазон" reload every view: the hourglass shows all the while, and is
// gone afterwards.
TEST_F(ViewsAsGiven, PeriodButtonsShowTheBusyCursorWhileTheyWork) {
    struct CCursorProbe : Torvel::IDocObserver {
        std::vector<int> Shapes;
        void DocChanged(unsigned char) override {
            const QCursor* cursor = QApplication::overrideCursor();
            Shapes.push_back(cursor ? cursor->shape() : -1);
        }
        void CurrentPointChanged(int, void*) override {}
    } probe;
    const int car = MakeCar("Газель", "3", "1", SampleDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmPeriodDateTimeFrame frame(nullptr, &doc);
    frame.SetClock([] { return System::TDateTime(kDay + 10.5); });
    ShowActive(frame);
    if (HasFatalFailure()) return;
    doc.Attach(&probe);
    for (QPushButton* button : {frame.btnRefresh, frame.btnAllTime}) {
        SCOPED_TRACE(button->text().toStdString());
        probe.Shapes.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(probe.Shapes.empty());
        for (int shape : probe.Shapes) EXPECT_EQ(shape, Qt::WaitCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    doc.Detach(&probe);
    EXPECT_NEAR(doc.ToDate().Val, kDay + 10.5, 1e-6);
}

// Enter opens the selected sheet for change, from the main block and from the keypad alike.
TEST_F(ViewsAsGiven, KeypadEnterOpensTheSelectedTravelSheetForChange) {
    const int car = MakeCar("Газель", "", "1", {});
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmTravelSheets view(nullptr, &doc);
    view.SetCarId(car);
    TfrmTravelSheets::ExecDialog() = [](TfrmTravelSheetDlg& d) {
        TravelSheet::CTravelSheet sheet = d.GetTravelSheet();
        sheet.SetName("Утренний рейс");
        sheet.SetPeriod(kDay + 8.0 / 24, kDay + 12.0 / 24);
        sheet.SetTravelId(1);
        d.SetTravelSheet(sheet);
        return true;
    };
    view.actAddSheetExecute();
    ASSERT_EQ(view.lvSheets->topLevelItemCount(), 1);
    std::vector<std::string> opened;
    TfrmTravelSheets::ExecDialog() = [&](TfrmTravelSheetDlg& d) {
        opened.push_back(d.GetTravelSheet().Name());
        return false;
    };
    ShowActive(view);
    if (HasFatalFailure()) return;
    view.lvSheets->setFocus();
    ASSERT_TRUE(view.actChangeSheet->isEnabled());
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Name);
        opened.clear();
        QTest::keyClick(view.lvSheets, k.Key, k.Modifiers);
        EXPECT_EQ(opened, std::vector<std::string>{"Утренний рейс"});
    }
}

// The selected stop's texts show on the selection colour, in the active window and behind
// another one.
TEST_F(ViewsAsGiven, StopsListKeepsTheTextOfItsSelectedRow) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    const int car = MakeCar("КамАЗ 65115", "", "1", FieldDay(kDay));
    Torvel::CTorvelDoc& doc = OpenDoc(car);
    TfrmStopovers view(nullptr, &doc);
    view.resize(900, 300);
    ShowActive(view);
    if (HasFatalFailure()) return;
    QTreeWidget& list = *view.lvStopovers;
    ASSERT_GE(list.topLevelItemCount(), 4);
    QTreeWidgetItem* stop = list.topLevelItem(1);
    const int before = doc.CurrentPoint();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(stop).center());
    Settle();
    ASSERT_TRUE(stop->isSelected());
    EXPECT_NE(doc.CurrentPoint(), before) << "the stop's first point";
    // Each cell of the selected row against the same cell of the next row, which is not selected.
    const auto cells = [&](int row) {
        std::vector<QRect> rects;
        const QRect r = list.visualItemRect(list.topLevelItem(row));
        for (int c = 0; c < list.columnCount(); ++c)
            rects.push_back(QRect(list.header()->sectionViewportPosition(c), r.top(), list.columnWidth(c), r.height())
                                .adjusted(3, 2, -3, -2));
        return rects;
    };
    const auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        const QImage shot = list.viewport()->grab().toImage();
        const std::vector<QRect> selected = cells(1), other = cells(2);
        for (int c = 0; c < 3; ++c) {
            const int ink = InkPixels(shot, selected[c]), plain = InkPixels(shot, other[c]);
            EXPECT_GT(ink, plain / 2) << "column " << c << ": " << ink << " text pixels against " << plain;
            EXPECT_GT(ink, 20) << "column " << c;
        }
    };
    check("active");
    ::Test::CStationFixture::SaveScreenshot(view, "TfrmStopovers_Selected");
    QWidget other;
    other.resize(200, 100);
    ShowActive(other);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(view.isActiveWindow());
    check("inactive");
}

}  // namespace
