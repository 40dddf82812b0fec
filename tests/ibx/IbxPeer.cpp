// Test peer: opens the given embedded database, inserts one row into T and checks that it
// sees the expected number of rows afterwards. Exit code 0 when it does.
//   ibx_peer <database> <id> <expected row count>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ibx_peer <database> <id> <expected rows>\n");
        return 2;
    }
    try {
        TIBDatabase db;
        db.DatabaseName = argv[1];
        db.Params = {"user_name=SYSDBA"};
        db.Open();
        TIBTransaction tr(&db);
        tr.Params = {"write", "read_committed", "rec_version", "wait"};
        tr.StartTransaction();
        TIBSQL ins(&tr);
        ins.SetSQL("insert into T (ID, S) values (:ID, 'peer')");
        ins.ParamByName("ID").SetAsInteger(std::atoi(argv[2]));
        ins.ExecQuery();
        tr.Commit();
        tr.StartTransaction();
        TIBSQL count(&tr);
        count.SetSQL("select count(*) from T");
        count.ExecQuery();
        const int rows = count.Fields(0).AsInteger();
        tr.Commit();
        db.Close();
        if (rows != std::atoi(argv[3])) {
            std::fprintf(stderr, "peer sees %d rows\n", rows);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer: %s\n", e.what());
        return 3;
    }
}
