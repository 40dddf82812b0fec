/*
 * Both accessors copy the whole user under one mutex, so id and name stay a pair.
 */
#include "platform/accesswarden/AccessWarden.h"

namespace Secure {

CUser CAccessWarden::ActiveUser() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_ActiveUser;
}

void CAccessWarden::SetActiveUser(const CUser& user) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ActiveUser = user;
}

}  // namespace Secure
