#pragma once
// Plain statements and read-backs for database tests, through the process's connection pool.
// Statements are run as written (no parameter parsing), each in its own transaction.
#include <string>
#include <vector>

namespace Test {

// Runs a statement and commits.
void Exec(const std::string& sql);
// The first column of every row, as text; NULL reads as `nullText`.
std::vector<std::string> Column(const std::string& sql, const std::string& nullText = std::string());
// The first column of the first row as text ("" without rows; NULL reads as `nullText`).
std::string Scalar(const std::string& sql, const std::string& nullText = std::string());
// select count(*) <fromWhere>
long long Count(const std::string& fromWhere);
// True when another attachment runs, at this moment, a statement whose text holds textPart (the
// database's monitoring tables; a statement waiting for a lock runs too).
bool StatementRunning(const std::string& textPart);
// What the engine's own check of every page and record (gfix -v -full) finds wrong in the
// database; empty when nothing. The process's pooled connections are closed first: the check
// wants the database to itself.
std::string ValidateDatabase(const std::string& connectionString);
// The administrator's repair after a killed process (gfix -mend -full -ignore): what it printed,
// empty when nothing. The pooled connections are closed first.
std::string MendDatabase(const std::string& connectionString);

}  // namespace Test
