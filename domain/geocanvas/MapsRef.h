#pragma once
// GPS::CMapsRef: the maps stored in the database (table GpsMaps), one list per module
// (Instance). Loading reads what each map is, not its image; a map already in the list keeps
// its object (and so its view) across a reload.
#include "foundation/Domain/DomainsList.h"
#include "domain/geocanvas/Map.h"

#include <string>

namespace GPS {

class CMapsRef : public Domain::CDomainsList<CMapPtr> {
public:
    // The module's list, created on first use.
    static CMapsRef& Instance();

    CMapsRef() = default;

    // Reads a map file (.gps, see MAPFORMAT.md), stores the map with its tile pyramid in a write
    // transaction of the calling thread (nested in the caller's, so that its rollback takes the
    // map back) and returns the new id. The list is left unloaded, so the next look-up finds
    // the map. A bad file raises System::Exception and stores nothing.
    int InsertFromFile(const std::string& path);

    // The map of the car (car parameter 13 of the active user), else the first map, else null.
    CMapPtr ByCar(int carId);

    void RefreshFromDB() override;
    // Deletes the map with its tiles and forgets its cached tiles.
    void RemoveFromDB(const CMapPtr& map) override;
    // Maps come only from files: both raise System::Exception.
    void InsertToDB(CMapPtr* map) override;
    void UpdateDB(const CMapPtr& map) override;
};

}  // namespace GPS
