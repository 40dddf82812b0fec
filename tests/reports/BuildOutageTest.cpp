// The main window's timers due while a report is built, on a seat whose database server (a
// Firebird server on loopback) is killed as the build starts: the fleet summary (502), and the
// fuel tanker's fills (507), which reads its points from the UI thread's connection inside its
// first pass. Neither the refresh (it reads the database, and would reconnect under the build's
// reading) nor the messages' timer ticks inside the build: they tick once it has returned, meet
// the outage the report's box has said, and say nothing more. Without the outage, the same
// ticks wait for the build, and the report is whole.
#include "tests/mainwindow/InstalledReports.h"
#include "tests/mainwindow/OutageFixture.h"
#include "tests/mainwindow/TypedDate.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Except/HandledError.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/f_MDIReport.h"
#include "tests/support/LogLines.h"
#include "tests/support/NextModal.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

struct CBuildRow {
    const char* Name;
    int Report;
    bool Outage;  // the server killed as the build starts
};

class TicksWaitForTheBuild : public OutageTest::CStationWindowFixture,
                             public ::testing::WithParamInterface<CBuildRow> {
protected:
    void TearDown() override {
        m_Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OutageTest::CStationWindowFixture::TearDown();
    }
    // A fuel tanker's working morning of 10-second points, dispensing three times for a few
    // minutes each, its pump's tracker in tanker mode; returns the car.
    static int AddTanker(double day) {
        int tracker = 0;
        const int car = AddFieldCar("Бензовоз АЦ-10", "Т001ТТ", 0, &tracker);
        ::Test::Exec("insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
                     "DeviceParamsIdGen, " + std::to_string(tracker) + ", 1002, '1')");
        ::Test::Exec(" insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (9001, " +
                     std::to_string(tracker) + ", " + std::to_string(car) +
                     ", '" + Helper::FormatDateTime("yyyy-mm-dd", day) + " 08:00:00', '" +
                     Helper::FormatDateTime("yyyy-mm-dd", day) + " 12:00:00') ");
        Device::CDataSession writer(9001);
        writer.SetCarId(car);
        const struct {
            int From, To;  // seconds of the day
            double Rate;   // litres per 10 s
        } fills[] = {{8 * 3600 + 1200, 8 * 3600 + 1500, 12.5}, {9 * 3600 + 600, 9 * 3600 + 780, 9.8},
                     {11 * 3600, 11 * 3600 + 420, 11.2}};
        for (int second = 8 * 3600; second <= 12 * 3600; second += 10) {
            Device::CDeviceData p(0);
            p.SetTime(day + second / 86400.0);
            p.SetTimePeriod(10);
            p.SetLatitude(3345 + (second % 600) * 0.0001);
            p.SetLongitude(2256);
            double rate = 0;
            for (const auto& fill : fills)
                if (second >= fill.From && second < fill.To) rate = fill.Rate + (second / 10 % 3) * 0.1;
            p.SetGasLeading(rate);
            writer.InsertToDB(&p);
        }
        return car;
    }
    static std::vector<std::string> SubWindows(TfrmMain& w) {
        std::vector<std::string> titles;
        for (QMdiSubWindow* sub : w.MdiArea()->subWindowList()) titles.push_back(sub->windowTitle().toStdString());
        return titles;
    }
    static TfrReport* Shown(TfrmMain& w) {
        for (QWidget* widget : w.MdiArea()->findChildren<QWidget*>())
            if (auto* form = dynamic_cast<TfrmMDIReport*>(widget)) return form->GetReport();
        return nullptr;
    }

    ::Test::CTempFolder m_Folder{"build-outage"};
};

TEST_P(TicksWaitForTheBuild, TheWindowsTimersTickOnceTheReportHasReturned) {
    const CBuildRow& row = GetParam();
    OutageTest::CServerDatabase database("torvel-build-outage");
    MainTest::InstallReports(m_Folder);
    const double day = static_cast<double>(static_cast<long long>(Helper::Now().Val));
    int selected = -1;
    if (row.Report == 507) {
        selected = AddTanker(day);
    } else {
        for (int i = 1; i <= 4; ++i) selected = AddFieldCar("КамАЗ 65115", "К" + std::to_string(300 + i) + "ОР", day);
    }
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() > 0; }));
    w.RequestCarsRefresh(selected, false);
    Settle();
    w.UpdateReportsMenu();
    QAction* item = ReportItem(row.Report);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());

    ::Test::CScriptedPrompt prompt;
    const ::Test::CLogLines log;
    int ticksUnderTheBuild = 0, ticksAfter = 0;
    bool building = false;
    for (QTimer* timer : {w.tmRefresh, w.tmRefreshMessage})
        QObject::connect(timer, &QTimer::timeout,
                         [&] { ++(SystemHelper::InReportBuild() ? ticksUnderTheBuild : ticksAfter); });
    // The period dialog's days, OK; once the build takes events, the timers due and the server
    // gone.
    ::Test::OnNextModal([&](QWidget& dialog) {
        QPushButton* ok = MainTest::TypePeriod(dialog, day, day);
        if (!ok) {
            ADD_FAILURE() << "asked " << dialog.windowTitle().toStdString();
            dialog.close();
            return;
        }
        QTimer::singleShot(0, [&] {
            building = SystemHelper::InReportBuild();
            for (QTimer* timer : {w.tmRefresh, w.tmRefreshMessage}) timer->start(1);
            if (row.Outage) database.Kill();
        });
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    item->trigger();
    ASSERT_TRUE(building) << "the build took no events";
    ASSERT_TRUE(WaitFor([&] { return ticksAfter >= 2; })) << "the held ticks did not come\n" << log.Text();
    w.tmRefresh->stop();
    w.tmRefreshMessage->stop();
    SettleClose();
    EXPECT_EQ(ticksUnderTheBuild, 0) << "a timer ticked inside the build";
    if (row.Outage) {
        // The report's box is the seat's one box for the outage; its window is gone.
        ASSERT_EQ(prompt.Messages.size(), 1u) << log.Text();
        EXPECT_EQ(prompt.Messages[0].Text, Except::LinkLostText);
        EXPECT_EQ(SubWindows(w), std::vector<std::string>{});
    } else {
        EXPECT_EQ(prompt.Messages.size(), 0u) << log.Text();
        TfrReport* report = Shown(w);
        ASSERT_NE(report, nullptr) << "no report shown";
        std::string printed;
        for (const TfrPreparedPage& page : report->PreparedPages())
            for (const TfrPreparedObject& o : page.Objects) printed += o.Lines.join(' ').toStdString() + "\n";
        // The whole report: the fleet's every truck, the tanker's every fill.
        const std::vector<std::string> expected =
            row.Report == 507 ? std::vector<std::string>{"08:20:00 -", "09:10:00 -", "11:00:00 -", "Итого:"}
                              : std::vector<std::string>{"К301ОР", "К302ОР", "К303ОР", "К304ОР"};
        for (const std::string& text : expected) EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), 0);
    EXPECT_EQ(::Test::TakeTraps("CStationApplication::notify"), 0);
}

INSTANTIATE_TEST_SUITE_P(DuringTheBuild, TicksWaitForTheBuild,
                         ::testing::Values(CBuildRow{"M502_RefreshTick", 502, false},
                                           CBuildRow{"M502_RefreshTickAndOutage", 502, true},
                                           CBuildRow{"M507_RefreshTick", 507, false},
                                           CBuildRow{"M507_RefreshTickAndOutage", 507, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
