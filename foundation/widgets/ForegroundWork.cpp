#include "foundation/widgets/ForegroundWork.h"

#include "foundation/SystemHelper/ProgramEnd.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>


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

constexpr const char* kRunsUnderWork = "torvelRunsUnderForegroundWork";
constexpr const char* kHeld = "torvelHeldUnderForegroundWork";

QWidget* WidgetOf(QObject* object) {
    for (; object; object = object->parent())
        if (object->isWidgetType()) return static_cast<QWidget*>(object);
    return nullptr;
}

}  // namespace

// A click or key let through to the windows under the work would start other work on top of it
// or close the window it builds in; a tick of the program's timers would run the work of the
// windows (a refresh reads the database under the report's cursor, a message box opens over it).
class CForegroundWork::CInputShield : public QObject {
public:
    explicit CInputShield(QWidget* host) : m_ModalAtStart(QApplication::activeModalWidget()), m_Host(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) return Hold(watched);
        if (!IsOperatorInput(event->type())) return QObject::eventFilter(watched, event);
        if (InsideHost(watched)) return false;
        QWidget* modal = QApplication::activeModalWidget();
        return modal == nullptr || modal == m_ModalAtStart.data();
    }

private:
    bool InsideHost(QObject* watched) const {
        if (!m_Host) return false;
        QWidget* host = m_Host->window();
        if (auto* window = qobject_cast<QWindow*>(watched)) return window == host->windowHandle();
        QWidget* widget = WidgetOf(watched);
        return widget && widget->window() == host;
    }
    // Inside a window opened over the work since it began: the close's question.
    bool InsideNewWindow(QObject* watched) const {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* widget = WidgetOf(watched);
        return modal && modal != m_ModalAtStart.data() && widget && widget->window() == modal;
    }
    bool Hold(QObject* watched) {
        auto* timer = qobject_cast<QTimer*>(watched);
        if (!timer || timer->property(kRunsUnderWork).toBool() || InsideNewWindow(timer)) return false;
        // Its tick comes once the build has returned (a tick that the timer no longer has, stopped
        // or started again meanwhile, is not taken by it).
        if (!timer->property(kHeld).toBool()) {
            timer->setProperty(kHeld, true);
            SystemHelper::AfterReportBuild([guarded = QPointer<QTimer>(timer)] {
                if (!guarded) return;
                guarded->setProperty(kHeld, QVariant());
                if (guarded->isActive())
                    QCoreApplication::postEvent(guarded, new QTimerEvent(guarded->timerId()));
            });
        }
        return true;
    }

    QPointer<QWidget> m_ModalAtStart;
    QPointer<QWidget> m_Host;
};

CForegroundWork::CForegroundWork(QWidget* host) {
    SystemHelper::EnterForegroundWork();
    SystemHelper::EnterReportBuild();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_Shield = std::make_unique<CInputShield>(host);
        app->installEventFilter(m_Shield.get());
    }
}

CForegroundWork::~CForegroundWork() {
    m_Shield.reset();
    SystemHelper::LeaveForegroundWork();
    SystemHelper::LeaveReportBuild();
}

void RunsUnderForegroundWork(QTimer* timer) {
    timer->setProperty(kRunsUnderWork, true);
}

void CForegroundWork::Step(bool atOnce) {
    // The first step takes them at once: the work's window shows what it does from the start.
    if (!m_Shield || (!atOnce && m_SinceStep.isValid() && m_SinceStep.elapsed() < kStepMs)) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_SinceStep.restart();
}

}  // namespace Helper
