#pragma once
// Column widths of item views that keep their texts whole.
class QTreeView;

namespace Helper {

// Widens each interactive column of the list whose header or item texts need more room than
// it has (the view's own size hint: the rows in view and up to a thousand more); never
// narrows a column, so the widths the operator chose stay.
void WidenColumnsToTexts(QTreeView* list);

}  // namespace Helper
