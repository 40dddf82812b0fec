// The main window closed while the fleet summary (502) is built over a day of a dozen trucks,
// through the reports menu and the real module: the window manager's close (its title-bar ✕,
// through the window system's queue as the platform delivers it) is asked at once, over the
// report's "Идёт подготовка отчёта...", not once the report is done. "Да" stops the build at
// its next band, as a quit signal's close does: no page is shown, and the windows go once the
// build has returned. "Нет" lets the build run to its end. A click of the operator's meanwhile
// is not taken: the ✕ of the report's window (at the right of the menu bar, as the window is
// maximized) would delete the window the report is being built in. The same click once the
// report is built closes that window. Nor is a key (Ctrl+F opens the cars' filter), and the
// main window's timers (the refresh, the messages to the user) tick, and a worker's notice to
// the document (a changed configuration) is taken, only once the build has returned. The second pass takes the window system's events between its bands as the first.
#include "tests/mainwindow/InstalledReports.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/TypedDate.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/NextModal.h"
#include "tests/support/OnFirstEvent.h"
#include "tests/support/TrapFiles.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/f_MDIReport.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double kDay = 46082.0;  // 01.03.2026
constexpr int kTrucks = 12;
const char* const kQuestion = "Вы уверены, что хотите закрыть TorvelViewer?";

enum class EDuring {
    WindowManagerYes,  // the window manager's close, answered "Да"
    WindowManagerNo,   // the same, answered "Нет"
    QuitSignal,        // the close a quit signal asks for (the program's signal step)
    OperatorsClick,    // the ✕ of the report's window clicked
    OperatorsKey,      // Ctrl+F pressed at the main window
    RefreshTicks,      // the main window's refresh and message timers due, a worker's notice posted
};

struct CDuringBuild {
    const char* Name;
    EDuring Way;
    bool Closes;             // the program ends; otherwise the report is built whole
    bool SecondPass = false;  // in the second pass; else in the first
};

class EndsWhole : public MainTest::CInstalledReportsFixture, public ::testing::WithParamInterface<CDuringBuild> {
protected:
    // Where the ✕ of the maximized sub-window is: the right end of the menu bar's corner.
    void ClickSubWindowsClose() {
        QWidget* corner = Main().menuBar()->cornerWidget(Qt::TopRightCorner);
        if (!corner || !corner->isVisible()) {
            ADD_FAILURE() << "no window buttons at the menu bar";
            return;
        }
        QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(corner->width() - 8, corner->height() / 2));
    }
    // The report of the report window in the area, when there is one.
    TfrReport* Building() {
        for (QWidget* w : Main().MdiArea()->findChildren<QWidget*>())
            if (auto* form = dynamic_cast<TfrmMDIReport*>(w)) return form->GetReport();
        return nullptr;
    }
    // The preview of the report window in the area, when there is one.
    TfrPreview* Preview() {
        for (QWidget* w : Main().MdiArea()->findChildren<QWidget*>())
            if (auto* preview = dynamic_cast<TfrPreview*>(w)) return preview;
        return nullptr;
    }
    // Every car's registration number that a prepared page prints.
    static std::vector<std::string> PrintedTrucks(const TfrReport& report) {
        std::vector<std::string> found;
        for (int i = 1; i <= kTrucks; ++i) {
            const QString reg = QString::fromStdString(Reg(i));
            bool printed = false;
            for (const TfrPreparedPage& page : report.PreparedPages())
                for (const TfrPreparedObject& o : page.Objects)
                    printed = printed || o.Lines.join(' ').contains(reg);
            if (printed) found.push_back(Reg(i));
        }
        return found;
    }
    static std::string Reg(int i) { return "К" + std::to_string(100 + i) + "ОР"; }
};

