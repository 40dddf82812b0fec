#pragma once
// Travel::CTravelsRef: the cached routes of one folder (0 = top level, -1 = every folder).
#include "domain/travels/Travel.h"
#include "foundation/Domain/DomainsList.h"

#include <string>

namespace Travel {

class CTravelsRef : public Domain::CDomainsList<CTravel> {
public:
    explicit CTravelsRef(int rootId);

    int RootId() const { return m_RootId; }

    // Writes the route in this list's folder (top level for the list of every folder) with
    // its sites, in one transaction; the route gets its id only when all of it is stored.
    void InsertToDB(CTravel* travel) override;
    // Deletes the route with its sites list; a folder's routes and sub-folders stay, naming a
    // folder that is gone (a lost folder, see MoveChildren).
    void RemoveFromDB(const CTravel& travel) override;
    // Writes name, map and sites in one transaction; folder and kind stay.
    void UpdateDB(const CTravel& travel) override;
    void RefreshFromDB() override;

    CTravel CreateDir(const std::string& name);
    // The folder above this list's folder; -1 when it has no row. Leaves the items alone.
    int ParentRootId();
    // Restores a lost folder: `folder` carries the lost id and the new name; afterwards its
    // new id, with every row that named the lost id moved under it, in one transaction.
    void MoveChildren(CTravel& folder);

private:
    int m_RootId;
};

}  // namespace Travel
