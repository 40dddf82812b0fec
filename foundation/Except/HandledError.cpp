#include "foundation/Except/HandledError.h"

#include "foundation/Except/Exception.h"
#include "platform/ibx/IBError.h"

#include <ibase.h>

#include <cerrno>
#include <system_error>

namespace Except {

namespace {

bool HasCode(const EIBError& e, std::initializer_list<int> codes) {
    for (int code : codes) {
        if (e.IBErrorCode() == code) return true;
        for (int c : e.ErrorCodes())
            if (c == code) return true;
    }
    return false;
}

bool IsSpaceErrno(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool HasText(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// The engine's words, as a server sends them and as lists that pass the engine's errors on as
// plain text keep them.
EHandledKind KindOfText(const std::string& text) {
    if (HasText(text, {"Unable to complete network request", "Error reading data from the connection",
                       "Error writing data to the connection", "connection shutdown", "Connection lost to database"}))
        return EHandledKind::LinkLost;
    if (HasText(text, {"Your user name and password are not defined"})) return EHandledKind::LoginRefused;
    if (HasText(text, {"update conflicts with concurrent update", "lock conflict on no wait",
                       "concurrent transaction number"}))
        return EHandledKind::UpdateConflict;
    if (HasText(text, {"No space left on device", "Disk quota exceeded", "Error while trying to write",
                       "I/O error during \"write\""}))
        return EHandledKind::DiskFull;
    return EHandledKind::None;
}

EHandledKind KindOfEngineError(const EIBError& e) {
    if (e.IsConnectionLost()) return EHandledKind::LinkLost;
    if (HasCode(e, {isc_login})) return EHandledKind::LoginRefused;
    if (HasCode(e, {isc_update_conflict, isc_lock_conflict, isc_deadlock, isc_concurrent_transaction}))
        return EHandledKind::UpdateConflict;
    if (HasCode(e, {isc_io_write_err})) return EHandledKind::DiskFull;
    if (HasCode(e, {isc_io_error})) {
        for (int error : e.SystemErrors())
            if (IsSpaceErrno(error)) return EHandledKind::DiskFull;
    }
    return KindOfText(e.what());
}

}  // namespace

EHandledKind HandledKind(const std::exception& e) {
    if (const auto* handled = dynamic_cast<const EHandledError*>(&e)) return handled->Kind();
    if (const auto* engine = dynamic_cast<const EIBError*>(&e)) return KindOfEngineError(*engine);
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return system->code().category() == std::generic_category() || system->code().category() == std::system_category()
                   ? (IsSpaceErrno(system->code().value()) ? EHandledKind::DiskFull : EHandledKind::None)
                   : EHandledKind::None;
    return KindOfText(e.what() ? e.what() : "");
}

EHandledKind HandledKind(const std::exception_ptr& error) {
    if (!error) return EHandledKind::None;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return HandledKind(e);
    } catch (...) {
    }
    return EHandledKind::None;
}

void RaiseHandledError(const std::string& descript, const std::string& ext, int code, EHandledKind kind) {
    const CException record(descript, ext, code);
    throw EHandledError(record.Message(), kind);
}

}  // namespace Except
