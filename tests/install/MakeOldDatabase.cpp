// make_old_database <database file> <schema folder>: a database brought only as far as the
// scripts of the folder go, for the test that upgrades it with an installed TorvelDbInit.
#include "foundation/DB/DBUpdater.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_old_database <database file> <schema folder>\n");
        return 2;
    }
    try {
        return DB::CDBUpdater::CreateDatabase(argv[1], "SYSDBA", "masterkey", false, nullptr, argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_old_database: %s\n", e.what());
        return 1;
    }
}
