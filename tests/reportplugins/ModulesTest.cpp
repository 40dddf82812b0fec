/*
 * Looks up each expected report in the report manager by its id and compares the name, hint, kind
 * and visibility with a table. The ids are not contiguous: 505 and 509 have no row here.
 */
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"

namespace {

class Modules : public PluginTest::CPluginFixture {};

TEST_F(Modules, PlugDeployInstallsTheNineReportsWithTheirResources) {
    struct CRow {
        int Id;
        const char* Name;
        const char* Hint;
        int Kind;
        bool Invisible;
    } rows[] = {
        {501, "Посменный отчёт", "Вывести посменный отчёт", 2, false},
        {502, "Общий отчёт по машинам", "Вывести общий отчёт по машинам", 1, false},
        {503, "Скоростной отчёт", "Вывести отчёт по скорости", 1, false},
        {504, "Графики", "Распечатать графики за период", 1, false},
        {506, "Заправки и сливы", "Вывести отчёт по заправкам и сливам", 2, false},
        {507, "Заправки бензовоза", "Вывести отчёт по заправкам бензовоза", 6, false},
        {508, "Путевой лист", "Вывести путевой лист", 2, true},
        {510, "Список остановок", "Вывести отчёт по остановкам", 3, false},
        {511, "Подсчёт рейсов", "Вывести отчёт, по расчёту количества рейсов", 2, false},
    };
    Report::CReportMgr manager;
    for (const CRow& row : rows) {
        // Puts the report's id into a failure message, since the checks below are the same for
        // each row and carry on after a mismatch.
        SCOPED_TRACE(row.Id);
        const Report::CReport report = manager.ById(row.Id);
        EXPECT_EQ(report.Name(), row.Name);
        EXPECT_EQ(report.Hint(), row.Hint);
        EXPECT_EQ(report.Kind(), row.Kind);
        EXPECT_EQ(report.IsInvisible(), row.Invisible);
    }
}

}  // namespace
