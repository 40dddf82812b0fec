#include "domain/measurement/DeviceDataTable.h"

namespace Device {

int DeviceDataTableIndex(int carId) {
    const int r = carId % 10;
    return r < 0 ? -r : r;
}

std::string DeviceDataTableName(int carId) {
    return "DeviceData_" + std::to_string(DeviceDataTableIndex(carId));
}

}  // namespace Device
