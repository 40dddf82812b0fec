#include "foundation/Except/Exception.h"

#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"

#include <cstddef>
#include <exception>

namespace Except {

CException::CException(std::string descript, std::string ext, int code)
    : m_Descript(std::move(descript)), m_Ext(std::move(ext)), m_Code(code) {
    Log::WriteToLog("Exception: Code: %d, Descript: %s, Ext: %s", m_Code, m_Descript.c_str(), m_Ext.c_str());
}

void CException::Raise() const {
    // Raised while an expected error is handled (the engine's lost link passed on in the
    // system's words): the new error keeps its kind, which nothing reads from the words.
    const EHandledKind kind = HandledKind(std::current_exception());
    if (kind != EHandledKind::None) throw EHandledError(Message(), kind, m_Code);
    throw System::Exception(Message());
}

void RaiseError(const std::string& descript, const std::string& ext, int code) {
    CException(descript, ext, code).Raise();
}

std::string LogText(const std::string& message) {
    std::string text;
    text.reserve(message.size() + 8);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i] == DetailsMark ? '\r' : message[i];
        // A line break of the engine's own ("\r\n") is left as it is.
        if (c != '\r' || (i + 1 < message.size() && message[i + 1] == '\n')) {
            text += c;
            continue;
        }
        if (text.empty() || i + 1 == message.size() || text.back() == ' ') continue;
        text += text.back() == '.' || text.back() == ':' ? " " : ": ";
    }
    return text;
}

std::string OneLineText(const std::string& message) {
    std::string text;
    for (const char c : LogText(message)) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!text.empty() && text.back() != ' ') text += ' ';
            continue;
        }
        text += c;
    }
    return text;
}

}  // namespace Except
