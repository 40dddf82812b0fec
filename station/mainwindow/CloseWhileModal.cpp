/*
 * Intercepts window-system events ahead of Qt's own handling and turns a close aimed at one
 * blocked window into a queued call of that widget's close(). The constructor installs the handler
 * and the destructor removes it; every other event passes on to the base handler unchanged.
 */
#include "station/mainwindow/CloseWhileModal.h"

#include <qpa/qwindowsysteminterface_p.h>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>

namespace Station {

class CCloseWhileModal::CHandler : public QWindowSystemEventHandler {
public:
    explicit CHandler(QWidget* window) : m_Window(window) {}

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type == QWindowSystemInterfacePrivate::Close) {
            auto* close = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event);
            QWindow* modal = QGuiApplication::modalWindow();
            // windowHandle() is null until the widget has a native window, so close->window is
            // tested first: two nulls must not count as a match. When the modal window itself is
            // being closed, the event takes the normal path.
            if (m_Window && close->window && close->window == m_Window->windowHandle() && modal &&
                modal != close->window) {
                // Reports the close as refused for now; the queued close() decides later whether
                // the window goes.
                close->eventAccepted = false;
                // Asked from the event loop, not from inside the toolkit's event delivery; a second
                // request while the question is up changes nothing.
                if (!m_Asking) {
                    m_Asking = true;
                    QMetaObject::invokeMethod(
                        m_Window,
                        [this] {
                            const QPointer<QWidget> window = m_Window;
                            if (window) window->close();
                            m_Asking = false;
                        },
                        Qt::QueuedConnection);
                }
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    QPointer<QWidget> m_Window;
    bool m_Asking = false;
};

CCloseWhileModal::CCloseWhileModal(QWidget* window) : m_Handler(std::make_unique<CHandler>(window)) {
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(m_Handler.get());
}

CCloseWhileModal::~CCloseWhileModal() {
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(m_Handler.get());
}

}  // namespace Station
