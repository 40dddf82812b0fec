// What the operator sees once a report's options dialog closes over the main window: the
// window shows itself again where the dialog was before the report is prepared, which runs
// without the event loop, not only once the preparation is over.
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/reportplugins/PluginFixture.h"

#include <QDialog>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QTest>

namespace {

// Collects what was painted of the window (any of its widgets, in the window's coordinates)
// after the watched dialog hid.
class CPaintsAfterClose : public QObject {
public:
    explicit CPaintsAfterClose(QWidget* window) : m_Window(window) { qApp->installEventFilter(this); }
    ~CPaintsAfterClose() override { qApp->removeEventFilter(this); }
    void WatchDialog(QWidget* dialog) { m_Dialog = dialog; }
    bool Closed = false;
    QRegion Painted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == m_Dialog && event->type() == QEvent::Hide) Closed = true;
        if (Closed && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->window() == m_Window)
                Painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_Window, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* m_Window;
    QObject* m_Dialog = nullptr;
};

class VisibleRows : public PluginTest::CPluginFixture {};

// The graphs (504) and the fleet summary (502): each dialog accepted; before the module's code
// returns to the event loop, the main window (here an MDI area) was painted where the dialog was.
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
    for (int id : {504, 502}) {
        Settle();
        CPaintsAfterClose paints(&mainWindow);
        QRect dialogArea;
        PluginTest::OnNextModal([&](QWidget& modal) {
            paints.WatchDialog(&modal);
            dialogArea = QRect(mainWindow.mapFromGlobal(modal.frameGeometry().topLeft()), modal.frameGeometry().size())
                             .intersected(mainWindow.rect());
            static_cast<QDialog&>(modal).accept();
        });
        Report::CReportMgr manager;
        manager.Execute(id, false, nullptr);
        // Still inside the command: the window has not been back in the event loop.
        ASSERT_TRUE(paints.Closed) << id;
        ASSERT_FALSE(dialogArea.isEmpty()) << id;
        EXPECT_TRUE(paints.Painted.contains(dialogArea))
            << id << ": of the dialog's place " << (QRegion(dialogArea) - paints.Painted).rectCount()
            << " rectangles left unpainted";
        Settle();
        for (QMdiSubWindow* sub : mainWindow.subWindowList()) sub->close();
        Settle();
    }
    TfrmReportContainer::SetMdiArea(nullptr);
}

}  // namespace
