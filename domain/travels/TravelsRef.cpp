#include "domain/travels/TravelsRef.h"

#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>
#include <vector>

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
            sql.ParamByName("OwnerDirId").SetAsInteger(m_RootId == -1 ? 0 : m_RootId);
            sql.ParamByName("MapId").SetAsInteger(travel->MapId());
            sql.ExecQuery();
            const int id = sql.FieldByName("IDs").AsInteger();
            sql.Close();
            // The sites are read (for a new route: none) before the id changes, so that the
            // stored sites of another route are never taken for this one's.
            travel->SetSites(travel->Sites());
            travel->SetId(id);
            travel->UpdateSitesInDB();
        });
    } catch (...) {
        travel->SetId(oldId);
        throw;
    }
}

void CTravelsRef::RemoveFromDB(const CTravel& travel) {
    DB::InWrite("Ошибка при удалении маршрута ", [&](TIBTransaction* tr) {
        // The folder's subtree goes with it; TravelsDetail rows go with their route.
        std::vector<int> doomed{travel.Id()};
        TIBSQL children(tr);
        children.SetSQL(" select IDs from Travels where OwnerDirId = :OwnerDirId ");
        for (std::size_t i = 0; i < doomed.size(); ++i) {
            children.ParamByName("OwnerDirId").SetAsInteger(doomed[i]);
            children.ExecQuery();
            for (; !children.Eof(); children.Next()) {
                const int id = children.FieldByName("IDs").AsInteger();
                if (std::find(doomed.begin(), doomed.end(), id) == doomed.end()) doomed.push_back(id);
            }
            children.Close();
        }
        TIBSQL remove(tr);
        remove.SetSQL(" delete from Travels where Ids = :IDs ");
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            remove.ParamByName("IDs").SetAsInteger(*it);
            remove.ExecQuery();
        }
    });
}

void CTravelsRef::UpdateDB(const CTravel& travel) {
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
        std::vector<std::string> lines{"SELECT * from Travels    where 1 = 1            "};
        if (m_RootId != -1) lines.push_back(" and OwnerDirId = :RootId ");
        lines.push_back(" ORDER BY Name          ");
        TIBQuery query(tr);
        query.SetSQL(lines);
        if (m_RootId != -1) query.ParamByName("RootId").SetAsInteger(m_RootId);
        query.Open();
        for (; !query.Eof(); query.Next()) {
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
    SystemHelper::CCSGuard guard(Lock());
    InsertToDB(&folder);
    AppendItem(folder);
    NotifyMonitors();
    return folder;
}

int CTravelsRef::ParentRootId() {
    int result = -1;
    DB::InRead("Ошибка при получении каталога верхнего уровня", [&](TIBTransaction* tr) {
        TIBQuery query(tr);
        query.SetSQL("SELECT OwnerDirId from Travels  where IDs = :IDs              ");
        query.ParamByName("IDs").SetAsInteger(m_RootId);
        query.Open();
        if (!query.Eof()) result = query.FieldByName("OwnerDirId").AsInteger();
        query.Close();
    });
    return result;
}

}  // namespace Travel
