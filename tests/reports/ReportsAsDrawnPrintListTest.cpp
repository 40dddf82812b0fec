// The printed list (509) as it reads on paper: right-aligned volumes clear of the next column's
// text, and a full page's last row clear of the footer's rule.
#include "platform/xlsx/Workbook.h"
#include "reports/rosterprint/f_RosterPrintReport.h"
#include "tests/reportengine/PdfText.h"
#include "tests/reports/FillUpList.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetApp.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using ReportsTest::FillUpList;

TEST(ReportsAsDrawn, PrintListKeepsVolumesClearOfTheNextColumnAndRowsClearOfTheFooter) {
    ::Test::WidgetApp();
    TfrmRosterPrintReport form(nullptr);
    const Report::CPrintListParams params = FillUpList(80, {});
    form.SetData(&params);
    form.LayoutColumns();
    form.frReport.PrepareReport();
    const TfrPreparedPages& pages = form.frReport.PreparedPages();
    ASSERT_GE(pages.size(), 2u);

    // On paper: between a volume's last digit and the moment beside it at least 1.5 mm (the
    // frame line between them is 0.14 mm).
    ::Test::CTempFolder folder;
    const std::string pdf = folder.File("list.pdf");
    ASSERT_TRUE(form.frReport.Export(pdf, TfrExportFormat::Pdf));
    const QString words = QString::fromStdString(::Test::RunCommand("pdftotext -bbox '" + pdf + "' - 2>&1"));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    static const QRegularExpression date(QStringLiteral("^\\d\\d\\.12\\.2026$"));
    double lastMax = -1, lastY = -1;
    bool volume = false;
    int pairs = 0;
    double narrowest = 1e9;
    for (auto m = word.globalMatch(words); m.hasNext();) {
        const auto w = m.next();
        const double xMin = w.captured(1).toDouble(), y = w.captured(2).toDouble(), xMax = w.captured(3).toDouble();
        if (volume && std::abs(y - lastY) < 1 && date.match(w.captured(4)).hasMatch()) {
            narrowest = std::min(narrowest, xMin - lastMax);
            ++pairs;
        }
        volume = w.captured(4).endsWith(",5") || w.captured(4).endsWith(",75");
        lastMax = xMax;
        lastY = y;
    }
    EXPECT_EQ(pairs, 80);
    EXPECT_GE(narrowest * 25.4 / 72, 1.5) << narrowest << " pt";

    ::Test::SaveReportPdf(form.frReport, "RosterPrintReport-FillUps");
}

// However the rows fill a page (places of one line or two shift where the page ends), its
// last row ends at least 2 mm above the footer's rule.
TEST(ReportsAsDrawn, PrintListFullPagesEndClearOfTheFooterRule) {
    ::Test::WidgetApp();
    double closest = 1e9;
    for (int twoLines = 0; twoLines < 16; ++twoLines) {
        SCOPED_TRACE(std::to_string(twoLines) + " places of two lines");
        Report::CPrintListParams params = FillUpList(70, {});
        int n = 0;
        for (auto& row : params.m_Rows)
            if (n++ < twoLines) row[0] += "\nсъезд с трассы";
        TfrmRosterPrintReport form(nullptr);
        form.SetData(&params);
        form.LayoutColumns();
        form.frReport.PrepareReport();
        const TfrPreparedPages& pages = form.frReport.PreparedPages();
        ASSERT_GE(pages.size(), 2u);
        for (size_t p = 0; p + 1 < pages.size(); ++p) {
            double rows = 0, rule = 0;
            for (const TfrPreparedObject& o : pages[p].Objects) {
                if (o.Name.startsWith("mmData")) rows = std::max(rows, o.Rect.bottom());
                if (o.Name == "mmFooter") rule = o.Rect.top();
            }
            ASSERT_GT(rule, 0) << p;
            closest = std::min(closest, (rule - rows) / kfrUnitsPerMM);
        }
    }
    EXPECT_GE(closest, 2.0);
}

// Numbers grouped as a locale prints them, by a no-break space (U+00A0) or a narrow one
// (U+202F) as well as a blank, land in the workbook as numbers, with their decimals.
TEST(ReportsAsDrawn, PrintListWorkbookTakesNumbersGroupedByAnyBlank) {
    ::Test::WidgetApp();
    Report::CPrintListParams params;
    params.m_Caption = "Итоги";
    params.m_Columns = {"Группы", "Число"};
    params.m_Widths = {50, 50};
    const struct {
        const char* Printed;
        double Value;
    } rows[] = {{"1 234,5", 1234.5}, {"1\u00A0234,5", 1234.5}, {"12\u202F345,0", 12345}, {"1\u00A0234\u00A0567", 1234567}};
    for (const auto& row : rows) params.m_Rows.push_back({"строка", row.Printed});
    TfrmRosterPrintReport form(nullptr);
    form.SetData(&params);
    form.LayoutColumns();
    form.frReport.PrepareReport();
    ::Test::CTempFolder folder;
    const std::string file = folder.File("groups.xlsx");
    ASSERT_TRUE(form.frReport.Export(file, TfrExportFormat::Excel));
    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file);
    ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"Печать списка"});
    std::vector<Xlsx::CValue> numbers;
    for (const auto& [at, value] : book.Sheet("Печать списка")->Cells())
        if (at.second == 2 && value.Kind != Xlsx::CValue::Text) numbers.push_back(value);
    ASSERT_EQ(numbers.size(), std::size(rows));
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], Xlsx::CValue::FromNumber(rows[i].Value)) << rows[i].Printed;
}

}  // namespace
