#pragma once
// The [DB] settings of a seat that logs in to a database as the given account.
#include "foundation/Customs/DBCustoms.h"

#include <string>

namespace Test {

// The seat reconnects after a lost link, as an installed seat does.
inline Customs::CDBCustoms SeatCustoms(const std::string& server, const std::string& alias, const std::string& login,
                                       const std::string& password) {
    Customs::CDBCustoms db;
    db.Server = server;
    db.Alias = alias;
    db.Login = login;
    db.Password = password;
    db.RestoreConnection = true;
    return db;
}

}  // namespace Test
