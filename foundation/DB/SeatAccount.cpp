/*
 * Creates a seat's login on a database server and gives it the seats' role. The user is made
 * through the services interface and the role is granted inside the database, so the
 * administrator's login serves two separate attachments. SQL run here gets a short transaction of
 * its own, committed at once.
 */
#include "foundation/DB/SeatAccount.h"

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBSecurityService.h"
#include "platform/ibx/IBTransaction.h"

namespace DB {

// A const pointer at namespace scope would be local to this unit; the extern declaration in the
// header makes it visible to others.
const char* const SeatRole = "TORVEL_SEAT";

namespace {

bool HasProcedure(TIBDatabase* database, const char* name) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    TIBSQL q(&transaction);
    q.SetSQL("select count(*) from rdb$procedures where rdb$procedure_name = :Name");
    q.ParamByName("Name").SetAsString(name);
    q.ExecQuery();
    const bool found = q.Fields(0).AsInteger() > 0;
    q.Close();
    transaction.Commit();
    return found;
}

void Execute(TIBDatabase* database, const std::string& sql) {
    TIBTransaction transaction(database);
    transaction.StartTransaction();
    transaction.ExecuteImmediate(sql);
    transaction.Commit();
}

}  // namespace

void AddServerUser(const std::string& server, const SAdminLogin& admin, const std::string& login,
                   const std::string& password) {
    TIBSecurityService service;
    service.ServerName = server;
    service.LoginPrompt = false;
    service.Protocol = TProtocol::TCP;
    service.Params = {"user_name=" + admin.User, "password=" + admin.Password};
    service.Attach();
    // The administrator's login was needed for Attach; the user to add goes into the fields below.
    service.Params.clear();
    service.UserName = login;
    service.Password = password;
    service.AddUser();
    service.Detach();
}

void CreateSeatAccount(const std::string& server, const std::string& alias, const SAdminLogin& admin,
                       const std::string& login, const std::string& password) {
    // Checked before anything reaches the server: the name goes into a GRANT below.
    if (!Ibx::IsValidUserName(login)) throw EIBClientError("Invalid user name: " + login);
    AddServerUser(server, admin, login, password);
    TIBDatabase database;
    // Server "host" and alias "main" give "host:main"; without a server the alias stands alone.
    database.DatabaseName = server.empty() ? alias : server + ":" + alias;
    database.Params = {"user_name=" + admin.User, "password=" + admin.Password};
    database.Open();
    // GRANT takes no bound parameters, so the login is joined into the text and depends on the
    // name check above.
    Execute(&database, std::string("GRANT ") + SeatRole + " TO USER " + login);
    database.Close();
}

void GrantSeatObjects(TIBDatabase* database) {
    if (!HasProcedure(database, "GRANT_SEAT_ROLE")) return;
    Execute(database, "EXECUTE PROCEDURE GRANT_SEAT_ROLE");
}

}  // namespace DB
