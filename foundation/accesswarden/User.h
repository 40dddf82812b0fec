#pragma once
// Secure::CUser: one user of the programs as a value: identity, access word, execute rights and
// replication validity. The password is never held: SetPassword turns the typed text into a
// salted hash at once, and only that hash travels to the database.
#include "platform/system/DateTime.h"

#include <set>
#include <string>

namespace Secure {

// Access bits of CUser::IsAccess.
enum : unsigned long {
    AccessChangeData = 1,
    AccessDeleteData = 2,
    AccessAddCar = 4,
    AccessDeleteCar = 8,
    AccessChangeCar = 16,
    AccessAdmin = 32,
    AccessReplication = 64,
    AccessLogin = 128,
};

// The execute right of the users command; the first administrator never loses it.
inline constexpr int UsersRightId = 302;

class CUser {
public:
    // A new user: id -1, no rights, replication valid to the end of 1 January 2099.
    CUser() = default;
    CUser(int id, std::string login) : m_Id(id), m_Login(std::move(login)) {}

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }

    const std::string& Login() const { return m_Login; }
    void SetLogin(const std::string& login) { m_Login = login; }
    // The login (older callers name it so).
    const std::string& Name() const { return m_Login; }
    const std::string& FirstName() const { return m_FirstName; }
    const std::string& SecondName() const { return m_SecondName; }
    const std::string& LastName() const { return m_LastName; }
    void SetName(const std::string& first, const std::string& second, const std::string& last);
    // "Surname First Patronymic" of the non-empty parts; the login when all three are empty.
    std::string FullName() const;

    bool IsAccess(unsigned long bit) const { return (m_Access & bit) == bit && bit != 0; }
    void SetAccess(unsigned long bit, bool on);
    unsigned long Access() const { return m_Access; }
    void SetAccessWord(unsigned long word) { m_Access = word & 0xFFFFFFFFul; }

    bool IsAllowExecute(int id) const { return m_ExecuteRights.count(id) != 0; }
    void SetExecuteRights(const std::set<int>& ids) { m_ExecuteRights = ids; }
    const std::set<int>& ExecuteRights() const { return m_ExecuteRights; }

    System::TDateTime ReplValid() const { return m_ReplValid; }
    void SetReplValid(const System::TDateTime& value) { m_ReplValid = value; }

    // An empty text keeps the stored password; any other text is hashed here (argon2id) and the
    // hash replaces the stored one when the user is written. The text is not kept.
    void SetPassword(const std::string& text);
    // The hash a pending SetPassword made; empty when the stored password stays.
    const std::string& NewPasswordHash() const { return m_NewPasswordHash; }

    static System::TDateTime DefaultReplValid();

    bool operator==(const CUser& other) const;
    bool operator!=(const CUser& other) const { return !(*this == other); }

private:
    int m_Id = -1;
    std::string m_Login;
    std::string m_FirstName;
    std::string m_SecondName;
    std::string m_LastName;
    unsigned long m_Access = 0;
    std::set<int> m_ExecuteRights;
    System::TDateTime m_ReplValid = DefaultReplValid();
    std::string m_NewPasswordHash;
};

}  // namespace Secure
