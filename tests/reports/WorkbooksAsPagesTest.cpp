// The print list's (509) and the action journal's (505) workbooks printed by LibreOffice as
// their pages: page count, size, rules and line breaks (the plug-ins' own in test_reportplugins).
#include "foundation/Helper/DateTimeHelper.h"
#include "reports/actionjournal/f_ActionJournalReport.h"
#include "reports/rosterprint/f_RosterPrintReport.h"
#include "tests/reports/FillUpList.h"
#include "tests/support/ReportHostFixture.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkbookPrint.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Both reports draw on the database or on ready data through the fixture, and each must reach at
// least two prepared pages, so that page breaks take part in the comparison.
class WorkbooksAsPages : public ::Test::CReportHostFixture {};

TEST_F(WorkbooksAsPages, PrintListAndJournalWorkbooksPrintAsTheirPages) {
    // Skipped before any report is built, since there would be nothing to compare the pages with.
    if (!::Test::HasLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    TfrmRosterPrintReport list(nullptr);
    const Report::CPrintListParams params = ReportsTest::FillUpList(80, {7, 32});
    list.SetData(&params);
    // The columns are laid out between setting the data and preparing, so that the pages are built
    // from the final layout.
    list.LayoutColumns();
    list.frReport.PrepareReport();
    ASSERT_GE(list.frReport.PreparedPages().size(), 2u);

    // A busy day of the journal: an entry every ten minutes, some long enough to wrap.
    ::Test::Exec(" delete from ActionJournal ");
    ::Test::Exec(" delete from Users where IDs > 0 ");
    ::Test::Exec(
        " insert into Users( IDs, Login, FirstName, SecondName, LastName ) values( 1, 'ivanov', 'Иван', "
        "'Иванович', 'Иванов' ) ");
    for (int n = 0; n < 120; ++n) {
        char moment[32];
        // Six entries an hour: n = 0 gives 00:00:10, n = 119 gives 19:50:10, all within one day.
        std::snprintf(moment, sizeof moment, "2026-12-01 %02d:%02d:10", n / 6, n % 6 * 10);
        // Every fifth entry is long, 24 of the 120, so tall and single-line rows mix on a page.
        const std::string text = n % 5 == 0 ? "Удалены данные машины Газель (А" + std::to_string(100 + n) +
                                                  "АА) за 30.11.2026 по просьбе диспетчера второй смены"
                                            : "Вход в систему";
        ::Test::Exec(" insert into ActionJournal( IDs, UserId, ActionTime, ActionType, Descript ) values( " +
                     std::to_string(10 + n) + ", 1, '" + moment + "', 1, '" + text + "' ) ");
    }
    QWidget panel;
    auto* journal = new TfrmActionJournalReport(&panel);
    // Dates count in days, so one day less 1/86400 ends the period at 23:59:59 of the same day.
    journal->SetPeriod(Helper::EncodeDate(2026, 12, 1), Helper::EncodeDate(2026, 12, 1) + 1 - 1 / 86400.0);
    journal->ShowReport();
    ASSERT_GE(journal->frReport.PreparedPages().size(), 2u);

    ::Test::CTempFolder folder;
    // The reports are passed by address, already prepared, and must outlive this call.
    WorkbookPrint::ExpectPrintsAsPages(
        {{"RosterPrintReport", &list.frReport, {}}, {"ActionJournal", &journal->frReport, {}}}, folder);
}

}  // namespace
