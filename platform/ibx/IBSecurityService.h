#pragma once
// TIBSecurityService: administration of database users on a server through its services
// interface (the service manager, as fbsvcmgr uses it), logged in as an administrator. Unlike
// an attachment of the security database, the service manager is open to remote clients on a
// stock server (Debian's refuses remote attachments of security.db). The user name must be a
// plain identifier (letters, digits, "_" and "$", starting with a letter, at most 31
// characters) and is refused otherwise; it is stored in upper case, as an unquoted login names
// it. The password is never logged.
#include <memory>
#include <string>
#include <vector>

enum class TProtocol { TCP, Local };

class TIBSecurityService {
public:
    TIBSecurityService();
    ~TIBSecurityService();
    TIBSecurityService(const TIBSecurityService&) = delete;
    TIBSecurityService& operator=(const TIBSecurityService&) = delete;

    // Server name ("" for the engine of this process); "host/port" names a port.
    std::string ServerName;
    TProtocol Protocol = TProtocol::TCP;
    bool LoginPrompt = false;
    // "user_name=SYSDBA", "password=..." of the administrator.
    std::vector<std::string> Params;

    // The user acted on by AddUser, ModifyUser and DeleteUser.
    std::string UserName;
    std::string Password;

    // Attaches to the service manager as the administrator. Raises EIBInterBaseError when
    // refused.
    void Attach();
    void Detach();
    bool Active() const;
    void SetActive(bool value) { value ? Attach() : Detach(); }

    // Creates the user, or sets the password of an existing one.
    void AddUser();
    // Sets the password of an existing user (error when it does not exist).
    void ModifyUser();
    // Error when the user does not exist.
    void DeleteUser();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

namespace Ibx {

// True for a name that the user administration accepts.
bool IsValidUserName(const std::string& name);

}  // namespace Ibx
