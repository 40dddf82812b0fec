#include "station/views/FrozenColumnTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace Views {

namespace {

// Marks every row that holds a selected cell: the selected cell itself lies in another column.
class CSelectedRowMark : public QStyledItemDelegate {
public:
    CSelectedRowMark(const QTableView* table, QObject* parent) : QStyledItemDelegate(parent), m_Table(table) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QItemSelectionModel* selection = m_Table->selectionModel();
        if (selection && selection->rowIntersectsSelection(index.row(), index.parent()))
            option->state |= QStyle::State_Selected;
    }

private:
    const QTableView* m_Table;
};

}  // namespace

CFrozenColumnTable::CFrozenColumnTable(QWidget* parent) : QTableView(parent), m_Frozen(new QTableView(this)) {
    m_Frozen->setObjectName("FrozenColumn");
    m_Frozen->setFocusPolicy(Qt::NoFocus);
    m_Frozen->verticalHeader()->hide();
    m_Frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Frozen->setFrameShape(QFrame::NoFrame);
    m_Frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Its clicks are the table's (see eventFilter); a click on its header would select the
    // whole column in the shared selection.
    m_Frozen->setSelectionMode(QAbstractItemView::NoSelection);
    m_Frozen->horizontalHeader()->setSectionsClickable(false);
    m_Frozen->setItemDelegate(new CSelectedRowMark(this, m_Frozen));
    m_Frozen->viewport()->installEventFilter(this);
    viewport()->stackUnder(m_Frozen);
    // Per pixel, so that a column scrolled to the left edge can stop just right of column 0.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    horizontalHeader()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column == 0) LayOutFrozen();
    });
    connect(m_Frozen->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column == 0 && columnWidth(0) != size) setColumnWidth(0, size);
    });
    // A hidden row is one of height 0 to the header: the fixed column follows both.
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { FollowRow(row, size); });
    // The table leads: the fixed column hands its wheel to the table and only follows it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_Frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CFrozenColumnTable::SnapAcross);
    // The fixed column lays its rows out later than the table: it takes the table's position then.
    connect(m_Frozen->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_Frozen->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
}

void CFrozenColumnTable::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    m_Frozen->setModel(model);
    m_Frozen->setSelectionModel(selectionModel());
    HideOtherColumns();
    if (!model) return;
    connect(model, &QAbstractItemModel::columnsInserted, this, &CFrozenColumnTable::HideOtherColumns);
    connect(model, &QAbstractItemModel::modelReset, this, &CFrozenColumnTable::HideOtherColumns);
    const auto repaint = [this] { m_Frozen->viewport()->update(); };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, m_Frozen, repaint);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, m_Frozen, repaint);
    LayOutFrozen();
}

void CFrozenColumnTable::HideOtherColumns() {
    if (!model()) return;
    for (int c = 1; c < model()->columnCount(); ++c) m_Frozen->setColumnHidden(c, true);
    m_Frozen->setColumnHidden(0, false);
}

void CFrozenColumnTable::FollowRow(int row, int size) {
    if (m_Frozen->rowHeight(row) != size) m_Frozen->setRowHeight(row, size);
}

void CFrozenColumnTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!index.isValid()) return;
    // Column 0 is always in view: scrolling to it moves the rows only.
    if (index.column() == 0) {
        horizontalScrollBar()->setValue(across);
        return;
    }
    const int hidden = columnWidth(0) - columnViewportPosition(index.column());
    if (hidden > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void CFrozenColumnTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    LayOutFrozen();
}

void CFrozenColumnTable::updateGeometries() {
    // The table sets the sideways range anew, cutting a position past its own end: the last
    // stop may lie there, and the table scrolls on to it.
    QScrollBar* across = horizontalScrollBar();
    const int before = across->value();
    m_Snapping = true;
    QTableView::updateGeometries();
    if (across->maximum() > 0) {
        const std::vector<int> stops = ColumnStops();
        const auto stop = std::lower_bound(stops.begin(), stops.end(), across->maximum());
        if (stop != stops.end() && *stop != across->maximum()) across->setMaximum(*stop);
    }
    m_Snapping = false;
    if (across->value() != before) across->setValue(std::min(before, across->maximum()));
    LayOutFrozen();
}

