#pragma once
// The folder tree of the sites and routes tables: each row names its folder's id in one column,
// a folder is a row of the same table, and a deleted folder leaves its rows naming an id no row
// has (a lost folder) until it is restored.
#include "foundation/DB/DBFrame.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "platform/ibx/IBSQL.h"

namespace Domain {

// The folder id `field` of the row `id` read by `sql` (parameter :IDs); -1 when there is no
// such row.
int ReadParentFolder(const char* sql, const char* field, int id);

// Restores the lost folder `folder` (the lost id, the new name) as `restored`, a folder item
// of the list: inserts its row through the list and, in the same transaction, moves every row
// that named the lost id under the new one with `moveSql` (parameters :NewRoot, :DeletedRoot).
// Afterwards `folder` is the restored folder with its new id and the list is to be reloaded.
template <class TList, class TItem>
void RestoreLostFolder(TList& list, TItem& folder, TItem restored, const char* moveSql) {
    const int lostId = folder.Id();
    DB::InWrite("Ошибка при восстановление каталога", [&](TIBTransaction* tr) {
        SystemHelper::CCSGuard guard(list.Lock());
        list.InsertToDB(&restored);
        TIBSQL sql(tr);
        sql.SetSQL(moveSql);
        sql.ParamByName("NewRoot").SetAsInteger(restored.Id());
        sql.ParamByName("DeletedRoot").SetAsInteger(lostId);
        sql.ExecQuery();
    });
    folder = restored;
    list.Clear();
    list.NotifyMonitors();
}

}  // namespace Domain
