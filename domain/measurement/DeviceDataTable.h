#pragma once
#include <string>

namespace Device {

// "DeviceData_<n>": the measurement table of a car, n = |car id mod 10|.
std::string DeviceDataTableName(int carId);

}  // namespace Device
