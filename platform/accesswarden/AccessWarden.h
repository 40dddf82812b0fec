#pragma once
// Secure::CAccessWarden: the process's login manager. Holds the user who logged in; every
// module of the process asks it for the active user.
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"

#include <mutex>
#include <string>

namespace Secure {

class CUser {
public:
    CUser() = default;
    CUser(int id, std::string name) : m_Id(id), m_Name(std::move(name)) {}

    // Key of the user's row in the table Users; 0 for "nobody logged in".
    int Id() const { return m_Id; }
    const std::string& Name() const { return m_Name; }

private:
    int m_Id = 0;
    std::string m_Name;
};

// The process's login manager: CAccessWarden::Instance(), shared by every module through the
// exported cell Secure::g_AccessWarden.
class CAccessWarden : public zrx::SingletonHolder<CAccessWarden> {
public:
    // A copy of the active user (id 0 before a login). Thread-safe.
    CUser ActiveUser() const;
    void SetActiveUser(const CUser& user);

private:
    mutable std::mutex m_Lock;
    CUser m_ActiveUser;
};

}  // namespace Secure
