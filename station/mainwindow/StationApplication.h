#pragma once
// Station::CStationApplication: TorvelStation's application object. An exception that leaves an
// event handler is caught here, at the event loop, and handed to the exception handler (the
// main window's while it exists); the program goes on.
#include <QApplication>

#include <functional>
#include <string>

namespace Station {

class CStationApplication : public QApplication {
public:
    using THandler = std::function<void(const std::string& typeName, const std::string& message)>;

    CStationApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Null: the message box alone.
    static void SetExceptionHandler(THandler handler);
    // The class name of the current exception, as the log line shows it.
    static std::string CurrentExceptionType();
};

}  // namespace Station
