#include "foundation/widgets/SubWindowSize.h"

#include <QEvent>

#include <algorithm>

namespace Helper {

namespace {

// Keeps one frame inside its area each time the area's viewport changes size: the main window
// made smaller or larger, or the lists beside the area dragged wider.
class CKeepInsideOnResize : public QObject {
public:
    explicit CKeepInsideOnResize(QMdiSubWindow* frame) : QObject(frame), m_Frame(frame) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) KeepInsideArea(m_Frame, m_Frame->mdiArea());
        return false;
    }

private:
    QMdiSubWindow* m_Frame;
};

}  // namespace

void KeepInsideArea(QMdiSubWindow* frame, const QMdiArea* area) {
    if (!frame || !area || frame->isMaximized() || frame->isMinimized()) return;
    const QSize room = area->viewport()->size();
    // An area not shown yet has no size of its own to go by.
    if (const QSize fit = frame->size().boundedTo(room); area->isVisible() && fit != frame->size()) frame->resize(fit);
    const QRect now = frame->geometry();
    const int x = std::clamp(now.x(), 0, std::max(0, room.width() - now.width()));
    const int y = std::clamp(now.y(), 0, std::max(0, room.height() - now.height()));
    if (x != now.x() || y != now.y()) frame->move(x, y);
}

void GiveNormalSize(QMdiSubWindow* frame, const QMdiArea* area) {
    QSize size = area->viewport()->size() * 3 / 4;
    if (size.width() < 480 || size.height() < 320) size = size.expandedTo(QSize(800, 560));
    frame->resize(size);
    KeepInsideArea(frame, area);
}

void KeepInsideWhenRestored(QMdiSubWindow* frame) {
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame,
                     [frame](Qt::WindowStates before, Qt::WindowStates now) {
                         const Qt::WindowStates away = Qt::WindowMaximized | Qt::WindowMinimized;
                         if ((before & away) && !(now & away)) KeepInsideArea(frame, frame->mdiArea());
                     });
    if (QMdiArea* area = frame->mdiArea()) area->viewport()->installEventFilter(new CKeepInsideOnResize(frame));
}

}  // namespace Helper
