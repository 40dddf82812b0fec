#pragma once
// Helpers of the export tests: statements on the main test database (through the pool) and
// read-backs from an export file opened on its own attachment.
#include "tests/support/SqlHelpers.h"

#include <string>
#include <vector>

namespace ExchangeTest {

// Runs a statement on the main database and commits.
using Test::Exec;

// Rows of a query as texts, columns joined by "|", NULL as "<null>".
using TRows = std::vector<std::string>;
TRows MainRows(const std::string& sql);
// `file` may be a server's connection string; the password is needed there.
TRows FileRows(const std::string& file, const std::string& sql, const std::string& password = std::string());

// Runs a program (no shell) with the arguments; returns its exit code and fills its output
// (standard output and error). -1 when it cannot be started.
int RunProgram(const std::vector<std::string>& argv, std::string* output);
// The program's path found in PATH, "" when missing.
std::string FindProgram(const std::string& name);

}  // namespace ExchangeTest
