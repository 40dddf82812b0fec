#pragma once
// Who may upgrade a database: the version check runs before anyone has logged in, so the
// upgrade asks for the credentials of the database's administrator (SYSDBA or the database's
// owner) and runs on an attachment of its own made with them, never on a seat's account.
#include <memory>
#include <string>

class TIBDatabase;

namespace Admin {

struct CDBAdminCredentials {
    std::string User;
    std::string Password;
};

class IDBAdminPrompt {
public:
    virtual ~IDBAdminPrompt() = default;
    // Asks for the credentials (User comes filled with a suggestion, error with the reason of
    // a refused earlier try or empty); false when the user cancelled.
    virtual bool Ask(CDBAdminCredentials* credentials, const std::string& error) = 0;
};

// Attaches to databaseName with the credentials and returns the attachment when that user
// administers the database. Otherwise null and *why: the server's refusal, or
// "Пользователь X не является администратором базы данных".
std::unique_ptr<TIBDatabase> AttachAsDBAdmin(const std::string& databaseName, const CDBAdminCredentials& credentials,
                                             std::string* why);

}  // namespace Admin
