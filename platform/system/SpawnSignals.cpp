/*
 * Fills the spawn attributes on construction and destroys them with the object.
 */
#include "platform/system/SpawnSignals.h"

#include <signal.h>

#include <initializer_list>

namespace System {

CSpawnSignals::CSpawnSignals() {
    ::posix_spawnattr_init(&m_Attr);
    sigset_t none, quit;
    sigemptyset(&none);
    sigemptyset(&quit);
    // An ignored signal stays ignored through exec, so these are reset for the child.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, sig);
    ::posix_spawnattr_setsigmask(&m_Attr, &none);
    ::posix_spawnattr_setsigdefault(&m_Attr, &quit);
    ::posix_spawnattr_setflags(&m_Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

CSpawnSignals::~CSpawnSignals() {
    ::posix_spawnattr_destroy(&m_Attr);
}

}  // namespace System
