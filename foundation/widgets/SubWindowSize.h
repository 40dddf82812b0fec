#pragma once
// The size a sub-window of the main window's area comes back to when it is restored from
// maximised.
#include <QMdiArea>
#include <QMdiSubWindow>

namespace Helper {

// A sub-window restores the size it had before it was maximised: one opened maximised straight
// away would come back as a bare frame of a few pixels. Three quarters of the area make a window
// to work in and to move about; an area not laid out yet gives a screenful.
inline void GiveNormalSize(QMdiSubWindow* frame, const QMdiArea* area) {
    QSize size = area->viewport()->size() * 3 / 4;
    if (size.width() < 480 || size.height() < 320) size = size.expandedTo(QSize(800, 560));
    frame->resize(size);
}

}  // namespace Helper
