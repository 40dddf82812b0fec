#pragma once
// Views::CFrozenColumnTable: a table whose first column stays in view while the rest scrolls
// sideways. A second view over the same model and selection model lies over column 0 and
// follows the table's rows (heights, hidden rows, vertical position), the width of column 0 and
// the header's height; the row that holds the selection is marked in it as well. A click in the
// fixed column picks that row in the table's current column. Scrolled sideways, the table stops
// only where a column starts right at the fixed column's edge, so no part of a column shows
// beside it; the cursor keys pass over cells that cannot be selected. UI thread only.
#include <QTableView>

#include <vector>

namespace Views {

class CFrozenColumnTable : public QTableView {
    Q_OBJECT
public:
    explicit CFrozenColumnTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The view that shows column 0 (owned by the table).
    QTableView* FrozenColumn() const { return m_Frozen; }

    // The sideways positions at which a column starts at the fixed column's edge, ascending.
    std::vector<int> ColumnStops() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void LayOutFrozen();
    void HideOtherColumns();
    void FollowRow(int row, int size);
    void SnapAcross(int value);
    bool IsSelectable(int row, int column) const;

    QTableView* m_Frozen;
    int m_Across = 0;  // the sideways position last stopped at
    bool m_Snapping = false;
};

}  // namespace Views
