#pragma once
// Test::OnNextModal acts on the modal window that opens next, once the event loop gets there
// (inside the modal window's own loop) and the window is shown and active, as a person acts on
// what they see: a click on its cancel button, a key an operator presses (before the window is
// active a key would still reach the window under it).
//   Test::OnNextModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
//   form.btnReport->click();  // opens the dialog and returns once the action closed it
#include "tests/support/ActiveModal.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Test {

// `except`: a modal window already open that is not the one waited for.
inline void OnNextModal(std::function<void(QWidget&)> action, QWidget* except = nullptr) {
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt, except] {
        QWidget* modal = ActiveModal();
        if (modal && modal != except) {
            action(*modal);
            *attempt = nullptr;  // break the cycle
        } else {
            QTimer::singleShot(10, *attempt);
        }
    };
    QTimer::singleShot(0, *attempt);
}

}  // namespace Test
