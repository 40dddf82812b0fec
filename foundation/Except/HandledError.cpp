#include "foundation/Except/HandledError.h"

#include "foundation/Except/Exception.h"
#include "platform/ibx/IBError.h"

#include <ibase.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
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

// glibc's texts of ENOSPC and EDQUOT, as a Linux server sends them whatever this client's locale.
bool IsSpaceText(const std::string& text) {
    return text == "No space left on device" || text == "Disk quota exceeded";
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
        for (const std::string& text : e.SystemTexts())
            if (IsSpaceText(text)) return EHandledKind::DiskFull;
    }
    return EHandledKind::None;
}

}  // namespace

EHandledKind HandledKind(const std::exception& e) {
    if (const auto* handled = dynamic_cast<const EHandledError*>(&e)) return handled->Kind();
    if (const auto* engine = dynamic_cast<const EIBError*>(&e)) return KindOfEngineError(*engine);
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return system->code().category() == std::generic_category() ||
                       system->code().category() == std::system_category()
                   ? (IsSpaceErrno(system->code().value()) ? EHandledKind::DiskFull : EHandledKind::None)
                   : EHandledKind::None;
    return EHandledKind::None;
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

namespace {
constexpr char kLinkLostLead[] = "Нет связи с сервером базы данных";
constexpr char kLinkLostText[] =
    "Нет связи с сервером базы данных: сервер остановлен, перезапускается или недоступен по сети. Связь "
    "восстановится сама, как только сервер снова станет доступен.";
static_assert(std::string_view(kLinkLostText).starts_with(kLinkLostLead));
}  // namespace

const char* const LinkLostText = kLinkLostText;
const char* const LinkLostLead = kLinkLostLead;

std::string BoxText(const std::exception& e) {
    const std::string message = e.what() ? e.what() : "";
    const EHandledKind kind = HandledKind(e);
    if (kind == EHandledKind::LinkLost) return std::string(LinkLostText) + DetailsMark + message;
    // A refused login leads with what the operator is to do, the engine's words under the details
    // (the lead once: repeated there it would push them out of sight). Any other error's parts
    // may all be the system's own (a reason the operator acts on).
    const size_t first = message.find('\r');
    if (kind != EHandledKind::LoginRefused || first == std::string::npos || first == 0) return message;
    const size_t words = message.compare(first, 2, "\r\n") == 0 ? first + 2 : first + 1;
    return message.substr(0, first) + DetailsMark + message.substr(words);
}

namespace {

// The parts an error record keeps apart ("descript\rext") on lines of their own: a box shows a
// lone carriage return as no break at all, and would run them together.
std::string PartsOnLines(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        lines += text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n') ? '\n' : text[i];
    return lines;
}

}  // namespace

CBoxParts SplitBoxText(const std::string& text) {
    const size_t mark = text.find(DetailsMark);
    if (mark == std::string::npos) return {PartsOnLines(text), {}};
    CBoxParts parts{PartsOnLines(text.substr(0, mark)), {}};
    const std::string details = text.substr(mark + 1);
    for (size_t i = 0; i < details.size(); ++i) {
        const char c = details[i];
        // A line break of the engine's own ("\r\n") stays one break.
        if (c == '\r' && (i + 1 == details.size() || details[i + 1] != '\n'))
            parts.Details += '\n';
        else if (c != DetailsMark)
            parts.Details += c;
    }
    return parts;
}

void RaiseHandledError(const std::string& descript, const std::string& ext, int code, EHandledKind kind) {
    const CException record(descript, ext, code);
    throw EHandledError(record.Message(), kind, code);
}

}  // namespace Except
