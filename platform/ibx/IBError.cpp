#include "platform/ibx/IBError.h"

#include <ibase.h>

#include <cerrno>

#include <utility>

EIBError::EIBError(int sqlCode, int ibErrorCode, const std::string& message)
    : System::Exception(message), m_sqlCode(sqlCode), m_ibErrorCode(ibErrorCode) {}

bool EIBError::IsConnectionLost() const {
    if (m_linkLost) return true;
    for (int code : m_codes) {
        switch (code) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_net_connect_err:
            case isc_net_connect_listen_err:
            case isc_lost_db_connection:
            case isc_conn_lost:
            case isc_shutdown:
            case isc_att_shutdown:
            case isc_shutfail:
            case isc_bad_db_handle:
            // A server on its way down or up: it refuses the link, or it takes the login but
            // its own security database is already closed. A wrong password is isc_login.
            case isc_connect_reject:
            case isc_login_error:
                return true;
            default:
                break;
        }
    }
    return false;
}

bool EIBError::IsMissingFile() const {
    bool io = false;
    for (int code : m_codes) io = io || code == isc_io_error;
    if (!io) return false;
    for (int e : m_systemErrors)
        if (e == ENOENT) return true;
    // glibc's text of ENOENT, as a Linux server sends it whatever this client's locale.
    for (const std::string& text : m_systemTexts)
        if (text == "No such file or directory") return true;
    return false;
}

EIBInterBaseError::EIBInterBaseError(int sqlCode, int ibErrorCode, std::vector<int> codes, const std::string& message,
                                     std::vector<int> systemErrors, std::vector<std::string> systemTexts)
    : EIBError(sqlCode, ibErrorCode, message) {
    m_codes = std::move(codes);
    m_systemErrors = std::move(systemErrors);
    m_systemTexts = std::move(systemTexts);
}

EIBClientError::EIBClientError(const std::string& message) : EIBError(0, 0, message) {}

EIBLinkLostError::EIBLinkLostError(const std::string& message) : EIBClientError(message) {
    m_linkLost = true;
}
