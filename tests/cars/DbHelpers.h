#pragma once
// Small helpers of the database tests of cars, trackers and calibration tables.
#include "tests/support/SqlHelpers.h"

#include <string>

namespace CarsTest {

using Test::Exec;
using Test::Scalar;

inline int Count(const std::string& sqlFromWhere) {
    return static_cast<int>(Test::Count(sqlFromWhere));
}

}  // namespace CarsTest
