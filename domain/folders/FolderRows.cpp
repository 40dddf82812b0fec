/*
 * Runs the caller's query inside DB::InRead and hands back one integer column of its first row.
 */
#include "domain/folders/FolderRows.h"

#include "platform/ibx/IBQuery.h"

namespace Domain {

int ReadParentFolder(const char* sql, const char* field, int id) {
    // Captured by reference, so -1 survives an empty result.
    int result = -1;
    DB::InRead("Ошибка при получении каталога верхнего уровня", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL(sql);
        query.ParamByName("IDs").SetAsInteger(id);
        query.Open();
        if (!query.Eof()) result = query.FieldByName(field).AsInteger();
        query.Close();
    });
    return result;
}

}  // namespace Domain
