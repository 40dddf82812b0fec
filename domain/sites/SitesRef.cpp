/*
 * Loads, edits and searches the rows of the table Sites for one folder, for every folder or for
 * one route. The setters only store filter values and clear the cached items; RefreshFromDB turns
 * the filters that are on into a single SELECT and appends one CSite per row. The write methods
 * each run in their own write frame and work on the row alone, so a caller that wants the items to
 * follow must see to it, as CreateDir does. The look-ups at a point walk the list's items, so the
 * filters that shaped the load also limit what can be found.
 */
#include "domain/sites/SitesRef.h"

#include "domain/folders/FolderRows.h"
#include "domain/sites/GpsPoint.h"
#include "foundation/DB/DBFrame.h"
#include "foundation/Helper/Text.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"

#include <cmath>
#include <vector>

namespace Site {

CSitesRef::CSitesRef(int rootId) : m_RootId(rootId) {}

void CSitesRef::SetBox(double fromLat, double toLat, double fromLg, double toLg) {
    m_FromLat = fromLat;
    m_ToLat = toLat;
    m_FromLg = fromLg;
    m_ToLg = toLg;
    // The items were loaded under the old box, so they are dropped; the new bounds take effect in
    // RefreshFromDB.
    Clear();
}

void CSitesRef::SetRadiusRange(double minRadius, double maxRadius) {
    m_MinRadius = minRadius;
    m_MaxRadius = maxRadius;
    Clear();
}

void CSitesRef::InsertToDB(CSite* site) {
    int id = -1;
    DB::InWrite("Ошибка при добавлении населённого пункта", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " insert into Sites( IDs,                                       Name,                                 "
            "     RootId,                                    Longitude,                                 Latitude,  "
            "                                Radius,                                    IsDirectory )              "
            "        values( GEN_ID(SitesIdGen, 1),                     :Name,                                     "
            ":RootId,                                   :Longitude,                                :Latitude,      "
            "                           :Radius,                                   :IsDirectory )          "
            "returning IDs                             ");
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(site->Name(), 256));
        // The row goes into the folder of this list; the site's own RootId is neither read nor
        // changed. -1 means every folder and is no place for a row, so it becomes 0, the top
        // level.
        sql.ParamByName("RootId").SetAsInteger(m_RootId == -1 ? 0 : m_RootId);
        sql.ParamByName("Longitude").SetAsDouble(site->Longitude());
        sql.ParamByName("Latitude").SetAsDouble(site->Latitude());
        sql.ParamByName("Radius").SetAsDouble(site->Radius());
        sql.ParamByName("IsDirectory").SetAsInteger(site->IsDirectory() ? 1 : 0);
        sql.ExecQuery();
        // The generator value comes back through the RETURNING clause of the same statement, so it
        // has to be read before Close.
        id = sql.FieldByName("IDs").AsInteger();
        sql.Close();
    });
    // Only a committed row gives the object its id.
    site->SetId(id);
}

void CSitesRef::RemoveFromDB(const CSite& site) {
    // Only the row: a folder's children keep naming it (a lost folder), so a folder deleted by
    // mistake costs nothing that MoveChildren cannot bring back. A site's route rows go with it.
    DB::InWrite("Ошибка при удалении населённого пункта ", [&](TIBTransaction* tr) {
        TIBSQL remove(tr);
        remove.SetSQL(" delete from Sites where Ids = :IDs ");
        remove.ParamByName("IDs").SetAsInteger(site.Id());
        remove.ExecQuery();
    });
}

