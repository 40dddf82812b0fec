#pragma once
// What a list shows a person: the rows it lays out in its viewport, and whether the window
// holds the picture the list would paint now (a refill that was not repainted leaves an old one).
#include <QAbstractItemView>
#include <QImage>
#include <QModelIndex>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace Test {

// The first-column index of each row laid out in the viewport, top to bottom.
inline std::vector<QModelIndex> LaidOutRows(QAbstractItemView* list) {
    std::vector<QModelIndex> rows;
    int last = -1;
    for (int y = 0; y < list->viewport()->height(); ++y) {
        const QModelIndex index = list->indexAt(QPoint(4, y));
        if (!index.isValid() || index.row() == last) continue;
        last = index.row();
        rows.push_back(index.sibling(index.row(), 0));
    }
    return rows;
}

// What the window's backing store holds over the widget: what was painted, not what would be.
inline QImage Painted(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the widget paints now.
inline QImage Fresh(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace Test
