// A report whose preparation meets an outage of the database server (a Firebird server on
// loopback, killed once the report's dialog is answered): the seat shows one box, in the
// lost-link words, the report ends with no window left on its preparing caption, and the main
// window works on; with the server back the same report is made.
#include "tests/mainwindow/OutageFixture.h"
#include "tests/mainwindow/InstalledReports.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Except/HandledError.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/f_MDIReport.h"
#include "station/mainwindow/StationApplication.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TrapFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

class CommandOutage : public OutageTest::CStationWindowFixture {
protected:
    void TearDown() override {
        m_Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OutageTest::CStationWindowFixture::TearDown();
    }
    std::vector<std::string> SubWindows() {
        std::vector<std::string> titles;
        for (QMdiSubWindow* sub : Main().MdiArea()->subWindowList()) titles.push_back(sub->windowTitle().toStdString());
        return titles;
    }
    // The report windows are no meta-object classes of their own: found by their C++ type.
    template <class T>
    static std::vector<T*> Found(QWidget* in) {
        std::vector<T*> found;
        for (QWidget* w : in->findChildren<QWidget*>())
            if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
        return found;
    }
    // Every place of the seat that still says a report is being prepared: a container's panel
    // with nothing on it, or a report's preview.
    static std::vector<std::string> Preparing() {
        std::vector<std::string> found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* panel : Found<TfrmReportContainer::TPanel>(top))
                if (!panel->Caption().isEmpty() && panel->findChildren<QWidget*>().isEmpty())
                    found.push_back("panel " + panel->Caption().toStdString());
            for (auto* preview : Found<TfrPreview>(top))
                if (!preview->Caption().isEmpty()) found.push_back("preview " + preview->Caption().toStdString());
        }
        return found;
    }
    // Runs the report from its menu item and answers its dialog with its OK button (the period dialog's "Сформировать"); `atOk` runs
    // as the button is pressed, `atStart` once the report's preparation lets events in.
    void RunReport(int id, const std::function<void()>& atOk, const std::function<void()>& atStart) {
        TfrmMain& w = Main();
        w.UpdateReportsMenu();
        QAction* item = ReportItem(id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        ::Test::OnNextModal([&](QWidget& dialog) {
            if (atOk) atOk();
            QAbstractButton* ok = nullptr;
            for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
                if (b->isVisible() && (b->text().remove(QLatin1Char('&')) == "OK" ||
                                       b->text().remove(QLatin1Char('&')) == QStringLiteral("Сформировать")))
                    ok = b;
            if (!ok) {
                ADD_FAILURE() << "no OK in " << dialog.windowTitle().toStdString();
                if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
                return;
            }
            QTest::mouseClick(ok, Qt::LeftButton);
            if (atStart) QTimer::singleShot(0, atStart);
        });
        item->trigger();
        SettleClose();
    }

    ::Test::CTempFolder m_Folder{"report-outage"};
};

