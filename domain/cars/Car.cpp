/*
 * Copies, compares and searches cars together with their tracker lists. A list is created when
 * Torvels() is first asked for it, and the comparison and the name search load it through
 * EnsureLoaded before iterating. Copying creates no list: a car without one yields a copy without
 * one.
 */
#include "domain/cars/Car.h"

#include "domain/trackers/TorvelsRef.h"
#include "foundation/SystemHelper/CriticalSection.h"

namespace Car {

namespace {

// Loads the list under its lock when it is not loaded yet.
void EnsureLoaded(Torvel::CTorvelsRef& list)
{
    // The check and the load share one lock, so a caller that waited here finds the list loaded
    // and does not load it again.
    SystemHelper::CCSGuard guard(list.Lock());
    if (!list.IsLoaded())
        list.Refresh();
}

}  // namespace

CCar::CCar(int id) : m_Id(id) {}

CCar::CCar(const CCar& other)
    : m_Id(other.m_Id),
      m_Name(other.m_Name),
      m_Number(other.m_Number),
      m_Torvels(other.m_Torvels ? std::make_unique<Torvel::CTorvelsRef>(*other.m_Torvels) : nullptr)
{
}

CCar::CCar(CCar&& other) noexcept = default;

CCar& CCar::operator=(const CCar& other)
{
    if (this == &other)
        return *this;
    m_Id = other.m_Id;
    m_Name = other.m_Name;
    m_Number = other.m_Number;
    // Replaces this car's own list, so a pointer obtained earlier from its Torvels() is no longer
    // valid.
    m_Torvels = other.m_Torvels ? std::make_unique<Torvel::CTorvelsRef>(*other.m_Torvels) : nullptr;
    return *this;
}

CCar& CCar::operator=(CCar&& other) noexcept = default;

// Defined here because unique_ptr needs the complete CTorvelsRef to delete it, and the header only
// declares that type.
CCar::~CCar() = default;

std::string CCar::FullName() const
{
    return m_Number.empty() ? m_Name : m_Name + " (" + m_Number + ")";
}

Torvel::CTorvelsRef* CCar::Torvels()
{
    if (!m_Torvels)
        m_Torvels = std::make_unique<Torvel::CTorvelsRef>(m_Id);
    return m_Torvels.get();
}

bool CCar::operator==(const CCar& other) const
{
    if (m_Id != other.m_Id || m_Name != other.m_Name || m_Number != other.m_Number)
        return false;
    // Comparing loads the lists; work on copies so that the compared cars stay as they were.
    CCar a(*this);
    CCar b(other);
    Torvel::CTorvelsRef& la = *a.Torvels();
    Torvel::CTorvelsRef& lb = *b.Torvels();
    EnsureLoaded(la);
    EnsureLoaded(lb);
    if (la.Count() != lb.Count())
        return false;
    // The equal counts checked above let one end test serve both iterators.
    for (auto ia = la.Begin(), ib = lb.Begin(); ia != la.End(); ++ia, ++ib)
        if (*ia != *ib)
            return false;
    return true;
}

Torvel::CTorvel CCar::FirstNamedTorvel()
{
    Torvel::CTorvel result(0);
    Torvel::CTorvelsRef& list = *Torvels();
    EnsureLoaded(list);
    for (auto it = list.Begin(); it != list.End(); ++it) {
        result = *it;
        if (!result.Name().empty())
            break;
    }
    return result;
}

}  // namespace Car