TEST_P(EndsWhole, TheMainWindowClosedWhileAReportIsBuilt) {
    const CDuringBuild& row = GetParam();
    PrepareAsStation();  // the box's buttons in Russian, as the operator reads them
    for (int i = 1; i <= kTrucks; ++i) AddFieldCar("КамАЗ 65115", Reg(i), kDay);
    // The filter's dialog is the station's; what matters is that its command runs.
    int filterAsked = 0;
    TfrmMain::Hooks().CarFilterDialog = [&](QWidget*, Car::CCarFilter&) {
        ++filterAsked;
        return Helper::IDCANCEL;
    };
    TfrmMain& w = Main();
    // The operator works in the main window: its keys are the window's.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
    w.UpdateReportsMenu();
    QAction* item = ReportItem(502);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->text().toStdString(), "Общий отчёт по машинам");

    ::Test::CEnterOnQuestions enter;
    if (row.Way == EDuring::WindowManagerYes) enter.Clicks.push_back(QMessageBox::Yes);
    if (row.Way == EDuring::WindowManagerNo) enter.Clicks.push_back(QMessageBox::No);
    enter.Shown = [&](QWidget& box) {
        SaveScreenshot(box, "TfrmMain_CloseDuringTheReport");
        SaveScreenshot(w, "TfrmMain_CloseDuringTheReportWindow");
    };
    ::Test::OnNextModal([&](QWidget& dialog) {
        QPushButton* ok = MainTest::TypePeriod(dialog, kDay, kDay);
        if (!ok) {
            ADD_FAILURE() << "asked " << dialog.windowTitle().toStdString();
            dialog.close();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    });

    // The moment under test: the report's first pass, where each car is computed: between its
    // bands.
    bool during = false, sawFirstPass = false;
    int ticksUnderTheBuild = 0, ticksAfter = 0;
    struct CNoticeSeen : Torvel::IDocObserver {
        int UnderTheBuild = 0, After = 0;
        void DocChanged(unsigned char bits) override {
            if (bits & Torvel::CTorvelDoc::ParamsChanged) ++(SystemHelper::InReportBuild() ? UnderTheBuild : After);
        }
        void CurrentPointChanged(int, void*) override {}
    } notices;
    Torvel::CTorvelDoc::Instance().Attach(&notices);
    struct CDetach {
        Torvel::IDocObserver* Observer;
        ~CDetach() { Torvel::CTorvelDoc::Instance().Detach(Observer); }
    } detach{&notices};
    QPointer<QMdiSubWindow> reportWindow;
    bool pagesAtItsClose = false, closedUnderTheBuild = false;
    std::vector<std::string> opened;  // the dialogs other than the close's question, from then on
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (during && modal && !qobject_cast<QMessageBox*>(modal)) {
            opened.push_back(modal->windowTitle().toStdString());
            modal->close();
            return;
        }
        TfrPreview* preview = Preview();
        TfrReport* report = Building();
        if (during || !preview || !report) return;
        sawFirstPass = sawFirstPass || !report->FinalPass();
        const bool there = row.SecondPass ? sawFirstPass && report->FinalPass() && SystemHelper::InReportBuild()
                                          : !report->FinalPass();
        if (!there) return;
        during = true;
        reportWindow = w.MdiArea()->currentSubWindow();
        // What the report's window held as it went: a report is either whole or not shown.
        new ::Test::COnFirstEvent(reportWindow, QEvent::Close, [&, preview = QPointer<TfrPreview>(preview)] {
            pagesAtItsClose = preview && preview->Report() && !preview->Report()->PreparedPages().empty();
            closedUnderTheBuild = SystemHelper::InForegroundWork();
        });
        switch (row.Way) {
            case EDuring::WindowManagerYes:
            case EDuring::WindowManagerNo:
                // Delivered as it comes, between these bands: a second pass may have no other.
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    w.windowHandle());
                break;
            case EDuring::QuitSignal:
                // What the program's signal step does (Helper::CloseOnQuitSignals).
                SystemHelper::NoteEndSignal(SIGTERM);
                w.CloseOnRequest();
                break;
            case EDuring::OperatorsClick:
                ClickSubWindowsClose();
                break;
            case EDuring::OperatorsKey:
                QApplication::setActiveWindow(&w);  // the operator's keys go to the main window
                QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
                break;
            case EDuring::RefreshTicks:
                for (QTimer* timer : {w.tmRefresh, w.tmRefreshMessage}) {
                    QObject::connect(timer, &QTimer::timeout, [&] {
                        ++(SystemHelper::InReportBuild() ? ticksUnderTheBuild : ticksAfter);
                    });
                    timer->start(1);  // due at once
                }
                // As the import's worker tells of a new car's parameters.
                std::thread([] { Torvel::CTorvelDoc::Instance().OnConfigChanged(); }).join();
                break;
        }
    });
    // The window manager and the operator act whatever the program does, at each time the
    // program takes events.
    Helper::RunsUnderForegroundWork(&watch);
    watch.start(0);
    item->trigger();
    ASSERT_TRUE(during) << "no event was taken while the report was built";

    if (row.Closes) {
        ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "the window stays after the close";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(pagesAtItsClose) << "the report was built to its end after the close";
        EXPECT_FALSE(closedUnderTheBuild) << "the report's window was closed under its build";
        EXPECT_EQ(reportWindow, nullptr) << "the report's window is left";
    } else {
        ASSERT_TRUE(WaitFor([&] { return Preview() && Preview()->Report(); })) << "the report was not built";
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.IsClosing());
        EXPECT_EQ(w.MdiArea()->currentSubWindow(), reportWindow.data()) << "the report's window went";
        std::vector<std::string> all;
        for (int i = 1; i <= kTrucks; ++i) all.push_back(Reg(i));
        EXPECT_EQ(PrintedTrucks(*Preview()->Report()), all);
        if (row.Way == EDuring::WindowManagerNo) SaveScreenshot(w, "TfrmMain_ReportBuiltAfterNo");
        EXPECT_EQ(opened, std::vector<std::string>{}) << "a click was taken while the report was built";
        if (row.Way == EDuring::RefreshTicks) {
            EXPECT_TRUE(WaitFor([&] { return ticksAfter >= 2; })) << "the held ticks did not come";
            w.tmRefresh->stop();
            w.tmRefreshMessage->stop();
            EXPECT_EQ(ticksUnderTheBuild, 0) << "a timer ticked inside the build";
            EXPECT_TRUE(WaitFor([&] { return notices.After > 0; })) << "the held notice did not come";
            EXPECT_EQ(notices.UnderTheBuild, 0) << "a worker's notice was taken inside the build";
        }
        // The same key once the report is built opens the filter.
        EXPECT_EQ(filterAsked, 0) << "a key was taken while the report was built";
        if (row.Way == EDuring::OperatorsKey) {
            QApplication::setActiveWindow(&w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
            QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
            EXPECT_EQ(filterAsked, 1) << "Ctrl+F is not the filter's key";
        }
        // The same click once the report is built closes its window.
        if (row.Way == EDuring::OperatorsClick) {
            ClickSubWindowsClose();
            EXPECT_TRUE(WaitFor([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return reportWindow.isNull();
            })) << "the ✕ is not the report window's close";
        }
    }
    const bool asked = row.Way == EDuring::WindowManagerYes || row.Way == EDuring::WindowManagerNo;
    EXPECT_EQ(enter.Asked, asked ? std::vector<std::string>{kQuestion} : std::vector<std::string>{});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), 0);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0);
}

INSTANTIATE_TEST_SUITE_P(During, EndsWhole,
                         ::testing::Values(CDuringBuild{"WindowManagersCloseYes", EDuring::WindowManagerYes, true},
                                           CDuringBuild{"WindowManagersCloseNo", EDuring::WindowManagerNo, false},
                                           CDuringBuild{"QuitSignal", EDuring::QuitSignal, true},
                                           CDuringBuild{"OperatorsClick", EDuring::OperatorsClick, false},
                                           CDuringBuild{"OperatorsKey", EDuring::OperatorsKey, false},
                                           CDuringBuild{"RefreshTicks", EDuring::RefreshTicks, false},
                                           CDuringBuild{"WindowManagersCloseYes_SecondPass",
                                                        EDuring::WindowManagerYes, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
