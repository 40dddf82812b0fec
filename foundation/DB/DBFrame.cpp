/*
 * Turns a database client error into the system's error under the caller's text and names the wait
 * on the server by thread id, so that a stuck call can be found in the log.
 */
#include "foundation/DB/DBFrame.h"

#include "foundation/DB/NoRight.h"
#include "foundation/Except/HandledError.h"

#include <unistd.h>

#include <string>

namespace DB {

std::string DatabaseCallWait() {
    return "ответа базы данных (поток " + std::to_string(::gettid()) + ")";
}

void RaiseDBError(const std::string& description, const EIBError& e) {
    CConnectionPool& pool = CConnectionPool::Instance();
    const Except::EHandledKind kind = Except::HandledKind(e);
    // Must come before FirstInOutage, which answers true for a thread in no outage: otherwise each
    // repeat would be logged.
    if (kind == Except::EHandledKind::LinkLost) pool.ThreadMetOutage();
    // Logged once: a command's second request in the outage raises the same words silently.
    if (kind != Except::EHandledKind::None &&
        !pool.FirstInOutage(std::to_string(static_cast<int>(kind)) + "\r" + description))
        throw Except::EHandledError(description + "\r" + e.Message(), kind, e.IBErrorCode());
    if (IsNoRight(e)) Except::RaiseError(description + ": " + NoRightText(), e.Message(), e.IBErrorCode());
    Except::RaiseError(description, e.Message(), e.IBErrorCode());
}

}  // namespace DB
