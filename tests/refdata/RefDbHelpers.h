#pragma once
// Small helpers of the reference-data database tests.
#include "tests/support/SqlHelpers.h"

#include <string>

namespace RefTest {

using Test::Column;
using Test::Exec;
using Test::Scalar;

inline int Count(const std::string& fromWhere) {
    return static_cast<int>(Test::Count(fromWhere));
}

// A trigger that makes every insert into `table` fail when `condition` (over NEW) holds.
inline void FailInsertsWhen(const std::string& table, const std::string& condition) {
    Exec("create or alter exception E_Test_Refused 'refused by the test'");
    Exec("create or alter trigger T_Test_" + table + " for " + table + " before insert as begin if (" + condition +
         ") then exception E_Test_Refused; end");
}

inline void StopFailingInserts(const std::string& table) {
    Exec("drop trigger T_Test_" + table);
}

}  // namespace RefTest
