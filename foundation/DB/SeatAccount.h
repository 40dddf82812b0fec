#pragma once
// The seats' account: the database user that the workstations of a shared server log in with,
// holding the role TORVEL_SEAT (schema 0095), to which the schema gives its objects. Seats
// never need the server's administrator: only the administrator's tools (TorvelDbInit, the
// settings dialog) use that account, for the call at hand.
#include "platform/ibx/IbxFwd.h"

#include <string>

namespace DB {

// The role every connection of the programs asks for (a user who does not hold it, such as
// the database's owner, works with its own rights).
extern const char* const SeatRole;

struct SAdminLogin {
    std::string User = "SYSDBA";
    std::string Password;
};

// Creates the user `login` on `server` through the server's services interface, or sets its
// password when it exists. Raises the client's error when the administrator is refused or the
// server cannot be reached.
void AddServerUser(const std::string& server, const SAdminLogin& admin, const std::string& login,
                   const std::string& password);

// Creates the user `login` on `server` through the server's services interface, or sets its
// password when it exists, then grants it the seats' role in the database `alias` of that
// server. Raises the client's error when the administrator is refused, the server cannot be
// reached or the database cannot be attached. The passwords are used for this call only.
void CreateSeatAccount(const std::string& server, const std::string& alias, const SAdminLogin& admin,
                       const std::string& login, const std::string& password);

// Gives the seats' role every object of the schema (GRANT_SEAT_ROLE of schema 0095); does
// nothing in a database older than that script. Run by the administrator's connection after
// each upgrade.
void GrantSeatObjects(TIBDatabase* database);

}  // namespace DB
