#pragma once
// Device::CFuelRatiosRef: the calibration table of one level sensor (tank) of one tracker,
// table FuelRatios. Stored points are only ever replaced as a whole (SaveToDB); GasLevel turns
// a raw sensor reading into litres over the loaded points.
//
// Thread: one table is used by its owner's thread; its lock guards loading and appending only.
#include "domain/calibration/FuelRatio.h"
#include "foundation/Domain/DomainsList.h"

#include <vector>

namespace Device {

class CFuelRatiosRef : public Domain::CDomainsList<CFuelRatio> {
public:
    using TPoints = std::vector<CFuelRatio>;

    explicit CFuelRatiosRef(int deviceId = 0, int tankId = 0);
    // A copy takes the rows, the loaded state, the device and the tank. No statement batch is
    // kept between calls, so a copy never carries queued statements.
    CFuelRatiosRef(const CFuelRatiosRef&) = default;
    CFuelRatiosRef& operator=(const CFuelRatiosRef&) = default;
    ~CFuelRatiosRef() override;

    int DeviceId() const { return m_DeviceId; }
    int TankId() const { return m_TankId; }

    // Litres for a raw reading; loads the table on first use; 0 for an empty table.
    double GasLevel(double reading);

    // Replaces the stored points of this device and tank by the given ones in one transaction
    // (batched), then reloads. On failure the stored and the cached table stay as they were.
    void SaveToDB(const TPoints& points);
    // How many times the batch was sent to the server by the last SaveToDB.
    int LastSaveExecutions() const { return m_LastSaveExecutions; }

    // The points in table order (loads the table first).
    TPoints Points();

    void InsertToDB(CFuelRatio* point) override;
    void RemoveFromDB(const CFuelRatio& point) override;
    void UpdateDB(const CFuelRatio& point) override;
    void RefreshFromDB() override;

    // Same number of points and pairwise equal values in order; ids are not compared.
    bool IsEqual(const TPoints& points);
    bool IsChanged(const TPoints& points) { return !IsEqual(points); }

    // Same device and tank and the same points (ids included). Loads copies, so the compared
    // tables stay as they were.
    bool operator==(const CFuelRatiosRef& other) const;
    bool operator!=(const CFuelRatiosRef& other) const { return !(*this == other); }

private:
    int m_DeviceId;
    int m_TankId;
    int m_LastSaveExecutions = 0;
};

}  // namespace Device
