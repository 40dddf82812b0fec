#pragma once
// Torvel::CTorvelsRef: the trackers read from Devices with their parameters (DeviceParams)
// and link statistics (DeviceNetStats); writes back only the parameters that changed.
//
// Deleting a tracker's Devices row removes its DeviceParams, DeviceNetStats, Firmwares and
// FuelRatios rows with it (cascading foreign keys of the schema).
#include "domain/trackers/Torvel.h"
#include "foundation/Domain/DomainsList.h"

#include <map>
#include <string>

class TIBSQL;
class TIBQuery;
class TIBTransaction;

namespace DB {
class CTransaction;
}

namespace Torvel {

class CTorvelsRef : public Domain::CDomainsList<CTorvel> {
public:
    // carId -1 lists the trackers of every car.
    explicit CTorvelsRef(int carId = -1);
    CTorvelsRef(const CTorvelsRef&) = default;
    CTorvelsRef& operator=(const CTorvelsRef&) = default;
    ~CTorvelsRef() override;

    void InsertToDB(CTorvel* torvel) override;
    void RemoveFromDB(const CTorvel& torvel) override;
    void UpdateDB(const CTorvel& torvel) override;
    void RefreshFromDB() override;

    int CarIdFilter() const { return m_CarId; }
    // A LIKE pattern on the identifier (parameter 1000); "%" and "_" are wildcards. Empties the list.
    void SetIdentifierFilter(const std::string& text);
    // 0 lists every tracker. Empties the list.
    void SetTorvelIdFilter(int torvelId);

    // CalcCore's build only (defined in calccore/import/DomainAdditions.cpp).
    // The first tracker whose identifier equals the text exactly (case counts), or End().
    // Loads the list when it is not loaded; the walk itself holds no lock.
    iterator FindByIdentifier(const std::string& identifier);

    // Queues and runs, in one batch on the open transaction, the statements for the tracker's
    // changed and removed parameters. Leaves the tracker's change sets as they are.
    static void WriteParams(const CTorvel& torvel, DB::CTransaction& transaction);
    static void WriteParams(const CTorvel& torvel, TIBTransaction* transaction);
    // Fills the statement that updates or inserts the tracker's DeviceNetStats row from the
    // given link statistics (parameter index -> text).
    static void WriteStatistics(TIBSQL* statement, int deviceId, const std::map<int, std::string>& values);
    // Copies the DeviceNetStats columns of the current row into the tracker's parameters
    // (quietly); NULL columns leave their parameter alone.
    static void ReadStatistics(TIBQuery* row, CTorvel& torvel);
    // Stores the tracker's firmware image; does nothing without one.
    static void WriteFirmware(const CTorvel& torvel);

    // 0 off; 1 only trackers with the parameter LIKE "1"; other values only those LIKE "0".
    int m_TR102Filter = 0;
    int m_DropConnectionFilter = 0;

private:
    int m_CarId;
    std::string m_IdentifierFilter;
    int m_TorvelId = 0;
};

}  // namespace Torvel
