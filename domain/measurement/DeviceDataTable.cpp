#include "domain/measurement/DeviceDataTable.h"

#include <cstdlib>

namespace Device {

std::string DeviceDataTableName(int carId)
{
    return "DeviceData_" + std::to_string(std::abs(carId % 10));
}

}  // namespace Device
