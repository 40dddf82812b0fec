#pragma once
// The signal attributes of a child process started with posix_spawn: no signal blocked, whatever
// the starting thread keeps off (a thread that works on the database keeps the quit signals off,
// and a child would keep that mask through its exec), and the quit signals at their default.
#include <spawn.h>

namespace System {

class CSpawnSignals {
public:
    CSpawnSignals();
    ~CSpawnSignals();
    CSpawnSignals(const CSpawnSignals&) = delete;
    CSpawnSignals& operator=(const CSpawnSignals&) = delete;

    const posix_spawnattr_t* Get() const { return &m_Attr; }

private:
    posix_spawnattr_t m_Attr;
};

}  // namespace System
