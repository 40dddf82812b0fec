#pragma once
// A database whose rights the engine refuses to this account: an older one made by the server's
// administrator, not yet upgraded to the seats' role. What the account can do about it.
#include <string>

class EIBError;

namespace DB {

// True when `e` is the engine's refusal of a right on the database's objects.
bool IsNoRight(const EIBError& e);
// What to do, for the system's words before the engine's.
std::string NoRightText();

}  // namespace DB
