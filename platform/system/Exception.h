#pragma once
// System::Exception: the plain error of the class library, carrying a message. Every error the
// system raises derives from it, so a caller catching System::Exception sees them all.
#include <stdexcept>
#include <string>

namespace System {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

}  // namespace System
