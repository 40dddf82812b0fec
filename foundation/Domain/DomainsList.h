#pragma once
// Domain::CDomainsList<T>: a cached, lockable copy of the rows of one query. The derived list
// class supplies the four database operations; the template supplies lazy loading, lookup by
// id, write-through list operations, copying and the monitors' notices.
//
// T needs a copy constructor, assignment, and `int Id() const`; its default construction is
// the "no object" value that ById returns for a missing id.
//
// Items is std::list<T> or a list of the same iterator guarantees (CCompactList for long
// series): positions stay valid while other items are appended or erased.
// A caller walking Begin()..End() of a list another thread may change holds Lock() with a
// SystemHelper::CCSGuard for the whole walk.
//
// The id index is built at the first lookup by id, not at every load: a list that is only
// walked (most measurement series) keeps none. It maps each id to the last item of that id in
// list order; later appends take their id over, RemoveItem drops the id (an earlier item of the
// same id stays unindexed). Clear, Refresh and assignment drop the index for the next build.
#include "foundation/Domain/Monitor.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <atomic>
#include <list>
#include <map>

namespace Domain {

template <class T, class ItemsT = std::list<T>>
class CDomainsList : public CMonitorHolder<T> {
public:
    using Items = ItemsT;
    using iterator = typename Items::iterator;

    CDomainsList() = default;
    // An empty list with its own lock and no monitors, then the assignment.
    CDomainsList(const CDomainsList& src) : CMonitorHolder<T>() { *this = src; }

    // The source's lock is not taken: a list being copied must not be changed by another
    // thread during the copy.
    CDomainsList& operator=(const CDomainsList& src) {
        if (&src == this) return *this;
        SystemHelper::CCSGuard guard(m_Lock);
        DropIndex();
        m_Items = src.m_Items;  // element-wise over the common length, then trims or appends
        m_Loaded = src.m_Loaded.load();
        return *this;
    }

    virtual ~CDomainsList() = default;

    SystemHelper::CCriticalSection& Lock() { return m_Lock; }

    virtual void Clear() {
        SystemHelper::CCSGuard guard(m_Lock);
        m_Loaded = false;
        m_Items.clear();
        DropIndex();
    }

    // Writes a new row for obj and stores the new id into it; leaves items and index alone.
    virtual void InsertToDB(T* obj) = 0;
    // Deletes the row of obj.Id(); leaves items and index alone.
    virtual void RemoveFromDB(const T& obj) = 0;
    // Writes obj's fields into the row of obj.Id(); leaves items and index alone.
    virtual void UpdateDB(const T& obj) = 0;
    // Calls Clear() first, then appends every row of the query with AppendItem. Sets neither
    // the loaded flag nor notifies: Refresh and the loading step do both.
    virtual void RefreshFromDB() = 0;

    // Rereads now, even when loaded; returns the number of items afterwards.
    virtual int Refresh() {
        SystemHelper::CCSGuard guard(m_Lock);
        RefreshFromDB();
        m_Loaded = true;
        this->NotifyMonitors();
        return static_cast<int>(m_Items.size());
    }

    iterator Begin() {
        EnsureLoaded();
        return m_Items.begin();
    }

    iterator End() {
        EnsureLoaded();
        return m_Items.end();
    }

    int Count() {
        if (!m_Loaded) return Refresh();
        SystemHelper::CCSGuard guard(m_Lock);
        return static_cast<int>(m_Items.size());
    }

    bool IsLoaded() const { return m_Loaded; }

    // The position of the item with that id, or End(). Reads the list only when it is not
    // loaded and the id is not indexed yet.
    iterator Find(int id) {
        SystemHelper::CCSGuard guard(m_Lock);
        auto found = Indexed().find(id);
        if (found == m_Index.end() && !m_Loaded) {
            EnsureLoaded();
            found = Indexed().find(id);
        }
        return found == m_Index.end() ? m_Items.end() : found->second;
    }

    // A copy of the item, or T's no-object value.
    T ById(int id) {
        T result{};
        SystemHelper::CCSGuard guard(m_Lock);
        iterator it = Find(id);
        // Not End(): on a list not loaded yet it would load now and leave `it` dangling.
        if (it != m_Items.end()) result = *it;
        return result;
    }

    // Writes obj (which gets its new id) and appends it at the end of the items.
    iterator InsertItem(T& obj) {
        SystemHelper::CCSGuard guard(m_Lock);
        InsertToDB(&obj);
        AppendItem(obj);
        this->NotifyMonitors();
        return Find(obj.Id());
    }

    // Deletes obj's row and drops its item; returns the position after it, or End() when the
    // list did not hold it.
    iterator RemoveItem(const T& obj) {
        SystemHelper::CCSGuard guard(m_Lock);
        RemoveFromDB(obj);
        iterator result;
        auto found = Indexed().find(obj.Id());
        if (found != m_Index.end()) {
            result = m_Items.erase(found->second);
            m_Index.erase(found);
        } else {
            result = End();
        }
        this->NotifyMonitors();
        return result;
    }

    // Writes obj and replaces its item in place; notifies even when the list did not hold it.
    iterator UpdateItem(const T& obj) {
        SystemHelper::CCSGuard guard(m_Lock);
        UpdateDB(obj);
        auto found = Indexed().find(obj.Id());
        if (found != m_Index.end()) *found->second = obj;
        this->NotifyMonitors();
        return Find(obj.Id());
    }

protected:
    // For RefreshFromDB and the list operations: appends a copy and indexes it.
    iterator AppendItem(const T& obj) {
        SystemHelper::CCSGuard guard(m_Lock);
        iterator it = m_Items.insert(m_Items.end(), obj);
        if (m_Indexed) Index(it);
        return it;
    }

    Items& ItemList() { return m_Items; }
    // For loads that fill the items by a query of their own instead of RefreshFromDB.
    void SetLoaded(bool value) { m_Loaded = value; }

private:
    // The last item of an id wins. Items mostly come in ascending id order (rows read or copied
    // in insertion order): the hint at the end makes those O(1) instead of a search each.
    void Index(iterator it) { m_Index.insert_or_assign(m_Index.end(), it->Id(), it); }

    // The index, built from the items first when it is not (a failed build is redone whole).
    std::map<int, iterator>& Indexed() {
        if (!m_Indexed) {
            m_Index.clear();
            for (iterator it = m_Items.begin(); it != m_Items.end(); ++it) Index(it);
            m_Indexed = true;
        }
        return m_Index;
    }

    void DropIndex() {
        m_Index.clear();
        m_Indexed = false;
    }

    void EnsureLoaded() {
        if (m_Loaded) return;
        SystemHelper::CCSGuard guard(m_Lock);
        RefreshFromDB();
        m_Loaded = true;
        this->NotifyMonitors();
    }

    Items m_Items;
    std::map<int, iterator> m_Index;
    bool m_Indexed = false;  // m_Index covers every item
    std::atomic<bool> m_Loaded{false};
    SystemHelper::CCriticalSection m_Lock;
};

}  // namespace Domain