// The fleet summary (502) and the users' actions (505, its own query), the server stopped as
// the dialog's OK is pressed, and the fleet summary with the server stopped as its preparation
// starts: one box in the lost-link words (the error's own under its details), the report's window gone, nothing waiting on
// a preparing caption, no busy cursor, no trap; then, the server back, the report is made.
TEST_F(CommandOutage, AReportMeetingAnOutageEndsWithOneLostLinkBox) {
    OutageTest::CServerDatabase database("torvel-report-outage");
    MainTest::InstallReports(m_Folder);
    const int car = AddCar("Газель", "А123ВС");
    const double today = static_cast<double>(static_cast<long long>(Helper::Now().Val));
    AddSeries(car, AddTracker(car, "1001"), SampleDay(today));
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));

    const struct {
        int Id;
        const char* Name;
        bool AtStart;  // the server stops as the preparation starts, not at OK
    } rows[] = {{502, "Общий отчёт по машинам", false},
                {505, "Действия пользователей", false},
                {502, "Общий отчёт по машинам", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Name) + (row.AtStart ? ", stopped as it starts" : ", stopped at OK"));
        ::Test::CScriptedPrompt prompt;
        const ::Test::CLogLines log;
        bool killed = false, building = false;
        const auto kill = [&] {
            // As it starts, the report's window stands in the area and has no pages yet.
            const auto reports = Found<TfrmMDIReport>(w.MdiArea());
            building = reports.size() == 1 && reports[0]->GetReport()->PreparedPages().empty();
            database.Kill();
            killed = true;
        };
        RunReport(row.Id, row.AtStart ? std::function<void()>() : kill, row.AtStart ? kill : std::function<void()>());
        ASSERT_TRUE(killed);
        if (row.AtStart) {
            EXPECT_TRUE(building) << "the server stopped while the report was being built";
        }
        ASSERT_TRUE(WaitFor([&] { return SubWindows().empty(); }, 10)) << "the report's window stays";
        SettleClose();
        // The main window's refresh tick meets the same outage, which the report's box has said.
        w.tmRefresh->start(0);
        ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
        SettleClose();
        ASSERT_EQ(prompt.Messages.size(), 1u) << log.Text();
        const std::string& box = prompt.Messages[0].Text;
        EXPECT_EQ(box, Except::LinkLostText);
        EXPECT_FALSE(prompt.Messages[0].Details.empty()) << "the error's own words are under the details";
        EXPECT_EQ(Preparing(), std::vector<std::string>());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), 0);
        EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0);
        SaveScreenshot(w, "TfrmMain-ReportOutage");

        // The server back: the menu runs the same report, which shows its pages, and no more boxes.
        database.Start();
        RunReport(row.Id, nullptr, nullptr);
        ASSERT_EQ(SubWindows(), std::vector<std::string>{row.Name});
        const auto reports = Found<TfrmMDIReport>(w.MdiArea());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0]->GetReport()->PreparedPages().empty());
        EXPECT_EQ(Preparing(), std::vector<std::string>());
        EXPECT_EQ(prompt.Messages.size(), 1u) << log.Text();
        w.MdiArea()->closeAllSubWindows();
        SettleClose();
    }
}

// The fleet summary whose server's service is stopped as its dialog's OK is pressed: the
// report's box is the seat's one box for the
// outage, whatever the refresh tick and the next report meet afterwards, and the status bar
// holds that box's time. The box reads the lost-link words alone; the record and the engine's
// words are under its details.
class OutageBoxes : public CommandOutage {
protected:
    static std::string LinkState(TfrmMain& w) {
        auto* state = w.statusBar()->findChild<QLabel*>("lbLinkState");
        return state && state->isVisible() ? state->text().toStdString() : std::string();
    }
};

TEST_F(OutageBoxes, AReportWhoseServerStopsAtItsOkIsTheSeatsOneBoxAndTheBarHoldsItsTime) {
    OutageTest::CServerDatabase database("torvel-report-boxes");
    MainTest::InstallReports(m_Folder);
    const double today = static_cast<double>(static_cast<long long>(Helper::Now().Val));
    for (const char* name : {"Газель", "КамАЗ"}) {
        const int car = AddCar(name, "А123ВС");
        AddSeries(car, AddTracker(car, std::to_string(car + 1000)), FieldDay(today));
    }
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));

    OutageTest::CBoxClock clock;
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) { SaveScreenshot(box, "TfrmAllCarsStatsReport_OutageBox"); };
    const ::Test::CLogLines log;
    RunReport(502, [&] { database.Stop(); }, nullptr);
    ASSERT_TRUE(WaitFor([&] { return SubWindows().empty(); }, 10)) << "the report's window stays";
    SettleClose();
    // The refresh tick and the report run again meet the outage the report's box said.
    w.tmRefresh->start(0);
    ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
    SettleClose();
    RunReport(502, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return SubWindows().empty(); }, 10)) << "the report's window stays";
    SettleClose();
    ASSERT_EQ(enter.Asked.size(), 1u) << "a second box for the outage\n" << log.Text();
    EXPECT_EQ(enter.Asked[0], Except::LinkLostText);
    ASSERT_EQ(enter.Details.size(), 1u);
    // The record whole, with its inner name, and the engine's words.
    EXPECT_NE(enter.Details[0].find("Ошибка при получении "), std::string::npos) << enter.Details[0];
    EXPECT_NE(enter.Details[0].find("::"), std::string::npos) << enter.Details[0];
    EXPECT_NE(enter.Details[0].find("network request"), std::string::npos) << enter.Details[0];
    EXPECT_EQ(LinkState(w), clock.State(1)) << "the bar holds another box's time";
    EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), 0);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0);

    database.Start();
    w.tmRefresh->start(0);
    ASSERT_TRUE(WaitFor([&] { return !w.tmRefresh->isActive(); }));
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    SettleClose();
}

}  // namespace
