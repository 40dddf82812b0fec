// Report workbooks as an operator prints them: the page footer in the sheet's own footer, at
// the foot of every page with its rule, never in a row under the table; the table's columns as
// wide as the report prints them. Read back from the written package.
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/ZipPackage.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "tests/reportplugins/FieldFleet.h"
#include "tests/support/TempFolder.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A suite of its own beside the archived-days one of the same name in this program, whose fixture
// differs; the one value only names it.
class OperatorMeets : public PluginTest::CFieldFleet, public ::testing::WithParamInterface<int> {
protected:
    TfrmTankerFillsReport* TankerFills() {
        auto* form = new TfrmTankerFillsReport(&m_Panel);
        form->SetCar(Car(m_Tanker));
        form->SetPeriod(m_Day, m_Day + 2);
        form->ShowReport();
        return form;
    }
};

std::string SheetXml(const std::string& file) {
    Xlsx::CZipReader zip(file);
    return zip.Read("xl/worksheets/sheet1.xml", 64u << 20).value_or("");
}

// The first page's printed memo of that name, its lines.
QStringList Printed(const TfrReport& report, const char* name) {
    for (const TfrPreparedObject& o : report.PreparedPages().front().Objects)
        if (o.Name == QLatin1String(name)) return o.Lines;
    return {};
}

// The page footer's lines (the report's name, who prepared it) and "Страница" in the sheet's
// footer; none of them in a cell; the footer below the body's bottom margin, with its rule.
TEST_P(OperatorMeets, WorkbookFooterIsThePagesFooter) {
    ::Test::CTempFolder folder;
    const std::pair<const char*, TfrReport*> reports[] = {
        {"Leadings", &Leadings()->frReport}, {"TankerFills", &TankerFills()->frReport}, {"HaltRoster", &StopList()->frReport}};
    for (const auto& [module, report] : reports) {
        SCOPED_TRACE(module);
        const std::string file = folder.File(std::string(module) + ".xlsx");
        ASSERT_TRUE(report->Export(file, TfrExportFormat::Excel));
        const QStringList footer = Printed(*report, "mmFooter");
        ASSERT_EQ(footer.size(), 2) << "the report's name and who prepared it";
        const QString xml = QString::fromStdString(SheetXml(file));
        static const QRegularExpression oddFooter(QStringLiteral("<oddFooter>([^<]*)</oddFooter>"));
        const QString codes = oddFooter.match(xml).captured(1);
        for (const QString& line : footer) EXPECT_TRUE(codes.contains(line.trimmed())) << line.toStdString();
        EXPECT_TRUE(codes.contains(QStringLiteral("Страница &amp;P/&amp;N"))) << codes.toStdString();
        EXPECT_TRUE(codes.contains(QStringLiteral("_____"))) << "the rule";
        static const QRegularExpression margins(QStringLiteral("bottom=\"([0-9.]+)\" header=\"[0-9.]+\" footer=\"([0-9.]+)\""));
        const auto m = margins.match(xml);
        ASSERT_TRUE(m.hasMatch()) << xml.toStdString();
        // Room for the rule's line of 4 points and the two lines of 8 (LibreOffice cuts what does
        // not fit), inches.
        EXPECT_GE(m.captured(1).toDouble() - m.captured(2).toDouble(), 0.3) << "the footer's room";
        const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file);
        int rows = 0, columns = 0, firstRow = 0, firstColumn = 0;
        ASSERT_TRUE(book.Sheet(book.SheetNames().front())->UsedRange(firstRow, firstColumn, rows, columns));
        // The report's name stands in its title as well; the line of who prepared it only in the footer.
        for (const auto& [at, value] : book.Sheet(book.SheetNames().front())->Cells()) {
            EXPECT_FALSE(QString::fromStdString(value.Str).contains(footer[1].trimmed()))
                << "row " << at.first << " of " << rows << ": " << value.Str;
            EXPECT_FALSE(QString::fromStdString(value.Str).startsWith(QStringLiteral("Страница"))) << value.Str;
        }
    }
}

// The sheet's column widths, characters, by column.
std::map<int, double> ColumnWidths(const QString& xml) {
    static const QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\""));
    std::map<int, double> widths;
    for (auto it = col.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        for (int c = m.captured(1).toInt(); c <= m.captured(2).toInt(); ++c) widths[c] = m.captured(3).toDouble();
    }
    return widths;
}

// The tanker fills' three columns as wide as the report prints them: the volume's no wider for
// the page's width the footer and the title span.
TEST_P(OperatorMeets, TankerFillsColumnsAsPrinted) {
    ::Test::CTempFolder folder;
    TfrmTankerFillsReport* form = TankerFills();
    const std::string file = folder.File("TankerFills.xlsx");
    ASSERT_TRUE(form->frReport.Export(file, TfrExportFormat::Excel));
    const std::map<int, double> widths = ColumnWidths(QString::fromStdString(SheetXml(file)));
    // Characters of 7.4 pixels of 96 an inch, as the sheet counts them; the page's units.
    constexpr double kUnitsPerCharacter = 7.4 / (96.0 / 25.4 / kfrUnitsPerMM);
    int column = 0;
    for (const char* head : {"mmHead1", "mmHead2", "mmHead3"}) {
        ++column;
        double printed = 0;
        for (const TfrPreparedObject& o : form->frReport.PreparedPages().front().Objects)
            if (o.Name == QLatin1String(head)) printed = o.Rect.width();
        ASSERT_GT(printed, 0) << head;
        ASSERT_TRUE(widths.count(column)) << head;
        EXPECT_NEAR(widths.at(column) * kUnitsPerCharacter, printed, 4) << head << ", column " << column;
    }
    // What is wider than the table (its title) has a column of its own beyond it, with no cell.
    const Xlsx::CWorkbook book = Xlsx::CWorkbook::Open(file);
    for (const auto& [at, value] : book.Sheet(book.SheetNames().front())->Cells())
        EXPECT_LE(at.second, 3) << "row " << at.first << ": " << value.Str;
}

INSTANTIATE_TEST_SUITE_P(Workbooks, OperatorMeets, ::testing::Values(0));

}  // namespace
