#pragma once
// Site::CSitesRef: the cached sites of one folder (0 = top level, -1 = every folder) or of one
// route in route order, with the folder operations and the look-ups of the sites at a point.
// Short-lived: callers make one for what they need and let it go.
#include "domain/sites/Site.h"
#include "foundation/Domain/DomainsList.h"

#include <string>

namespace GPS {
class PT;
}

namespace Site {

class CSitesRef : public Domain::CDomainsList<CSite> {
public:
    explicit CSitesRef(int rootId);

    int RootId() const { return m_RootId; }

    // Writes a new row in this list's folder (the top level for the list of every folder) and
    // stores its id into the site; on failure the site keeps its old id.
    void InsertToDB(CSite* site) override;
    // Deletes the row only: a folder's children stay, naming a folder that is gone (a lost
    // folder, see MoveChildren); a deleted site leaves its routes.
    void RemoveFromDB(const CSite& site) override;
    // Writes name, position and radius (as entered) and moves the row into this list's folder;
    // through the list of every folder the site keeps its own folder.
    void UpdateDB(const CSite& site) override;
    void RefreshFromDB() override;

    // A new folder in this list's folder, appended to the items; returned with its id.
    CSite CreateDir(const std::string& name);
    // The folder above this list's folder; -1 when this folder has no row. Clears the items.
    int ParentRootId();
    // From the next load on, the sites of that route in route order.
    void RefreshByTravel(int travelId);
    // Restores a lost folder: `folder` carries the lost id and the new name; afterwards its
    // new id, with every row that named the lost id moved under it, in one transaction.
    void MoveChildren(CSite& folder);

    // The sites that contain the point (edge included), widest first, then at most one nearby
    // site: the nearest within `limit` metres of its edge (negative: 1,000,000 m); when some
    // site contains the point, only sites centred inside the narrowest containing one count.
    CSitesList SitesAtPoint(const GPS::PT& point, double limit);
    // The last site in list order that contains the point strictly; Id -1 when none does.
    CSite SiteByPoint(const GPS::PT& point);

    // Latitude/longitude box (off while fromLat is 0) and radius bounds (each off while 0),
    // used by the next load.
    void SetBox(double fromLat, double toLat, double fromLg, double toLg);
    void SetRadiusRange(double minRadius, double maxRadius);

private:
    int m_RootId;
    double m_FromLat = 0, m_ToLat = 0;
    double m_FromLg = 0, m_ToLg = 0;
    double m_MinRadius = 0, m_MaxRadius = 0;
    int m_TravelId = -1;
};

}  // namespace Site
