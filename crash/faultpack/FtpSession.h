#pragma once
// One passive-mode FTP session with the crash-report server (libcurl): make a folder in the
// account's initial folder, enter it, store files from memory, readable by the account only
// where the server takes SITE CHMOD. Binary transfers, bounded time-outs. Texts of failures
// never carry the account's password.
#include <memory>
#include <string>

namespace BugCheck {

struct CFtpSettings;

class CFtpSession {
public:
    // What failed in Store: opening the remote file or writing its data.
    enum class StoreFailure { None, Open, Write };

    // Starts the FTP library once per process (it may load libraries); sessions do it anyway.
    static void Prepare();

    CFtpSession(const CFtpSettings& settings, const std::string& agent);
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    bool Opened() const;  // false when the library could not give a handle
    bool CreateDirectory(const std::string& name);
    bool SetCurrentDirectory(const std::string& name);
    StoreFailure Store(const std::string& name, const std::string& data);

    // "%s (%d) (%d)": the last failure's text, its code and the server's last reply code.
    std::string LastError() const;
    // True when the last failure was the link to the server (no connection, a time-out, a
    // connection dropped) rather than an answer of the server: worth trying again later.
    bool LinkLost() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_Impl;
};

}  // namespace BugCheck
