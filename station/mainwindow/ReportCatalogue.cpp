/*
 * Rebuilds the in-memory report list from the database inside one DB::InRead call, looking in the
 * system tables first so that a database without the table gives an empty list.
 */
#include "station/mainwindow/ReportCatalogue.h"

#include "foundation/DB/DBFrame.h"
#include "platform/ibx/IBSQL.h"

namespace Station {

void CReportCatalogue::RefreshFromDB() {
    Clear();
    DB::InRead("Ошибка при чтении списка отчётов", [&](TIBTransaction* tr) {
        TIBSQL exists(tr);
        // Firebird stores unquoted identifiers in upper case, hence the literal REPORTS. Without
        // this check the select below would fail on a database that lacks the table.
        exists.SetSQL("select count(*) from rdb$relations where rdb$relation_name = 'REPORTS'");
        exists.ExecQuery();
        const bool present = exists.Fields(0).AsInteger() > 0;
        exists.Close();
        if (!present) return;
        TIBSQL sql(tr);
        sql.SetSQL(" select IDs, Name, Hint, Kind, IsInvisible from Reports order by Name ");
        sql.ExecQuery();
        for (; !sql.Eof(); sql.Next()) {
            CReportRow row;
            row.Id_ = sql.FieldByName("IDs").AsInteger();
            row.Name = sql.FieldByName("Name").AsString();
            row.Hint = sql.FieldByName("Hint").AsString();
            row.Kind = sql.FieldByName("Kind").AsInteger();
            row.IsInvisible = sql.FieldByName("IsInvisible").AsInteger() != 0;
            AppendItem(row);
        }
    });
}

}  // namespace Station
