#pragma once
// TIBSecurityService: administration of database users on a server, logged in as an
// administrator. Users are created and changed with CREATE OR ALTER USER / DROP USER on an
// attachment of the administrator; the user name must be a plain identifier (letters, digits,
// "_" and "$", starting with a letter, at most 31 characters) and is refused otherwise; the
// password travels as a quoted literal of that statement and is never logged.
#include <memory>
#include <string>
#include <vector>

class TIBDatabase;

enum class TProtocol { TCP, Local };

class TIBSecurityService {
public:
    TIBSecurityService();
    ~TIBSecurityService();
    TIBSecurityService(const TIBSecurityService&) = delete;
    TIBSecurityService& operator=(const TIBSecurityService&) = delete;

    // Server name ("" for the embedded engine of this process); "host/port" names a port.
    std::string ServerName;
    TProtocol Protocol = TProtocol::TCP;
    bool LoginPrompt = false;
    // "user_name=SYSDBA", "password=..." of the administrator.
    std::vector<std::string> Params;
    // The database attached for the user statements; the server's security database
    // (alias "security.db") when empty.
    std::string DatabaseName;

    // The user acted on by AddUser, ModifyUser and DeleteUser.
    std::string UserName;
    std::string Password;

    // Attaches as the administrator. Raises EIBInterBaseError when refused.
    void Attach();
    void Detach();
    bool Active() const;
    void SetActive(bool value) { value ? Attach() : Detach(); }

    // CREATE OR ALTER USER: creates the user or sets the password of an existing one.
    void AddUser();
    // ALTER USER: sets the password of an existing user (error when it does not exist).
    void ModifyUser();
    // DROP USER: error when the user does not exist.
    void DeleteUser();

private:
    std::unique_ptr<TIBDatabase> m_db;
};

namespace Ibx {

// The same statements on any attachment of an administrator.
void CreateOrAlterUser(TIBDatabase& adminDb, const std::string& userName, const std::string& password);
void AlterUserPassword(TIBDatabase& adminDb, const std::string& userName, const std::string& password);
void DropUser(TIBDatabase& adminDb, const std::string& userName);

// True for a name that the user statements accept.
bool IsValidUserName(const std::string& name);

}  // namespace Ibx
