#pragma once
// Test::CPaintsAfterClose collects what was painted of a window (any of its widgets, in the
// window's coordinates) after a watched dialog hid: whether the window shows itself again where
// the dialog was. Header only, for the widget tests.
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace Test {

class CPaintsAfterClose : public QObject {
public:
    explicit CPaintsAfterClose(QWidget* window) : m_Window(window) { qApp->installEventFilter(this); }
    ~CPaintsAfterClose() override { qApp->removeEventFilter(this); }
    void WatchDialog(QWidget* dialog) { m_Dialog = dialog; }
    bool Closed = false;
    QRegion Painted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == m_Dialog && event->type() == QEvent::Hide) Closed = true;
        if (Closed && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->window() == m_Window)
                Painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_Window, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* m_Window;
    QObject* m_Dialog = nullptr;
};

}  // namespace Test
