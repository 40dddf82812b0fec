#pragma once
// Customs::CDBCustoms: the database connection settings, section "DB" of Torvel.ini.
#include <string>

#ifndef TORVEL_DEFAULT_DB_LOGIN
#define TORVEL_DEFAULT_DB_LOGIN "PLUNDER"
#endif
#ifndef TORVEL_DEFAULT_DB_PASSWORD
#define TORVEL_DEFAULT_DB_PASSWORD "PLUNDER"
#endif

namespace Customs {

struct CDBCustoms {
    std::string Server;            // "Server", default "localhost"
    std::string Alias;             // "Alias", default "c:\data.fdb": database path or alias
    std::string Login;             // "Login", default TORVEL_DEFAULT_DB_LOGIN
    std::string Password;          // "Password", default TORVEL_DEFAULT_DB_PASSWORD
    bool RestoreConnection = true; // "RestoreConnection", "1"/"0": test and reconnect before use
};

}  // namespace Customs
