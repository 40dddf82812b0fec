// The pulse ratio dialog on a car's stored points, used as an operator uses it under the Russian
// locale: the control run's distance typed, "Рассчитать" clicked.
#include "domain/calibration/widgets/f_CalcPathRatioDlg.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

class CommandsAsGiven : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::WidgetApp();
    }
    static std::string Ts(const QDateTime& t) { return "'" + t.toString("yyyy-MM-dd HH:mm:ss").toStdString() + "'"; }
    // A control run of 12.5 km: 100 points 10 s apart from 09:00, 250 mileage pulses each, with
    // a standing point before and after that counts none; the day before, a trip of other pulses.
    static int AddControlRun(const QDate& day) {
        static int next = 700;
        const int car = ++next;
        ::Test::Exec("insert into Cars(IDs, Name) values (" + std::to_string(car) + ", 'Контроль " +
                     std::to_string(car) + "')");
        const int session = car * 10;
        const QDateTime start(day, QTime(9, 0));
        ::Test::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate) values (" +
                     std::to_string(session) + ", 1, " + std::to_string(car) + ", " + Ts(start.addDays(-1)) + ", " +
                     Ts(start.addSecs(1010)) + ")");
        const std::string table = Device::DeviceDataTableName(car);
        int id = car * 1000;
        auto point = [&](const QDateTime& at, int pulses) {
            ::Test::Exec("insert into " + table + "(IDs, CarId, SessionId, MeasureTime, RawPath) values (" +
                         std::to_string(++id) + ", " + std::to_string(car) + ", " + std::to_string(session) + ", " +
                         Ts(at) + ", " + std::to_string(pulses) + ")");
        };
        for (int i = 0; i < 30; ++i) point(start.addDays(-1).addSecs(10 * i), 400);
        point(start.addSecs(-10), 0);
        for (int i = 1; i <= 100; ++i) point(start.addSecs(10 * i), 250);
        point(start.addSecs(1010), 0);
        return car;
    }
};

TEST_F(CommandsAsGiven, PulseSumIsThePlainNumberUnderTheRussianLocale) {
    const ::Test::CLocaleScope russian(::Test::OperatorLocale());
    const QDate day(2026, 12, 1);
    TfrmCalcPathRatioDlg dlg;
    dlg.SetCarId(AddControlRun(day));
    dlg.SetKind(0);
    dlg.dtFromDate->setDate(day);
    dlg.dtToDate->setDate(day);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.edtPath->setFocus();
    dlg.edtPath->selectAll();
    QTest::keyClicks(dlg.edtPath, "12,5");
    QTest::mouseClick(dlg.btnCalc, Qt::LeftButton);
    EXPECT_EQ(dlg.edtImpuls->text().toStdString(), "25000");
    EXPECT_EQ(dlg.edtK->text().toStdString(), "0,5");  // metres a pulse
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    ::Test::SaveWidgetScreenshot(dlg, "TfrmCalcPathRatioDlg");
}

}  // namespace
