// A module with its own copy of the foundation: it asks the process's connection pool for the
// calling thread's connection, as CalcCore and the report plug-ins do.
#include "foundation/DB/ConnectionPool.h"

extern "C" __attribute__((visibility("default"))) void TorvelTest_TouchThreadConnection() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
}
