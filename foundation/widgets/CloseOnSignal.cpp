#include "foundation/widgets/CloseOnSignal.h"

#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"
#include "foundation/widgets/ForegroundWork.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace Helper {

namespace {

// The innermost pop-up or modal window cancelled; false when none is up.
bool CancelInnermost() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }
    return false;
}

// One dialog per step: the loop of the innermost ends first, then the next one's.
void CloseStep(const std::function<void()>& closeMain) {
    if (CancelInnermost()) return;
    if (closeMain)
        closeMain();
    else
        QApplication::closeAllWindows();
}

}  // namespace

void CancelModalDialogs() {
    static QTimer* timer = nullptr;
    if (!CancelInnermost() || timer) return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    RunsUnderForegroundWork(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (CancelInnermost()) return;
        timer->deleteLater();
        timer = nullptr;
    });
    timer->start();
}

void CloseOnQuitSignals(std::function<void()> closeMain) {
    // The program's own close is its end as well: the bound runs from the main loop's end.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { SystemHelper::BeginEnd(); });
    SystemHelper::InstallQuitSignals([closeMain](int) {
        static QTimer* timer = nullptr;
        if (timer) return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(50);
        RunsUnderForegroundWork(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [closeMain] { CloseStep(closeMain); });
        timer->start();
        CloseStep(closeMain);
    });
}

}  // namespace Helper
