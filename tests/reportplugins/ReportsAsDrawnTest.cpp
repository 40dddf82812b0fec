// Reports as an operator runs them and reads them: each over exactly the period its dialog
// shows, hours included, and its workbook opened in LibreOffice reading as the printed page.
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "reports/waybill/f_TravelReport.h"
#include "foundation/Helper/Format.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/FieldFleet.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimeEdit>

#include <fstream>
#include <set>
#include <sstream>

namespace {

class ReportsAsDrawn : public PluginTest::CFieldFleet {};

std::string Moment(double t) { return Helper::FormatDateTime("dd.mm.yy hh:nn:ss.zzz", t); }

void Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The main window's period of 01.12 10:00 to 18:00: the stop list's dialog shows those hours
// and "Сформировать отчёт" lists only the stops between them, the last one cut at 18:00.
TEST_F(ReportsAsDrawn, StopListListsOnlyTheStopsInsideTheHoursShown) {
    Torvel::CTorvelDoc::Instance().SetPeriod(m_Day + 10 / 24.0, m_Day + 18 / 24.0);
    QString shownStart, shownEnd;
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmStopoversOptionsDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        shownStart = dialog->dtStartTime->text();
        shownEnd = dialog->dtEndTime->text();
        Click(dialog->btnDoReport);
    });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    EXPECT_EQ(shownStart.toStdString(), "10:00");
    EXPECT_EQ(shownEnd.toStdString(), "18:00");
    auto* form = dynamic_cast<TfrmStopoversReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    // The car and period cells as printed, row by row.
    std::vector<std::string> rows;
    for (const TfrPreparedPage& page : form->frReport.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.Name == "Memo1") rows.push_back(o.Lines.join(' ').toStdString());
            if (o.Name == "Memo15" && !rows.empty()) rows.back() += " " + o.Lines.join('|').toStdString();
        }
    // The tanker stands at the base all day; the truck's lunch at the base, the quarry, the
    // base, the quarry and the evening at the base, cut at 18:00.
    EXPECT_EQ(rows, (std::vector<std::string>{"Бензовоз (Т001ТТ) 01.12.26 10:00 -|01.12.26 18:00",
                                              "Самосвал (К777КК) 01.12.26 10:31 -|01.12.26 13:29",
                                              "Самосвал (К777КК) 01.12.26 14:05 -|01.12.26 14:25",
                                              "Самосвал (К777КК) 01.12.26 15:01 -|01.12.26 15:29",
                                              "Самосвал (К777КК) 01.12.26 16:05 -|01.12.26 16:25",
                                              "Самосвал (К777КК) 01.12.26 17:01 -|01.12.26 18:00"}));
    const std::string text = Save(form->frReport, "HaltRoster");
    EXPECT_NE(text.find("за период с 01.12.2026 10:00:00 по 01.12.2026 18:00:00"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

// 501, 506 and 507 over the main window's 01.12 10:00 to 02.12 18:00: OK as the dialog opens
// (times unticked) gives its whole days; the times ticked give those hours.
TEST_F(ReportsAsDrawn, PeriodDialogReportsTakeThePeriodTheDialogShows) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    doc.SetPeriod(m_Day + 10 / 24.0, m_Day + 1 + 18 / 24.0);
    struct CModule {
        int Id;
        int Car;
        std::function<std::pair<double, double>(TfrmMDIReport*)> Period;
    } modules[] = {
        {501, m_Car,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmShiftStatsReport*>(f);
             return r ? std::make_pair(r->m_From, r->m_To) : std::make_pair(0.0, 0.0);
         }},
        {506, m_Car,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmLeadingsReport*>(f);
             return r ? std::make_pair(r->m_FromDate, r->m_ToDate) : std::make_pair(0.0, 0.0);
         }},
        {507, m_Tanker,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmTankerFillsReport*>(f);
             return r ? std::make_pair(r->FromDate, r->ToDate) : std::make_pair(0.0, 0.0);
         }},
    };
    for (const CModule& module : modules)
        for (const bool ticked : {false, true}) {
            SCOPED_TRACE(std::to_string(module.Id) + (ticked ? " times ticked" : " whole days"));
            doc.SelectCar(module.Car);
            QString shown;
            PluginTest::OnNextModal([&](QWidget& modal) {
                auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
                if (!dialog) {
                    modal.close();
                    return;
                }
                if (ticked) {
                    Click(dialog->chbxStartTime);
                    Click(dialog->chbxEndTime);
                }
                shown = dialog->dtStartDate->text() + " " + dialog->dtStartTime->text() + " " +
                        dialog->dtEndDate->text() + " " + dialog->dtEndTime->text();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            Report::CReportMgr manager;
            manager.Execute(module.Id, false, nullptr);
            TfrmMDIReport* form = ShownReport(1000, 700);
            ASSERT_NE(form, nullptr) << shown.toStdString();
            const auto [from, to] = module.Period(form);
            if (ticked) {
                EXPECT_EQ(Moment(from), "01.12.26 10:00:00.000") << shown.toStdString();
                EXPECT_EQ(Moment(to), "02.12.26 18:00:00.000") << shown.toStdString();
            } else {
                EXPECT_EQ(Moment(from), "01.12.26 00:00:00.000") << shown.toStdString();
                EXPECT_EQ(Moment(to), "02.12.26 23:59:59.999") << shown.toStdString();
            }
            if (module.Id == 507) {
                // The tanker dispenses at 09:00 and 15:00: the morning's fill lies before 10:00.
                auto* tanker = dynamic_cast<TfrmTankerFillsReport*>(form);
                ASSERT_NE(tanker, nullptr);
                EXPECT_EQ(tanker->m_Fills.size(), ticked ? 1u : 2u);
            }
            CloseShownReport();
            Settle();
        }
}

}  // namespace
