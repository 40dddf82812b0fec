#pragma once
// Domain::CMonitor / CMonitorHolder: change notices of a domain list. A monitor is never owned
// by the list it watches; it removes itself before it is destroyed.
#include <algorithm>
#include <list>

namespace Domain {

template <class T>
class CMonitor {
public:
    // Called on the thread that changed the list, while it holds the list's lock.
    virtual void OnListChanged() = 0;

protected:
    ~CMonitor() = default;
};

template <class T>
class CMonitorHolder {
public:
    // Not thread-safe by itself: callers hold the list's lock.
    void AddMonitor(CMonitor<T>* monitor) { m_Monitors.push_back(monitor); }
    void RemoveMonitor(CMonitor<T>* monitor) { m_Monitors.remove(monitor); }

    // Calls every monitor in registration order; takes no lock of its own.
    void NotifyMonitors() {
        for (CMonitor<T>* m : m_Monitors) m->OnListChanged();
    }

protected:
    CMonitorHolder() = default;
    // A copy starts without monitors: they watch one particular list.
    CMonitorHolder(const CMonitorHolder&) {}
    CMonitorHolder& operator=(const CMonitorHolder&) { return *this; }
    ~CMonitorHolder() = default;

    std::list<CMonitor<T>*> m_Monitors;
};

}  // namespace Domain
