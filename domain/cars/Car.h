#pragma once
// Car::CCar: one car of the fleet, a row of Cars with the list of trackers fitted to it. A
// value: the car list keeps cars by value and hands out copies.
//
// The trackers list is created on first use and loads itself from the database on first
// access. Two cars never share a list: a copy gets its own copy of the source's list (the
// source keeps its list, so reading a car out of a list leaves the cached car intact), and a
// move hands the list over, leaving the source without one.
#include <memory>
#include <string>

namespace Torvel {
class CTorvel;
class CTorvelsRef;
}  // namespace Torvel

namespace Car {

class CCar {
public:
    // -1 stands for a car that was not found.
    explicit CCar(int id = -1);
    CCar(const CCar& other);
    CCar(CCar&& other) noexcept;
    CCar& operator=(const CCar& other);
    CCar& operator=(CCar&& other) noexcept;
    ~CCar();

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    std::string Name() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::string Number() const { return m_Number; }
    void SetNumber(const std::string& number) { m_Number = number; }

    // "Name (Number)", or Name alone when Number is empty.
    std::string FullName() const;

    // The car's trackers, created for the car's current Id on the first call (a later SetId
    // does not rebind it). The car owns the list.
    Torvel::CTorvelsRef* Torvels();
    // Whether the car holds a trackers list now (for callers that must not create one).
    bool HasTorvels() const { return static_cast<bool>(m_Torvels); }

    // Id, Name, Number, then the trackers pairwise (loading both lists when needed).
    bool operator==(const CCar& other) const;
    bool operator!=(const CCar& other) const { return !(*this == other); }

    // The first tracker with a non-empty name, else the last tracker, else a tracker with id 0.
    Torvel::CTorvel FirstNamedTorvel();

private:
    int m_Id;
    std::string m_Name;
    std::string m_Number;
    std::unique_ptr<Torvel::CTorvelsRef> m_Torvels;
};

}  // namespace Car
