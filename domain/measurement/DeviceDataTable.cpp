#include "domain/measurement/DeviceDataTable.h"

namespace Device {

const char* const kArchiveTable = "ArcDeviceData";

int DeviceDataTableIndex(int carId) {
    const int r = carId % 10;
    return r < 0 ? -r : r;
}

std::string DeviceDataTableName(int carId) {
    return "DeviceData_" + std::to_string(DeviceDataTableIndex(carId));
}

std::vector<std::string> PointTables(int carId, int seriesId, bool seriesArchived, EPeriodPoints period) {
    if (seriesId != 0) return {seriesArchived ? std::string(kArchiveTable) : DeviceDataTableName(carId)};
    // A series without a car reads the live table it is logged to read.
    if (period == EPeriodPoints::Live || carId == -1) return {DeviceDataTableName(carId)};
    if (period == EPeriodPoints::Archived) return {kArchiveTable};
    return {DeviceDataTableName(carId), kArchiveTable};
}

}  // namespace Device
