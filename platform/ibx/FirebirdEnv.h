#pragma once
// The process's Firebird client: master interface, and the environment of the embedded
// engine.
//
// Several programs of one user open the same database file with the embedded engine at the
// same time. That needs the engine in SuperClassic mode and one lock folder shared by all of
// them. Before the client library is first used, when FIREBIRD is not set, the process points
// FIREBIRD at a private Firebird root, /tmp/torvel-firebird-<uid>/root-<n>: links to every
// entry of the installed root (/usr/lib/x86_64-linux-gnu/firebird/3.0) and a firebird.conf of
// its own (ServerMode = SuperClassic). FIREBIRD_LOCK, when not set, becomes
// /tmp/torvel-firebird-<uid>/lock. The same paths for every program of the user, whatever its
// session (no XDG_RUNTIME_DIR): two lock folders on one file lose data. The folder is
// created once, race-free (built beside and renamed into place), and refused when another
// user owns it or others may write to it.
#include <string>

namespace Firebird {
class IMaster;
class IProvider;
class IUtil;
}  // namespace Firebird

namespace Ibx {

// Sets FIREBIRD and FIREBIRD_LOCK as described above (once per process; later calls do
// nothing). Raises EIBClientError when the private root cannot be made.
void PrepareEnvironment();

// The client library's master interface, after PrepareEnvironment.
Firebird::IMaster* Master();
Firebird::IProvider* Provider();
Firebird::IUtil* Util();

// The private root and lock folder of this user (what PrepareEnvironment would set).
std::string PrivateRootDir();
std::string PrivateLockDir();

}  // namespace Ibx
