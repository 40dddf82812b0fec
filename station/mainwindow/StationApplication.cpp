/*
 * Wraps Qt's event delivery so that an exception from a receiver becomes a trap report and then a
 * call of the installed handler, or a message box when none is set. The handler sits in a
 * function-local static that SetExceptionHandler replaces.
 */
#include "station/mainwindow/StationApplication.h"

#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/MessagePrompt.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace Station {

namespace {
CStationApplication::THandler& Handler() {
    static CStationApplication::THandler handler;
    return handler;
}
}  // namespace

CStationApplication::CStationApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void CStationApplication::SetExceptionHandler(THandler handler) {
    Handler() = std::move(handler);
}

std::string CStationApplication::CurrentExceptionType() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown";
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so the pointer releases it with free; if
    // demangling fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : type->name();
}

bool CStationApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // A trap report first (unless one was asked to be skipped), then the handler.
        SystemHelper::WriteTrap("CStationApplication::notify");
        std::string message;
        // Rethrown only to sort it by type; the inner handlers catch it again at once.
        try {
            throw;
        } catch (const std::exception& e) {
            message = Except::BoxText(e);
        } catch (...) {
            message = "Unknown exception";
        }
        // Must be read inside the outer catch, while the exception is still the current one;
        // afterwards the result would be "unknown".
        const std::string type = CurrentExceptionType();
        if (Handler())
            Handler()(type, message);
        else
            Helper::ShowError(message);
    }
    return false;
}

}  // namespace Station
