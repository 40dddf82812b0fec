/*
 * Keeps a route's ordered site list and its TravelsDetail rows in step. The list is read on first
 * use and then served from memory, while UpdateSitesInDB writes it back whole. A flag, not the
 * list's size, tells whether a read is still needed.
 */
#include "domain/travels/Travel.h"

#include "domain/sites/SitesRef.h"
#include "foundation/DB/DBFrame.h"
#include "platform/ibx/IBSQL.h"

namespace Travel {

Site::CSitesList CTravel::Sites() {
    // With id -1 nothing is read and the flag stays false, so a later SetId still lets the sites
    // load.
    if (!m_SitesLoaded && m_Id != -1) LoadSites();
    return m_Sites;
}

void CTravel::SetSites(const Site::CSitesList& sites) {
    m_Sites = sites;
    m_SitesLoaded = true;
}

void CTravel::LoadSites() {
    Site::CSitesRef stored(-1);
    stored.RefreshByTravel(m_Id);
    // Filled aside, so a failure while copying leaves the old list in place.
    Site::CSitesList sites;
    for (auto it = stored.Begin(); it != stored.End(); ++it) sites.push_back(*it);
    m_Sites = std::move(sites);
    m_SitesLoaded = true;
}

void CTravel::UpdateSitesInDB() {
    // Must come before the delete: for a route not loaded yet, this reads the very rows the delete
    // removes.
    const Site::CSitesList sites = Sites();
    DB::InWrite("Ошибка при сохранении списка населённых пунктов", [&](TIBTransaction* tr) {
        TIBSQL remove(tr);
        remove.SetSQL(" delete from TravelsDetail where TravelId = :TravelId ");
        remove.ParamByName("TravelId").SetAsInteger(m_Id);
        remove.ExecQuery();
        TIBSQL insert(tr);
        insert.SetSQL(
            " insert into TravelsDetail( IDs,                                                       TravelId,       "
            "                                           SiteId,                                                    "
            "Num       )                                        values( GEN_ID(TravelsDetailIdGen, 1),             "
            "               :TravelId,                                                 :SiteId,                    "
            "                               :Num )                          ");
        int num = 0;
        for (const Site::CSite& site : sites) {
            insert.ParamByName("TravelId").SetAsInteger(m_Id);
            insert.ParamByName("SiteId").SetAsInteger(site.Id());
            insert.ParamByName("Num").SetAsInteger(num++);
            insert.ExecQuery();
        }
    });
}

}  // namespace Travel
