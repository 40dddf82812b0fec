#pragma once
// Car::CUserCarsRef: the cars one user may see: every car that passes the user's stored
// visibility filter (UserParams base 1600) and any filter the owner adds. The filter is read
// again before every load. Car::CCarIdSet: a selection of car ids where -999 is "all cars".
#include "domain/cars/CarsRef.h"

#include <set>

namespace Car {

class CUserCarsRef : public CCarsRef {
public:
    // The key under which the user's visibility filter is kept (its parameter base).
    static constexpr int UserFilterKey = 1600;

    // userId -1: whoever is logged in at each load.
    explicit CUserCarsRef(int userId);
    ~CUserCarsRef() override;

    // The user whose filter the next load applies.
    int UserId() const;
    // Reads the user's filter and installs it under UserFilterKey (empties the list).
    void ApplyUserFilter();
    void RefreshFromDB() override;

private:
    int m_UserId;
};

class CCarIdSet {
public:
    static constexpr int AllCars = -999;

    void Add(int id) { m_Ids.insert(id); }
    // Taking any car back also takes back "all cars".
    void Remove(int id)
    {
        m_Ids.erase(id);
        m_Ids.erase(AllCars);
    }
    bool Contains(int id) const { return m_Ids.count(AllCars) != 0 || m_Ids.count(id) != 0; }
    void Clear() { m_Ids.clear(); }
    const std::set<int>& Ids() const { return m_Ids; }

private:
    std::set<int> m_Ids;
};

}  // namespace Car
