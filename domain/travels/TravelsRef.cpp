/*
 * Stores and lists routes and route folders as rows of Travels, limited to one parent folder
 * unless the root id is -1. Inserting and updating a route also rewrites its site list, inside the
 * same write. CreateDir and MoveChildren handle folders, which are ordinary travels with the
 * directory flag and no sites.
 */
#include "domain/travels/TravelsRef.h"

#include "domain/folders/FolderRows.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"


namespace Travel {

CTravelsRef::CTravelsRef(int rootId) : m_RootId(rootId) {}

void CTravelsRef::InsertToDB(CTravel* travel) {
    const int oldId = travel->Id();
    try {
        DB::InWrite("Ошибка при добавлении маршрута", [&](TIBTransaction* tr) {
            TIBSQL sql(tr);
            sql.SetSQL(
                " insert into Travels( IDs,                                           Name,                        "
                "                  IsDirectory,                                   OwnerDirId,                          "
                "          MapId )                                values( GEN_ID(TravelsIdGen, 1),                     "
                "  :Name,                                         :IsDirectory,                                  "
                ":OwnerDirId,                                   :MapId )                  returning IDs                "
                "                 ");
            sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(travel->Name(), 256));
            sql.ParamByName("IsDirectory").SetAsInteger(travel->IsDirectory() ? 1 : 0);
            // The parent is the folder this list shows, not the travel's own OwnerDirId; a list
            // without a root stores 0.
            sql.ParamByName("OwnerDirId").SetAsInteger(m_RootId == -1 ? 0 : m_RootId);
            sql.ParamByName("MapId").SetAsInteger(travel->MapId());
            sql.ExecQuery();
            const int id = sql.FieldByName("IDs").AsInteger();
            sql.Close();
            // The sites are read (for a new route: none) before the id changes, so that the
            // stored sites of another route are never taken for this one's.
            travel->SetSites(travel->Sites());
            // UpdateSitesInDB files its rows under the object's current id, so the new id must be
            // set first.
            travel->SetId(id);
            travel->UpdateSitesInDB();
        });
    } catch (...) {
        // A failed write leaves no row with the new id, so the caller's object gets its former id
        // back.
        travel->SetId(oldId);
        throw;
    }
}

void CTravelsRef::RemoveFromDB(const CTravel& travel) {
    // Only the row, as for sites: a folder's routes and sub-folders stay as a lost folder that
    // MoveChildren restores. The route's own site list goes with it (database cascade).
    DB::InWrite("Ошибка при удалении маршрута ", [&](TIBTransaction* tr) {
        TIBSQL remove(tr);
        remove.SetSQL(" delete from Travels where Ids = :IDs ");
        remove.ParamByName("IDs").SetAsInteger(travel.Id());
        remove.ExecQuery();
    });
}

void CTravelsRef::UpdateDB(const CTravel& travel) {
    // UpdateSitesInDB may load the sites and so needs an object it can change. If they were not
    // loaded, the copy reads the stored list and writes the same list back.
    CTravel copy = travel;
    DB::InWrite("Ошибка при изменении маршрута ", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update Travels set Name = :Name,                             MapId = :MapId         where IDs = :IDs "
            "                        ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(copy.Name(), 256));
        sql.ParamByName("MapId").SetAsInteger(copy.MapId());
        sql.ParamByName("IDs").SetAsInteger(copy.Id());
        sql.ExecQuery();
        copy.UpdateSitesInDB();
    });
}

void CTravelsRef::RefreshFromDB() {
    Clear();
    DB::InRead("Ошибка при получении списка маршрутов", [&](TIBTransaction* tr) {
        // The condition that is true for each row lets the optional filter start with "and".
        std::vector<std::string> lines{"SELECT * from Travels    where 1 = 1            "};
        if (m_RootId != -1) lines.push_back(" and OwnerDirId = :RootId ");
        lines.push_back(" ORDER BY Name          ");
        TIBQuery query(tr);
        query.SetSQL(lines);
        if (m_RootId != -1) query.ParamByName("RootId").SetAsInteger(m_RootId);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // The sites are not read here; each travel loads its own on first use.
            CTravel travel(query.FieldByName("IDs").AsInteger());
            travel.SetName(query.FieldByName("Name").AsString());
            travel.SetOwnerDirId(query.FieldByName("OwnerDirId").AsInteger());
            travel.SetDirectory(query.FieldByName("IsDirectory").AsInteger() == 1);
            travel.SetMapId(query.FieldByName("MapId").AsInteger());
            AppendItem(travel);
        }
        query.Close();
    });
}

CTravel CTravelsRef::CreateDir(const std::string& name) {
    CTravel folder(-1);
    folder.SetName(name);
    folder.SetDirectory(true);
    folder.SetSites({});
    // The lock covers the insert, the append and the notification. If the insert throws, the list
    // stays as it was.
    SystemHelper::CCSGuard guard(Lock());
    InsertToDB(&folder);
    AppendItem(folder);
    NotifyMonitors();
    return folder;
}

void CTravelsRef::MoveChildren(CTravel& folder) {
    CTravel restored = folder;
    // The copy keeps the name and map but is made a folder whose empty site list counts as loaded,
    // so Sites() on it does not query under the old id. The statement passed below then gives the
    // children their new parent.
    restored.SetDirectory(true);
    restored.SetSites({});
    Domain::RestoreLostFolder(*this, folder, restored,
                              " update Travels set OwnerDirId = :NewRoot where OwnerDirId = :DeletedRoot ");
}

// Reads the owner of the folder this list shows, which is the root id one level up.
int CTravelsRef::ParentRootId() {
    return Domain::ReadParentFolder("SELECT OwnerDirId from Travels  where IDs = :IDs              ", "OwnerDirId",
                                    m_RootId);
}

}  // namespace Travel
