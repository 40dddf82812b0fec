#pragma once
// Column widths of item views that keep their texts whole.
class QTreeView;

namespace Helper {

// Widens each interactive column of the list whose header or item texts need more room than
// it has (the view's own size hint: the rows in view and up to a thousand more); never
// narrows a column, so the widths the operator chose stay. A gap (pixels) keeps the longest
// text of a column apart from the next column's.
void WidenColumnsToTexts(QTreeView* list, int gap = 0);

}  // namespace Helper
