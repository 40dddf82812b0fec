/*
 * Seeds a Reports table with six fixed rows before each test. SetUp inserts them through
 * AddReport, which also moves the generator behind the table's data version, so a test can add a
 * row the same way while the window is open and have the menu notice it. Item then looks a report
 * up among the menu's actions by the id each one carries in its data.
 */
#pragma once
// The main window over a reports catalogue of one report of each shipped kind (an invisible one
// too), its reports run into a list instead of a window.
#include "tests/mainwindow/MainTestUtil.h"

#include "foundation/DB/LastChangesCache.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

namespace MainTest {

class CReportsMenuFixture : public CMainFixture {
protected:
    void SetUp() override {
        CMainFixture::SetUp();
        // A valid time of 0 has the versions read at every question, so a row added in mid-test is
        // not hidden by a cached version.
        DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
        if (::Test::Count("from rdb$relations where rdb$relation_name = 'REPORTS'") == 0)
            ::Test::Exec(
                "create table Reports (IDs integer not null primary key, Version integer, ModVersion integer, "
                "Name varchar(256), Hint varchar(256), Icon blob, Kind integer, IsInvisible smallint)");
        ::Test::Exec("delete from Reports");
        AddReport(501, "Посменный отчёт", 2);
        AddReport(502, "Общий отчёт по машинам", 1);
        AddReport(510, "Список остановок", 3);
        AddReport(507, "Заправки бензовоза", 6);
        AddReport(505, "Действия пользователей", 257);
        AddReport(508, "Путевой лист", 2, true);
        TfrmMain::Hooks().ExecuteReport = [this](int id) { m_Executed.push_back(id); };
    }
    void TearDown() override {
        DB::CLastChangesCache::SetValidTimeSource(nullptr);
        CMainFixture::TearDown();
    }
    static void AddReport(int id, const std::string& name, int kind, bool invisible = false) {
        ::Test::Exec("insert into Reports(IDs, Name, Hint, Kind, IsInvisible) values (" + std::to_string(id) + ", '" +
                     name + "', 'Подсказка', " + std::to_string(kind) + ", " + (invisible ? "1" : "0") + ")");
        ::Test::Scalar("select gen_id(GEN_REPORTS_TABLE_DATA_VERSION, 1) from rdb$database");
    }
    // Null means the report has no item at all; a hidden or disabled item is still found.
    QAction* Item(int id) {
        for (QAction* a : Main().mnuReports->actions())
            if (a->data().toInt() == id) return a;
        return nullptr;
    }
    std::vector<int> m_Executed;
};

}  // namespace MainTest
