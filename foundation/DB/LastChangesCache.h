#pragma once
// DB::CLastChangesCache: tells its owner, one kind of data at a time, whether the database's
// version generator of that kind moved since the owner last asked. The generators are read in
// one query at most once per validity period (250 ms unless configured), and again right after
// a change was reported. Used on its owner's thread only.
#include "foundation/Except/HandledError.h"

#include <functional>
#include <map>

namespace DB {

class CLastChangesCache {
public:
    enum EKind { Cars = 1, Sessions = 2, State = 3, Reports = 4, Maps = 5 };

    CLastChangesCache();
    ~CLastChangesCache();

    bool IsChanged(int kind);
    bool IsCarsChanged() { return IsChanged(Cars); }
    bool IsStateChanged() { return IsChanged(State); }
    bool IsReportsChanged() { return IsChanged(Reports); }
    bool IsMapsChanged() { return IsChanged(Maps); }
    bool IsSessionsChanged() { return IsChanged(Sessions); }
    // When the sessions generator moved and a list is given, the list's own IsChanged decides
    // (whether sessions of its selection changed since it was loaded).
    template <class TSessionsRef>
    bool IsSessionsChanged(TSessionsRef* sessions) {
        const bool changed = IsChanged(Sessions);
        return changed && sessions ? sessions->IsChanged() : changed;
    }

    // Where the validity period (ms) comes from; asked on every question. Without a source
    // (null) the configuration manager's "Refresh"/"LastChangesValidTime" (default 250).
    static void SetValidTimeSource(std::function<int()> source);
    // Number of generator reads made by this cache (diagnostics and tests).
    int QueryCount() const { return m_QueryCount; }

private:
    void Refresh();

    double m_LastRefresh = 0.0;
    std::map<int, int> m_Current;
    std::map<int, int> m_Previous;
    std::map<int, bool> m_Changed;
    std::map<int, bool> m_Seen;
    int m_QueryCount = 0;
    // The kind of the expected failure met by the last read (a lost link, a refused login); None
    // after a read that went through or failed otherwise.
    Except::EHandledKind m_FailingKind = Except::EHandledKind::None;
};

}  // namespace DB
