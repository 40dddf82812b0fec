// What the operator sees once a report's options dialog closes over the main window: the
// window shows itself again where the dialog was and the busy cursor stands before the report
// is prepared, which runs without the event loop, not only once the preparation is over; the
// cursor is the ordinary one again when the report is shown.
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/PaintsAfterClose.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

namespace {

class VisibleRows : public PluginTest::CPluginFixture {};

// The graphs (504), the fleet summary (502) and the users' actions (505, a report window of its
// own preparation): each dialog accepted; when the module's preparation starts, the main window
// (here an MDI area) was painted where the dialog was and the busy cursor stands.
TEST_F(VisibleRows, AClosedReportDialogLeavesNoPictureOnTheMainWindow) {
    const int car = AddCar("Газель", "А123ВС");
    const double day = Helper::EncodeDate(2026, 12, 1);
    AddSeries(car, AddTracker(car, "3001"), SampleDay(day));
    Torvel::CTorvelDoc::Instance().UserCars().Refresh();
    Torvel::CTorvelDoc::Instance().SetPeriod(day, day + 1 - 1 / 86400000.0);
    QMdiArea mainWindow;
    mainWindow.resize(1000, 760);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    TfrmReportContainer::SetMdiArea(&mainWindow);
    for (int id : {504, 502, 505}) {
        SCOPED_TRACE(id);
        Settle();
        ::Test::CPaintsAfterClose paints(&mainWindow);
        QRect dialogArea;
        bool executing = true, started = false, paintedAtStart = false;
        int cursorAtStart = -1;
        PluginTest::OnNextModal([&](QWidget& modal) {
            paints.WatchDialog(&modal);
            dialogArea = QRect(mainWindow.mapFromGlobal(modal.frameGeometry().topLeft()), modal.frameGeometry().size())
                             .intersected(mainWindow.rect());
            // The first events the window gets once the dialog is gone: the start of the
            // preparation, when the module is still at work.
            QTimer::singleShot(0, [&] {
                started = executing;
                const QCursor* cursor = QApplication::overrideCursor();
                cursorAtStart = cursor ? cursor->shape() : -1;
                paintedAtStart = paints.Painted.contains(dialogArea);
            });
            static_cast<QDialog&>(modal).accept();
        });
        Report::CReportMgr manager;
        manager.Execute(id, false, nullptr);
        executing = false;
        // Still inside the command: the window has not been back in the event loop.
        ASSERT_TRUE(paints.Closed);
        ASSERT_FALSE(dialogArea.isEmpty());
        EXPECT_TRUE(started) << "the preparation let the window system have its events first";
        EXPECT_EQ(cursorAtStart, Qt::WaitCursor);
        EXPECT_TRUE(paintedAtStart) << "of the dialog's place " << (QRegion(dialogArea) - paints.Painted).rectCount()
                                    << " rectangles left unpainted when the preparation started";
        EXPECT_TRUE(paints.Painted.contains(dialogArea));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with the preparation";
        Settle();
        for (QMdiSubWindow* sub : mainWindow.subWindowList()) sub->close();
        Settle();
    }
    TfrmReportContainer::SetMdiArea(nullptr);
}

}  // namespace
