#pragma once
// Secure::CUsersList: the users of the table Users with their execute rights (UserRights).
// Database failures reach the caller as the system's errors; the list is then unchanged.
#include "foundation/Domain/DomainsList.h"
#include "foundation/accesswarden/User.h"

#include <optional>

namespace Secure {

class CUsersList : public Domain::CDomainsList<CUser> {
public:
    // -1: every user, ordered by login. Another value: only that user.
    explicit CUsersList(int userId = -1) : m_UserId(userId) {}

    void RefreshFromDB() override;
    // The same object gets the new id.
    void InsertToDB(CUser* user) override;
    // Writes the row and the rights; the stored password stays unless the user carries a new
    // hash. The first administrator keeps access bit 32 and execute right 302 whatever it holds.
    void UpdateDB(const CUser& user) override;
    // Users with an id of 0 or below are never removed (raises).
    void RemoveFromDB(const CUser& user) override;

    // One user read afresh on the calling thread's connection; nothing when there is no such row.
    static std::optional<CUser> LoadUser(int id);

private:
    int m_UserId;
};

}  // namespace Secure
