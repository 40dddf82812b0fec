/*
 * Runs queries for the tests and returns each row as one text, either from the main test database
 * over a pooled connection or from a database file over an attachment of its own. Both ways set up
 * a statement inside a transaction and leave the fetching to one shared reader, which closes the
 * query before they commit. The rest finds a program in PATH and runs it, collecting what it
 * prints.
 */
#include "tests/exchange/ExchangeDb.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace ExchangeTest {

namespace {

TRows ReadRows(TIBSQL& q) {
    TRows rows;
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            if (i) row += "|";
            row += q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString();
        }
        rows.push_back(row);
    }
    q.Close();
    return rows;
}

}  // namespace

TRows MainRows(const std::string& sql) {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->ReadTransaction();
    TIBSQL q(transaction->IBTransaction());
    // With parameter parsing off, a colon in the statement stays ordinary text.
    q.ParamCheck = false;
    q.SetSQL(sql);
    TRows rows = ReadRows(q);
    transaction->Commit();
    return rows;
}

TRows FileRows(const std::string& file, const std::string& sql, const std::string& password) {
    TIBDatabase db;
    db.DatabaseName = file;
    db.Params = {std::string("user_name=") + Test::CTestDatabase::User(), "password=" + password};
    db.Open();
    TIBTransaction transaction(&db);
    transaction.StartTransaction();
    TIBSQL q(&transaction);
    q.ParamCheck = false;
    q.SetSQL(sql);
    TRows rows = ReadRows(q);
    transaction.Commit();
    db.Close();
    return rows;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry counts: "/bin:" has size 5, the second
    // pass starts at 5 and tries the current folder.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buf[4096];
    // End of file comes only because the parent closed its own write end above. Reading before the
    // wait keeps a child that prints more than the pipe holds from blocking for good.
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit code, so it gives -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ExchangeTest
