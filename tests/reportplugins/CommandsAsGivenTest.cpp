// The fill-up and drain report (506) run from the host as an operator runs it, with a main
// window's period of 10:00-18:00: the period dialog opens with the times unticked, and OK gives
// whole days.
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"
#include "tests/support/WidgetApp.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLocale>
#include <QTest>
#include <QTimeEdit>

namespace {

// Runs report 506 through the report manager, answers its modal period dialog from a callback,
// then checks what the dialog showed and what the report took over and printed. The document
// singleton supplies the car and the period, so both are set before the manager runs. The fixture
// makes Russian the default locale for the test and puts the operator's locale back afterwards,
// because Qt's default locale is shared by the whole process.
class CommandsAsGiven : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override {
        QLocale::setDefault(::Test::OperatorLocale());
        CPluginFixture::TearDown();
    }
};

TEST_F(CommandsAsGiven, LeadingsOverTheMainPeriodsDaysCoverWholeDays) {
    const double day = Helper::EncodeDate(2026, 12, 1);
    const int car = AddDrivingCar("Газель", "А123ВС", day);
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    doc.UserCars().Refresh();
    doc.SetPeriod(day + Helper::EncodeTime(10, 0, 0, 0), day + 1 + Helper::EncodeTime(18, 0, 0, 0));
    doc.SelectCar(car);

    // The ticks start as true and Asked as false, the opposite of what is expected, so a dialog
    // that was never read cannot pass the checks.
    struct {
        bool Asked = false, StartTicked = true, EndTicked = true;
        QString StartTime, EndTime;
    } seen;
    // Registered before Execute, which runs the dialog modally. Another kind of window is closed
    // and leaves Asked false, so the test stops at the first assertion.
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
        if (!dialog) {
            modal.close();
            return;
        }
        seen.Asked = true;
        seen.StartTicked = dialog->chbxStartTime->isChecked();
        seen.EndTicked = dialog->chbxEndTime->isChecked();
        seen.StartTime = dialog->dtStartTime->text();
        seen.EndTime = dialog->dtEndTime->text();
        SaveScreenshot(*dialog, "TfrmPeriodDlg-Leadings");
        QTest::keyClick(dialog, Qt::Key_Return);  // "OK", the default button
    });
    Report::CReportMgr manager;
    manager.Execute(506, false, nullptr);
    ASSERT_TRUE(seen.Asked);
    EXPECT_FALSE(seen.StartTicked);
    EXPECT_FALSE(seen.EndTicked);
    // The main window's times stand in the pickers, off until ticked.
    EXPECT_EQ(seen.StartTime.toStdString(), "10:00");
    EXPECT_EQ(seen.EndTime.toStdString(), "18:00");

    auto* form = dynamic_cast<TfrmLeadingsReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Helper::FormatDateTime("dd.mm.yy hh:nn:ss.zzz", form->m_FromDate), "01.12.26 00:00:00.000");
    // One millisecond short of 3 December: both days count whole, and the 18:00 of the main window
    // is gone.
    EXPECT_EQ(Helper::FormatDateTime("dd.mm.yy hh:nn:ss.zzz", form->m_ToDate), "02.12.26 23:59:59.999");
    const std::string text = PdfOf(*form->GetReport(), "leadings-whole-days");
    EXPECT_NE(text.find("за период с 01.12.26 00:00 по 02.12.26 23:59"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

}  // namespace