// IsDirectory is not among the written columns: an update cannot turn a site into a folder or
// back.
void CSitesRef::UpdateDB(const CSite& site) {
    DB::InWrite("Ошибка при изменении населённого пункта ", [&](TIBTransaction* tr) {
        TIBSQL sql(tr);
        sql.SetSQL(
            " update Sites set Name = :Name,                             RootId = :RootId,                         "
            "Longitude = :Longitude,                   Latitude = :Latitude,                     Radius = :Radius   "
            "      where IDs = :IDs                         ");
        int root = m_RootId;
        // Through the list of folder 5 the row moves to 5. Through the list of every folder a site
        // with RootId 7 stays in 7, and one whose RootId was never set (-1) goes to the top level,
        // 0.
        if (root == -1) root = site.RootId() == -1 ? 0 : site.RootId();
        sql.ParamByName("Name").SetAsString(Helper::ToAnsiString(site.Name(), 256));
        sql.ParamByName("RootId").SetAsInteger(root);
        sql.ParamByName("Longitude").SetAsDouble(site.Longitude());
        sql.ParamByName("Latitude").SetAsDouble(site.Latitude());
        sql.ParamByName("Radius").SetAsDouble(site.Radius());
        sql.ParamByName("IDs").SetAsInteger(site.Id());
        sql.ExecQuery();
    });
}

void CSitesRef::RefreshFromDB() {
    Clear();
    DB::InRead("Ошибка при получении списка населённых пунктов", [&](TIBTransaction* tr) {
        std::vector<std::string> lines{"SELECT Sites.* from Sites     "};
        // The join yields one row per route entry, so a site visited twice on a route appears
        // twice in the items. The folder filter below still applies, so a whole route needs a list
        // made with -1.
        if (m_TravelId != -1) lines.push_back(" join travelsdetail td on ( td.siteid = sites.Ids ) ");
        // The condition that is true for every row lets each optional filter below start with
        // "and", whichever of them are present.
        lines.push_back(" where 1 = 1            ");
        if (m_RootId != -1) lines.push_back(" and rootid = :RootId ");
        // The lower latitude alone switches the box: while it is 0, the other three bounds are
        // ignored as well.
        const bool box = std::fabs(m_FromLat) >= 1e-12;
        if (box) {
            lines.push_back(" and ( Latitude  between :FromLat and :ToLat ) ");
            lines.push_back(" and ( Longitude between :FromLg  and :ToLg  ) ");
        }
        if (std::fabs(m_MinRadius) >= 1e-12) lines.push_back(" and Radius >= :MinRadius ");
        if (std::fabs(m_MaxRadius) >= 1e-12) lines.push_back(" and Radius <= :MaxRadius ");
        if (m_TravelId != -1) lines.push_back(" and Travelid = :TravelId ");
        lines.push_back(m_TravelId != -1 ? " order by Num " : " ORDER BY Name ");

        TIBQuery query(tr);
        query.SetSQL(lines);
        // Each binding repeats the condition that added its text above; the two must change
        // together, or a parameter is named that the statement lacks, or one stays unbound.
        if (m_RootId != -1) query.ParamByName("RootId").SetAsInteger(m_RootId);
        if (box) {
            query.ParamByName("FromLat").SetAsDouble(m_FromLat);
            query.ParamByName("ToLat").SetAsDouble(m_ToLat);
            query.ParamByName("FromLg").SetAsDouble(m_FromLg);
            query.ParamByName("ToLg").SetAsDouble(m_ToLg);
        }
        if (std::fabs(m_MinRadius) >= 1e-12) query.ParamByName("MinRadius").SetAsDouble(m_MinRadius);
        if (std::fabs(m_MaxRadius) >= 1e-12) query.ParamByName("MaxRadius").SetAsDouble(m_MaxRadius);
        if (m_TravelId != -1) query.ParamByName("TravelId").SetAsInteger(m_TravelId);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            CSite site;
            site.SetId(query.FieldByName("IDs").AsInteger());
            site.SetName(query.FieldByName("Name").AsString());
            site.SetLatitude(query.FieldByName("Latitude").AsDouble());
            site.SetLongitude(query.FieldByName("Longitude").AsDouble());
            site.SetRadius(query.FieldByName("Radius").AsDouble());
            site.SetDirectory(query.FieldByName("IsDirectory").AsInteger() == 1);
            site.SetRootId(query.FieldByName("RootId").AsInteger());
            AppendItem(site);
        }
        query.Close();
    });
}

