#pragma once
// Test::ActiveModal() is the modal window a person could act on now: the top modal widget once
// it is shown and the window system has made it the active window; null before that. Until it is
// active a key still goes to the window under it, whose shortcuts take it (Enter on a view's list
// changes the row there) while the box waits.
#include <QApplication>
#include <QWidget>

namespace Test {

inline QWidget* ActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->isActiveWindow() ? modal : nullptr;
}

}  // namespace Test
