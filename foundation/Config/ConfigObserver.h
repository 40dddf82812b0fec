#pragma once
// Config::IConfigObserver: told by the configuration manager on the thread that made the
// change, outside the manager's lock (notices of two threads may run at once). Not owned by
// the manager: an observer removes itself before it is destroyed.

namespace Config {

class IConfigObserver {
public:
    // Stored settings or parameters changed; re-read what you use.
    virtual void OnConfigChanged() = 0;
    virtual void OnConfigBeginUpdate() = 0;
    virtual void OnConfigEndUpdate() = 0;

protected:
    ~IConfigObserver() = default;
};

}  // namespace Config
