#include "foundation/widgets/ListColumns.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace Helper {

void WidenColumnsToTexts(QTreeView* list, int gap) {
    if (!list || !list->model()) return;
    QHeaderView* header = list->header();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive) continue;
        // The item view's own hint is public, the tree's override of it is not.
        const int needed =
            std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c) + gap, header->sectionSizeHint(c));
        if (needed > list->columnWidth(c)) list->setColumnWidth(c, needed);
    }
}

}  // namespace Helper
