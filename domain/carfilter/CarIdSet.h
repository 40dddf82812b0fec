#pragma once
// Car::CCarIdSet: a selection of car ids in which -999 stands for "all cars". No lock: one
// window owns it.
#include <set>

namespace Car {

class CCarIdSet {
public:
    static constexpr int AllCars = -999;

    void Add(int id) { m_Ids.insert(id); }
    // Taking any car back also takes back "all cars".
    void Remove(int id) {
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
