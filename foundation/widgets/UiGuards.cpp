/*
 * Changes application-wide or per-widget display state in constructors and puts it back in
 * destructors, so the block's scope decides how long it holds. The cursor guards work on Qt's
 * stack of override cursors: one pushes and pops a single entry, the other empties the stack and
 * refills it. The refill helper lays out an item view before asking for the repaint.
 */
#include "foundation/widgets/UiGuards.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

namespace Helper {

void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void RepaintRefilled(QWidget* control) {
    if (!control) return;
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        // The rows a refill reports reach the viewport's dirty region only in part: the whole
        // viewport is painted again from the new layout.
        view->doItemsLayout();
        view->viewport()->update();
    }
    control->update();
}

CCursorGuard::CCursorGuard() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProcessPendingEvents();
}

CCursorGuard::~CCursorGuard() {
    QApplication::restoreOverrideCursor();
    ProcessPendingEvents();
}

CModalCursorGuard::CModalCursorGuard() {
    while (const QCursor* cursor = QApplication::overrideCursor()) {
        // Copied before the pop, since the pointer refers to the stack entry that the next line
        // removes.
        m_Lifted.push_back(*cursor);
        QApplication::restoreOverrideCursor();
    }
}

CModalCursorGuard::~CModalCursorGuard() {
    for (auto it = m_Lifted.rbegin(); it != m_Lifted.rend(); ++it) QApplication::setOverrideCursor(*it);
}

CListViewWidthGuard::CListViewWidthGuard(QTreeWidget* list) : m_List(list) {
    if (!list) return;
    const int n = list->columnCount();
    m_Widths.reserve(n);
    for (int i = 0; i < n; ++i) m_Widths.push_back(list->columnWidth(i));
}

CListViewWidthGuard::~CListViewWidthGuard() {
    if (!m_List) return;
    QHeaderView* header = m_List->header();
    // The refill may have changed the column count: with 5 widths saved and 3 columns now, 3 are
    // written back.
    const int n = std::min<int>(m_List->columnCount(), static_cast<int>(m_Widths.size()));
    for (int i = 0; i < n; ++i) {
        if (header && header->sectionResizeMode(i) == QHeaderView::ResizeToContents)
            m_List->resizeColumnToContents(i);
        else
            m_List->setColumnWidth(i, m_Widths[i]);
    }
}

CFocusGuard::CFocusGuard() : m_Focus(QApplication::focusWidget()) {}

CFocusGuard::~CFocusGuard() {
    if (m_Focus) m_Focus->setFocus();
}

}  // namespace Helper
