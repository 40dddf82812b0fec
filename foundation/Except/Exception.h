#pragma once
// Except::CException: the system's error record. Making one writes
// "Exception: Code: %d, Descript: %s, Ext: %s" to the trace log; Raise() then throws the plain
// error whose message is the description, a carriage return and the extra text.
#include "platform/system/Exception.h"

#include <string>

namespace Except {

class CException {
public:
    CException(std::string descript, std::string ext, int code);

    const std::string& Descript() const { return m_Descript; }
    const std::string& Ext() const { return m_Ext; }
    int Code() const { return m_Code; }

    // "descript\rext": the message of the plain error the record stands for.
    std::string Message() const { return m_Descript + "\r" + m_Ext; }
    [[noreturn]] void Raise() const;

private:
    std::string m_Descript;
    std::string m_Ext;
    int m_Code;
};

// Makes the record (logging it) and throws the plain error; the usual way to report a failure.
[[noreturn]] void RaiseError(const std::string& descript, const std::string& ext, int code);

// An error's message for a one-line record (a log line, a status bar): the parts a carriage
// return keeps apart ("descript\rext"; a box text's DetailsMark as well) are joined by ": ", or
// by a blank after a full stop or a colon, so that no part runs into the next.
std::string LogText(const std::string& message);
// LogText on one line for a program's output: the engine's own line breaks become blanks too.
std::string OneLineText(const std::string& message);

}  // namespace Except
