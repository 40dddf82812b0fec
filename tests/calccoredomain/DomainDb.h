#pragma once
// Plain statements for the database tests of CalcCore's domain operations, each in its own
// transaction of the thread's pooled connection.
#include "tests/support/SqlHelpers.h"

#include <string>

namespace DomainTest {

using Test::Exec;
using Test::Scalar;

inline std::string Str(int v) {
    return std::to_string(v);
}

}  // namespace DomainTest
