#pragma once
#include <string>

namespace Device {

// n of DeviceData_<n>: the remainder of carId / 10 made non-negative.
int DeviceDataTableIndex(int carId);
// "DeviceData_<n>": the measurement table of a car.
std::string DeviceDataTableName(int carId);

}  // namespace Device
