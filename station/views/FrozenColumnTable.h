#pragma once
// Views::CFrozenColumnTable: a table whose first column stays in view while the rest scrolls
// sideways. A second view over the same model and selection model lies over column 0 and
// follows the table's rows (heights, hidden rows, vertical position), the width of column 0 and
// the header's height; the row that holds the selection is marked in it as well. A click in the
// fixed column picks that row in the table's current column. UI thread only.
#include <QTableView>

namespace Views {

class CFrozenColumnTable : public QTableView {
    Q_OBJECT
public:
    explicit CFrozenColumnTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The view that shows column 0 (owned by the table).
    QTableView* FrozenColumn() const { return m_Frozen; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutFrozen();
    void HideOtherColumns();
    void FollowRow(int row, int size);

    QTableView* m_Frozen;
};

}  // namespace Views
