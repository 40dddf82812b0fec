#pragma once
// The slow-query log: a statement whose execution took more than 2000 ms is appended, with its
// text and parameter values, to "SQL.log" beside the executable, or in the user's state folder
// where the program's folder cannot be written (SystemHelper::WritableFolder); started afresh
// above 1 MiB.
// The database layer calls WriteSQLLog at the end of every successful execution.
#include <cstdint>
#include <string>
#include <vector>

namespace Log {

// Executions taking longer than this (in either direction of the tick) are recorded.
constexpr long long kSlowQueryMs = 2000;

// `startTick`: SystemHelper::GetTickCount() taken when the execution started. `params`: the
// parameter values as text, in order (empty: the statement has none). Never throws: a failure
// to write is reported in the trace log, the completed statement is not affected.
void WriteSQLLog(std::uint32_t startTick, const std::string& sql, const std::vector<std::string>& params) noexcept;

// The clock WriteSQLLog measures with (the tests' clock where one is set).
std::uint32_t SQLLogTick();

// Full path of "SQL.log".
std::string SQLLogFileName();

}  // namespace Log
