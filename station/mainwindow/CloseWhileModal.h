#pragma once
// Station::CCloseWhileModal: the window manager's close of a window (its title-bar button, a
// desktop's "close window", wmctrl -c) reaches the window also while a modal dialog works. The
// toolkit drops such a close for a window a modal dialog blocks, so the program would neither
// ask nor end; here the request is handed to the window's close instead, which asks as when idle.
// One per window, main thread; it must live no longer than the application.
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Station {

class CCloseWhileModal {
public:
    explicit CCloseWhileModal(QWidget* window);
    ~CCloseWhileModal();
    CCloseWhileModal(const CCloseWhileModal&) = delete;
    CCloseWhileModal& operator=(const CCloseWhileModal&) = delete;

private:
    class CHandler;
    std::unique_ptr<CHandler> m_Handler;
};

}  // namespace Station
