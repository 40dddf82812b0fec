// The main window closed by the window manager while the stop list (510, the real module from
// the reports menu) computes its rows inside its options dialog, over days of five trucks: the
// question is asked at once, over the computing dialog. "Да" stops the computation at its next
// step; the dialog, the report's window and the module go once the module's code has returned,
// and nothing of it is left. "Нет" lets the computation run to its end, and the report lists
// every truck. Meanwhile the main window takes no key of the operator's (the window's close
// keys would take the module away under its dialog).
#include "tests/mainwindow/InstalledReports.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/TypedDate.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/NextModal.h"
#include "tests/support/OnFirstEvent.h"
#include "tests/support/TrapFiles.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/widgets/ForegroundWork.h"
#include "reports/framework/f_MDIReport.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include <QApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kFirstDay = 46082.0;  // 01.03.2026
constexpr int kDays = 3;
constexpr int kTrucks = 5;
const char* const kQuestion = "Вы уверены, что хотите закрыть TorvelViewer?";

struct CStopListRow {
    const char* Name;
    bool Computing;  // the close while the dialog computes; else while it waits for the operator
    QMessageBox::StandardButton Answer;
};

class StopListEndsWhole : public MainTest::CInstalledReportsFixture,
                          public ::testing::WithParamInterface<CStopListRow> {
protected:
    static std::string Reg(int i) { return "К" + std::to_string(200 + i) + "ОР"; }
    static bool Computing(QWidget* dialog) {
        auto* progress = dialog ? dialog->findChild<QFrame*>("pnlProgress") : nullptr;
        return progress && progress->isVisible();
    }
    TfrPreview* Preview() {
        for (QWidget* w : Main().MdiArea()->findChildren<QWidget*>())
            if (auto* preview = dynamic_cast<TfrPreview*>(w)) return preview;
        return nullptr;
    }
};

TEST_P(StopListEndsWhole, TheMainWindowClosedWhileTheDialogComputes) {
    const CStopListRow& row = GetParam();
    PrepareAsStation();
    for (int i = 1; i <= kTrucks; ++i) AddFieldTruck("КамАЗ 65115", Reg(i), kFirstDay, kDays);
    TfrmMain& w = Main();
    w.UpdateReportsMenu();
    QAction* item = ReportItem(510);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->text().toStdString(), "Список остановок");

    ::Test::CEnterOnQuestions enter;
    enter.Clicks.push_back(row.Answer);
    bool computingAtTheQuestion = false;
    QPointer<QWidget> dialog;
    bool answered = false;
    enter.Shown = [&](QWidget& box) {
        computingAtTheQuestion = Computing(dialog);
        SaveScreenshot(box, "TfrmMain_CloseWhileTheStopListComputes");
    };
    ::Test::OnNextModal([&](QWidget& options) {
        dialog = &options;
        auto* start = options.findChild<QDateEdit*>("dtStartDate");
        auto* end = options.findChild<QDateEdit*>("dtEndDate");
        auto* all = options.findChild<QRadioButton*>("rbAllCars");
        auto* run = options.findChild<QPushButton*>("btnDoReport");
        if (!start || !end || !all || !run) {
            ADD_FAILURE() << "asked " << options.windowTitle().toStdString();
            options.close();
            return;
        }
        MainTest::TypeDate(start, kFirstDay);
        MainTest::TypeDate(end, kFirstDay + kDays - 1);
        QTest::mouseClick(all, Qt::LeftButton);
        answered = true;
        if (row.Computing) QTest::mouseClick(run, Qt::LeftButton);
    });

    // The moment under test: the dialog's first step of the computation, or the dialog waiting
    // for the operator with the days typed.
    bool during = false, closedUnderTheWork = false, dialogGoneWithTheClose = false, keyTaken = false;
    QPointer<QMdiSubWindow> container;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (during || !answered || !dialog || Computing(dialog) != row.Computing) return;
        during = true;
        container = w.MdiArea()->currentSubWindow();
        if (!container) {
            ADD_FAILURE() << "no report window under the dialog";
            return;
        }
        new ::Test::COnFirstEvent(container, QEvent::Close,
                                  [&] { closedUnderTheWork = SystemHelper::InForegroundWork(); });
        // The container's close clears its panel's caption before it deletes what is on it: the
        // module's dialog goes first, when its run has returned.
        auto* host = dynamic_cast<TfrmReportContainer*>(container->widget());
        if (!host) {
            ADD_FAILURE() << "no report container";
            return;
        }
        QObject::connect(dialog, &QObject::destroyed,
                         [&, panel = QPointer<TfrmReportContainer::TPanel>(host->Panel1)] {
                             dialogGoneWithTheClose = !panel || panel->Caption().isEmpty();
                         });
        // The report window's close keys, pressed at the main window under the computing dialog.
        if (row.Computing) {
            new ::Test::COnFirstEvent(container, QEvent::KeyPress, [&] { keyTaken = true; });
            QTest::keyClick(container, Qt::Key_F4, Qt::ControlModifier);
        }
        QWindowSystemInterface::handleCloseEvent(w.windowHandle());
    });
    // The window manager acts whatever the program does.
    Helper::RunsUnderForegroundWork(&watch);
    watch.start(1);
    item->trigger();
    ASSERT_TRUE(WaitFor([&] { return during; })) << "no event was taken while the dialog computed";
    EXPECT_FALSE(keyTaken) << "a key to the window under the dialog was taken";

    if (row.Answer == QMessageBox::Yes) {
        ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "the window stays after the close";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog, nullptr) << "the dialog is left";
        EXPECT_EQ(container, nullptr) << "the report's window is left";
        EXPECT_FALSE(closedUnderTheWork) << "the report's window was closed under the module's code";
        EXPECT_FALSE(dialogGoneWithTheClose) << "the report's window was closed under the module's dialog";
    } else {
        ASSERT_TRUE(WaitFor([&] { return Preview() && Preview()->Report() && !dialog; })) << "the report was not built";
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.IsClosing());
        EXPECT_EQ(w.MdiArea()->currentSubWindow(), container.data()) << "the report's window went";
        for (int i = 1; i <= kTrucks; ++i) {
            bool printed = false;
            for (const TfrPreparedPage& page : Preview()->Report()->PreparedPages())
                for (const TfrPreparedObject& o : page.Objects)
                    printed = printed || o.Lines.join(' ').contains(QString::fromStdString(Reg(i)));
            EXPECT_TRUE(printed) << Reg(i) << " is not listed";
        }
        SaveScreenshot(w, "TfrmMain_StopListBuiltAfterNo");
    }
    EXPECT_EQ(computingAtTheQuestion, row.Computing) << "the question came after the computation";
    EXPECT_EQ(enter.Asked, std::vector<std::string>{kQuestion});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), 0);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0);
}

INSTANTIATE_TEST_SUITE_P(M510, StopListEndsWhole,
                         ::testing::Values(CStopListRow{"Computing_WindowManagersCloseYes", true, QMessageBox::Yes},
                                           CStopListRow{"Computing_WindowManagersCloseNo", true, QMessageBox::No},
                                           CStopListRow{"Options_WindowManagersCloseYes", false, QMessageBox::Yes}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
