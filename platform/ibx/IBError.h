#pragma once
// Errors of the Firebird client layer. Catch EIBError for every database error;
// EIBInterBaseError is what the server (or the client library talking to it) reported,
// EIBClientError is a misuse found on this side (no such field, not connected, bad value).
#include <string>
#include <vector>

#include "platform/system/Exception.h"

class EIBError : public System::Exception {
public:
    EIBError(int sqlCode, int ibErrorCode, const std::string& message);

    // SQLCODE derived from the status vector (negative for errors); 0 for client errors.
    int SQLCode() const { return m_sqlCode; }
    // The first isc/gds code of the status vector (e.g. 335544721 for a network error);
    // 0 for client errors.
    int IBErrorCode() const { return m_ibErrorCode; }
    // Every isc/gds code of the status vector, in order (empty for client errors).
    const std::vector<int>& ErrorCodes() const { return m_codes; }
    // True when the link to the database is gone (network error, server shut down,
    // connection shut down, a server stopping or starting that refuses the link or the login
    // for its own sake): the attachment can only be closed and opened again.
    bool IsConnectionLost() const;
    // The operating system's errors the status vector carries: numbers (errno, from the
    // engine of this process) and texts (a server sends its system's message as text).
    const std::vector<int>& SystemErrors() const { return m_systemErrors; }
    const std::vector<std::string>& SystemTexts() const { return m_systemTexts; }
    // True when the database file does not exist: an open that failed with ENOENT, or through
    // a server with its text ("No such file or directory" of the C library).
    bool IsMissingFile() const;

protected:
    bool m_linkLost = false;
    int m_sqlCode;
    int m_ibErrorCode;
    std::vector<int> m_codes;
    std::vector<int> m_systemErrors;
    std::vector<std::string> m_systemTexts;
};

// An error reported through a Firebird status vector. The message is the text of the whole
// status vector, one line per message, as the server formats it.
class EIBInterBaseError : public EIBError {
public:
    EIBInterBaseError(int sqlCode, int ibErrorCode, std::vector<int> codes, const std::string& message,
                      std::vector<int> systemErrors = {}, std::vector<std::string> systemTexts = {});
};

// An error found by this layer itself, before or instead of a server call.
class EIBClientError : public EIBError {
public:
    explicit EIBClientError(const std::string& message);
};

// A transaction used after the link it ran on was lost: the attachment it belonged to is gone
// (a reconnect may have made a new one meanwhile), so the work must start again on a new link.
// IsConnectionLost holds for it, as for the engine's own lost-link errors.
class EIBLinkLostError : public EIBClientError {
public:
    explicit EIBLinkLostError(const std::string& message);
};
