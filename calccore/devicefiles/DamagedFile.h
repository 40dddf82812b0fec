#pragma once
// DeviceFiles::EDamagedFile: a reader's own check found the file's bytes broken (a record cut
// short, a record of an unknown kind). The error is announced to the trap handler before it is
// raised (it leaves no trap file where it is filtered), and the import never retries such a
// file: the same bytes fail the same way.
#include "platform/system/Exception.h"

#include <string>

namespace DeviceFiles {

class EDamagedFile : public System::Exception {
public:
    EDamagedFile(const std::string& message, std::string reason)
        : System::Exception(message), m_Reason(std::move(reason)) {}
    // What is wrong with the file, for the person who looks at it ("Файл с данными повреждён").
    const std::string& Reason() const { return m_Reason; }

private:
    std::string m_Reason;
};

// Logs the error record as Except::RaiseError does, tells the trap handler to skip it and
// raises EDamagedFile with the message "descript\rext".
[[noreturn]] void RaiseDamaged(const std::string& descript, const std::string& ext, int code);

// In a catch block that ends an EDamagedFile (does not let it travel on): uses up the trap skip
// it announced, so that the skip cannot swallow the trap of a later real fault.
void SettleDamaged(const char* where);

}  // namespace DeviceFiles