std::vector<int> CFrozenColumnTable::ColumnStops() const {
    std::vector<int> stops;
    const QHeaderView* header = horizontalHeader();
    if (!model() || header->count() < 1) return stops;
    const int edge = columnWidth(0);
    for (int c = 1; c < header->count(); ++c)
        if (!isColumnHidden(c)) stops.push_back(header->sectionPosition(c) - edge);
    stops.push_back(header->length() - edge);  // past the last column
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

void CFrozenColumnTable::SnapAcross(int value) {
    if (m_Snapping) return;
    const std::vector<int> stops = ColumnStops();
    const auto above = std::lower_bound(stops.begin(), stops.end(), value);
    if (stops.empty() || (above != stops.end() && *above == value)) {
        m_Across = value;
        return;
    }
    const int next = above == stops.end() ? stops.back() : *above;
    const int previous = above == stops.begin() ? stops.front() : *(above - 1);
    // A drag stops at the nearest column; a step, a page, the wheel or a call go on in their
    // direction to the next one.
    int target;
    if (horizontalScrollBar()->isSliderDown()) target = value - previous <= next - value ? previous : next;
    else target = value > m_Across ? next : previous;
    target = std::clamp(target, horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum());
    m_Snapping = true;
    horizontalScrollBar()->setValue(target);
    m_Snapping = false;
    m_Across = horizontalScrollBar()->value();
}

bool CFrozenColumnTable::IsSelectable(int row, int column) const {
    if (isRowHidden(row) || isColumnHidden(column)) return false;
    const Qt::ItemFlags flags = model()->flags(model()->index(row, column, rootIndex()));
    return (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsSelectable);
}

QModelIndex CFrozenColumnTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!next.isValid() || !model() || IsSelectable(next.row(), next.column())) return next;
    // A cell that cannot be selected is passed over in the move's direction (Home inwards from
    // the left, End from the right); Tab and Shift+Tab go on to the next or previous row.
    const bool back = action == MoveLeft || action == MovePrevious || action == MoveEnd;
    const int step = back ? -1 : 1;
    const int columns = model()->columnCount(rootIndex());
    const auto inRow = [&](int row, int from) {
        for (int c = from; c >= 0 && c < columns; c += step)
            if (IsSelectable(row, c)) return model()->index(row, c, rootIndex());
        return QModelIndex();
    };
    if (QModelIndex found = inRow(next.row(), next.column() + step); found.isValid()) return found;
    if (action == MoveNext || action == MovePrevious) {
        const int rows = model()->rowCount(rootIndex());
        for (int r = next.row() + step; r >= 0 && r < rows; r += step)
            if (QModelIndex found = inRow(r, back ? columns - 1 : 0); found.isValid()) return found;
    }
    return currentIndex();
}

bool CFrozenColumnTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader() && event->type() == QEvent::Resize) LayOutFrozen();
    if (watched == m_Frozen->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // The row is picked in the column the table stands in, and the table stays
                // where it was scrolled sideways.
                const QModelIndex at = m_Frozen->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (at.isValid() && model()) {
                    const int column =
                        currentIndex().isValid() ? currentIndex().column() : std::min(1, model()->columnCount() - 1);
                    const int across = horizontalScrollBar()->value();
                    setCurrentIndex(model()->index(at.row(), column));
                    horizontalScrollBar()->setValue(across);
                    setFocus(Qt::MouseFocusReason);
                }
                return true;
            }
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                return true;
            case QEvent::Wheel:
                QCoreApplication::sendEvent(viewport(), event);
                return true;
            default:
                break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void CFrozenColumnTable::LayOutFrozen() {
    QHeaderView* header = horizontalHeader();
    QHeaderView* frozenHeader = m_Frozen->horizontalHeader();
    if (frozenHeader->height() != header->height()) frozenHeader->setFixedHeight(header->height());
    if (frozenHeader->defaultAlignment() != header->defaultAlignment())
        frozenHeader->setDefaultAlignment(header->defaultAlignment());
    if (frozenHeader->textElideMode() != header->textElideMode())
        frozenHeader->setTextElideMode(header->textElideMode());
    QHeaderView* rows = m_Frozen->verticalHeader();
    if (rows->defaultSectionSize() != verticalHeader()->defaultSectionSize())
        rows->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    if (m_Frozen->wordWrap() != wordWrap()) m_Frozen->setWordWrap(wordWrap());
    if (m_Frozen->showGrid() != showGrid()) m_Frozen->setShowGrid(showGrid());
    if (m_Frozen->columnWidth(0) != columnWidth(0)) m_Frozen->setColumnWidth(0, columnWidth(0));
    const int left = verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
    m_Frozen->setGeometry(frameWidth() + left, frameWidth(), columnWidth(0), header->height() + viewport()->height());
    m_Frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

}  // namespace Views
