#pragma once
// Travel::CTravel: one route (an ordered list of sites shown on a map) or one route folder, a
// row of Travels with its sites in TravelsDetail. A value; its sites load on first use.
#include "domain/sites/Site.h"

#include <string>

namespace Travel {

class CTravel {
public:
    explicit CTravel(int id = -1) : m_Id(id) {}

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    std::string Name() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    bool IsDirectory() const { return m_IsDirectory; }
    void SetDirectory(bool value) { m_IsDirectory = value; }
    int OwnerDirId() const { return m_OwnerDirId; }
    void SetOwnerDirId(int id) { m_OwnerDirId = id; }
    int MapId() const { return m_MapId; }
    void SetMapId(int id) { m_MapId = id; }

    // A copy of the sites in route order; read from the database the first time (a route
    // that is not stored yet has none).
    Site::CSitesList Sites();
    // Replaces the sites; an empty list is a route without sites, not "not loaded".
    void SetSites(const Site::CSitesList& sites);
    // Replaces the sites by the stored ones.
    void LoadSites();
    // Replaces the stored sites by Sites(), numbered 0..n-1 in list order. Inside another
    // write of the same thread it commits or rolls back with it.
    void UpdateSitesInDB();

private:
    int m_Id;
    Site::CSitesList m_Sites;
    bool m_SitesLoaded = false;
    std::string m_Name;
    bool m_IsDirectory = false;
    int m_OwnerDirId = -1;
    int m_MapId = -1;
};

}  // namespace Travel
