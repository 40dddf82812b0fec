// Test child: works on the given database through the connection pool, writes a line to the
// trace log and leaves main with the thread's connection still in the pool, as a program does.
//   exitlog_child <database>
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Log/Log.h"
#include "tests/support/SqlHelpers.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exitlog_child <database>\n");
        return 2;
    }
    try {
        auto& pool = DB::CConnectionPool::Instance();
        pool.SetDatabaseName(argv[1]);
        pool.SetLogin("SYSDBA", "masterkey");
        if (Test::Scalar("select count(*) from rdb$database") != "1") return 1;
        Log::WriteToLog("exitlog child: done");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 3;
    }
}
