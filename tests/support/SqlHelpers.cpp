/*
 * Runs SQL through the shared connection pool and starts gfix for work on the whole database. The
 * reading helpers build on each other: StatementRunning asks Count, Count asks Scalar, and Scalar
 * takes the first value of Column, which opens and commits the read transaction.
 */
#include "tests/support/SqlHelpers.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <cstdio>

namespace Test {

void Exec(const std::string& sql) {
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->WriteTransaction();
    TIBSQL s(t->IBTransaction());
    // With parameter checking on, a colon in the text, such as :name in an EXECUTE BLOCK, would be
    // taken for a parameter.
    s.ParamCheck = false;
    s.SetSQL(sql);
    s.ExecQuery();
    t->Commit();
}

std::vector<std::string> Column(const std::string& sql, const std::string& nullText) {
    std::vector<std::string> values;
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr t = c->ReadTransaction();
    TIBQuery q(t->IBTransaction());
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) values.push_back(q.Fields(0).IsNull() ? nullText : q.Fields(0).AsString());
    q.Close();
    t->Commit();
    return values;
}

std::string Scalar(const std::string& sql, const std::string& nullText) {
    const std::vector<std::string> values = Column(sql, nullText);
    // No rows and a NULL look alike unless the caller passes a nullText that is not empty.
    return values.empty() ? std::string() : values.front();
}

long long Count(const std::string& fromWhere) {
    // count(*) without grouping returns one row even when nothing matches, so stoll gets a number.
    return std::stoll(Scalar("select count(*) " + fromWhere));
}

bool StatementRunning(const std::string& textPart) {
    std::string quoted;
    // Quotes are doubled to stay inside the SQL literal: it's becomes it''s. The query leaves out
    // its own connection because its text holds textPart too and would match itself.
    for (char c : textPart) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // Each read transaction sees the monitoring tables as they are when it first reads them.
    return Count("from mon$statements where mon$state = 1 and mon$attachment_id <> current_connection "
                 "and mon$sql_text containing '" + quoted + "'") > 0;
}

namespace {

std::string Gfix(const std::string& switches, const std::string& connectionString) {
    DB::CConnectionPool::Instance().CloseAll();
    const std::string command =
        "gfix " + switches + " -user SYSDBA -password masterkey '" + connectionString + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        const int rc = ::pclose(p);
        // A failure shows in the result even when gfix printed nothing, so an empty string means a
        // silent success.
        if (rc != 0) out += "exit status " + std::to_string(rc);
    } else {
        out = "gfix did not start";
    }
    return out;
}

}  // namespace

std::string ValidateDatabase(const std::string& connectionString) {
    return Gfix("-v -full", connectionString);
}

std::string MendDatabase(const std::string& connectionString) {
    return Gfix("-mend -full -ignore", connectionString);
}

}  // namespace Test
