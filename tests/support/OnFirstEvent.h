#pragma once
// Test::COnFirstEvent: runs a function at the first event of a type that an object gets (a
// window's close, to see what it held then). Owned by the object, it goes with it.
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace Test {

class COnFirstEvent : public QObject {
public:
    COnFirstEvent(QObject* target, QEvent::Type type, std::function<void()> seen)
        : QObject(target), m_Type(type), m_Seen(std::move(seen)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_Type && m_Seen) std::exchange(m_Seen, nullptr)();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_Type;
    std::function<void()> m_Seen;
};

}  // namespace Test