CSite CSitesRef::CreateDir(const std::string& name) {
    CSite folder;
    folder.SetRootId(m_RootId);
    folder.SetName(name);
    folder.SetDirectory(true);
    // The lock is held from the insert to the notification, so other users of the same lock do not
    // see the list between these steps. The insert comes first so that the appended item already
    // carries its id.
    SystemHelper::CCSGuard guard(Lock());
    InsertToDB(&folder);
    AppendItem(folder);
    NotifyMonitors();
    return folder;
}

// Reads the RootId of this folder's own row. The list itself stays on its folder; only the return
// value names the parent.
int CSitesRef::ParentRootId() {
    Clear();
    return Domain::ReadParentFolder("SELECT RootId from Sites  where IDs = :IDs        ", "RootId", m_RootId);
}

// Only stores the route; the join and the ordering by Num follow in RefreshFromDB. Passing -1
// returns to the plain folder listing.
void CSitesRef::RefreshByTravel(int travelId) {
    m_TravelId = travelId;
    Clear();
}

void CSitesRef::MoveChildren(CSite& folder) {
    CSite restored = folder;
    // The flag is set on the copy, so the new row is a folder even if the caller left it unset.
    // Sites and subfolders both name their parent in RootId, so the one UPDATE covers both.
    restored.SetDirectory(true);
    Domain::RestoreLostFolder(*this, folder, restored,
                              " update Sites set RootId = :NewRoot where RootId = :DeletedRoot ");
}

CSite CSitesRef::SiteByPoint(const GPS::PT& point) {
    const iterator first = Begin();
    // Going backwards finds the last match without visiting the items before it. The test comes
    // before the decrement, so an empty list is never stepped into.
    for (iterator it = End(); it != first;) {
        --it;
        if (!it->IsDirectory() && it->IsInside(point.Latitude(), point.Longitude())) return *it;
    }
    return CSite();
}

CSitesList CSitesRef::SitesAtPoint(const GPS::PT& point, double limit) {
    const double lat = point.Latitude();
    const double lon = point.Longitude();
    // A limit of 0 stays 0 and lets no nearby site through, since a gap must be above 0 and below
    // the limit.
    const double fullLimit = limit >= 0 ? limit : 1000000.0;
    // Metres from the point to the site's edge, negative inside: a centre 700 m away gives 200
    // with a radius of 500 and -300 with a radius of 1000.
    auto gapOf = [&](const CSite& s) {
        return static_cast<double>(Alg::GreatCircleDistance(s.Latitude(), s.Longitude(), lat, lon)) - s.Radius();
    };

    CSitesList result;
    const CSite* nearest = nullptr;
    double best = fullLimit;
    const iterator end = End();
    for (iterator it = Begin(); it != end; ++it) {
        if (it->IsDirectory()) continue;
        const double gap = gapOf(*it);
        if (gap <= 0) {
            result.push_back(*it);
        } else if (gap < best) {
            nearest = &*it;
            best = gap;
        }
    }
    result.sort([](const CSite& a, const CSite& b) { return a.Radius() > b.Radius(); });  // stable
    // No outside site lay within the limit, so the narrower search below could not find one
    // either.
    if (!nearest) return result;
    if (result.empty()) {
        result.push_back(*nearest);
        return result;
    }
    // The list is sorted widest first, so the last entry has the smallest radius. The search is
    // repeated because the nearest site overall may be centred elsewhere: inside a town of radius
    // 3000, a village 400 m away but centred outside the town is passed over for one 900 m away
    // centred within it.
    const CSite narrowest = result.back();
    nearest = nullptr;
    best = fullLimit;
    for (iterator it = Begin(); it != end; ++it) {
        if (it->IsDirectory() || !narrowest.IsInside(it->Latitude(), it->Longitude())) continue;
        const double gap = gapOf(*it);
        // Sites with a gap of 0 or less are already in the result and must not be added twice.
        if (gap > 0 && gap < best) {
            nearest = &*it;
            best = gap;
        }
    }
    if (nearest) result.push_back(*nearest);
    return result;
}

}  // namespace Site
