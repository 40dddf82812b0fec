#include "foundation/widgets/ForegroundWork.h"

#include "foundation/SystemHelper/ProgramEnd.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Helper {

namespace {

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A click or key let through to the windows under the work would start other work on top of it
// or close the window it builds in.
class CForegroundWork::CInputShield : public QObject {
public:
    CInputShield() : m_ModalAtStart(QApplication::activeModalWidget()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsOperatorInput(event->type())) return QObject::eventFilter(watched, event);
        QWidget* modal = QApplication::activeModalWidget();
        return modal == nullptr || modal == m_ModalAtStart.data();
    }

private:
    QPointer<QWidget> m_ModalAtStart;
};

CForegroundWork::CForegroundWork() {
    SystemHelper::EnterForegroundWork();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_Shield = std::make_unique<CInputShield>();
        app->installEventFilter(m_Shield.get());
    }
    m_SinceStep.start();
}

CForegroundWork::~CForegroundWork() {
    m_Shield.reset();
    SystemHelper::LeaveForegroundWork();
}

void CForegroundWork::Step() {
    if (!m_Shield || m_SinceStep.elapsed() < kStepMs) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_SinceStep.restart();
}

}  // namespace Helper
