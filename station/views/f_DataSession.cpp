/*
 * Shows the points of the document's series in a table and writes corrections back. FillGrid loads
 * the model, fits the columns and selects the current point; it runs at construction and on every
 * refresh. Selection travels both ways: a cell chosen here sets the document's current point, and
 * a point chosen in another view selects its row. An edit goes from the model's OnEdit callback to
 * sgDataCellValidate, which stores the point with its journal entry and then refreshes the
 * document.
 */
#include "station/views/f_DataSession.h"

#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/system/Exception.h"
#include "station/document/TorvelDoc.h"
#include "station/views/DataSessionModel.h"
#include "station/views/ViewHelpers.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRightChangeData = 1;
constexpr int kHeaderHeight = 50;
constexpr int kActionPointChanged = 501;
// Starting widths in pixels, one for each model column in order; FitColumns may widen them later.
const int kWidths[Views::CDataSessionModel::kColumns] = {120, 80, 80, 50, 80, 80, 80, 80, 80, 80, 90, 80,
                                                          80,  80, 80, 80, 80, 160, 160, 80, 40, 80, 120};

// The engine's column is fixed: a press in it ticks its box where the box can be ticked, and
// never moves the selection there.
class CEngineBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        // The press is consumed anywhere in a tickable cell, not just on the box. Other events,
        // the button's release among them, go on to the base class.
        if (press && (index.flags() & Qt::ItemIsUserCheckable)) return true;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

std::string Printf(const char* format, double a, double b) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

TfrmDataSession::TfrmDataSession(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmDataSession");
    SetCaption("Данные измерения");
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(0, 0, 1, 1);
    sgData = new Views::CFrozenColumnTable(this);
    sgData->setObjectName("sgData");
    layout->addWidget(sgData);
    m_Model = new Views::CDataSessionModel(this);
    sgData->setModel(m_Model);
    // Row headers: the user sizes a row by its header's lower edge.
    sgData->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgData->verticalHeader()->setDefaultSectionSize(21);
    sgData->horizontalHeader()->setFixedHeight(kHeaderHeight);
    sgData->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    sgData->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    sgData->setWordWrap(true);
    sgData->setTabKeyNavigation(true);
    sgData->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table does not take ownership of a column delegate, so the delegate is made its child to
    // be deleted with it.
    sgData->setItemDelegateForColumn(Views::CDataSessionModel::kEngineColumn, new CEngineBoxDelegate(sgData));
    for (int c = 0; c < Views::CDataSessionModel::kColumns; ++c) sgData->setColumnWidth(c, kWidths[c]);
    QPalette palette = sgData->palette();
    palette.setColor(QPalette::Highlight, QColor(0xB6, 0xCB, 0xEA));  // 15387318 as a Windows colour
    palette.setColor(QPalette::HighlightedText, Qt::black);
    sgData->setPalette(palette);

    // The right is read once, when the view is built. It decides both the model's editable state
    // and the triggers that open an editor, and the two must agree.
    m_CanEdit = Secure::CAccessWarden::Instance().ActiveUser().IsAccess(kRightChangeData);
    m_Model->SetEditable(m_CanEdit);
    sgData->setEditTriggers(m_CanEdit ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
    m_Model->OnEdit = [this](int column, int row, const QString& value) { sgDataCellValidate(column, row, value); };
    // Setting a model gives the table a new selection model, so this connection has to come after
    // setModel. It is also made before the first FillGrid, whose selection therefore already
    // passes through sgDataSelectCell.
    connect(sgData->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) sgDataSelectCell(current.column(), current.row());
            });
    FillGrid(Doc().CurrentPoint());
}

TfrmDataSession::~TfrmDataSession() = default;

void TfrmDataSession::FitColumns() {
    QHeaderView* header = sgData->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    // Headers are measured in bold, so a section drawn bold still fits.
    const QFontMetrics metrics(bold);
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    // The first rows show every shape of a column's texts: dates, coordinates, sign and digits.
    const int sampled = std::min(m_Model->PointRows(), 50);
    QStyleOptionViewItem option;
    option.initFrom(sgData);
    option.font = sgData->font();
    option.features |= QStyleOptionViewItem::HasDisplay;
    int headerHeight = kHeaderHeight;
    for (int c = 0; c < Views::CDataSessionModel::kColumns; ++c) {
        const QString text = m_Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        int width = sgData->columnWidth(c);
        // Headers wrap only between words, so the longest single word sets the least width. A word
        // of 95 pixels with a margin of 10 widens a column of 80 to 105.
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
            width = std::max(width, metrics.horizontalAdvance(word) + margin);
        for (int r = 0; r < sampled; ++r)
            width = std::max(width, sgData->itemDelegate()->sizeHint(option, m_Model->index(r, c)).width() + 2);
        if (width != sgData->columnWidth(c)) sgData->setColumnWidth(c, width);
        // The height is measured with the final width, since a wider column wraps into fewer
        // lines. The 1000 is just ample room to wrap in. The header row never gets lower than
        // kHeaderHeight.
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, width - margin, 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
        headerHeight = std::max(headerHeight, wrapped.height() + margin);
    }
    if (header->height() != headerHeight) header->setFixedHeight(headerHeight);
}

void TfrmDataSession::RefreshView() {
    FillGrid(Doc().CurrentPoint());
}

void TfrmDataSession::CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) {
    // The view that caused the change already stands on the row; selecting again would scroll the
    // table under the user's hand.
    if (sender == this) return;
    const int row = m_Model->RowOfId(pointId);
    if (row >= 0) SelectRow(row);
}

void TfrmDataSession::FillGrid(int pointId) {
    // The model must be reloaded first: the row count, the column fitting and the search for the
    // point's row below all read it.
    m_Model->Reset(Doc().DataSession(), Doc().FilteredDataSession());
    const int last = m_Model->rowCount() - 1;
    // The number of points may have changed since the last fill, so a row hidden then can hold a
    // point now. All rows but the last are shown again before the last one is hidden.
    for (int r = 0; r < last; ++r) sgData->setRowHidden(r, false);
    sgData->setRowHidden(last, true);  // the empty last row
    FitColumns();
    const int row = m_Model->RowOfId(pointId);
    if (row >= 0) SelectRow(row);
}

void TfrmDataSession::SelectRow(int row) {
    if (IsClosing()) return;
    const QModelIndex index = m_Model->index(row, m_Column);
    // This fires currentChanged and so calls sgDataSelectCell. That call leaves the document alone
    // when the row's point is already current, which keeps the two from calling each other
    // endlessly.
    sgData->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // scrollTo can also shift the table sideways to reach the column, so the horizontal position
    // is kept and put back. Selecting row 10 brings row 9 to the top; row 0 has none above it and
    // is itself the target.
    const int across = sgData->horizontalScrollBar()->value();
    sgData->scrollTo(m_Model->index(std::max(0, row - 1), m_Column), QAbstractItemView::PositionAtTop);
    sgData->horizontalScrollBar()->setValue(across);
}

void TfrmDataSession::sgDataSelectCell(int column, int row) {
    if (IsClosing()) return;
    // Remembered even for a row without a point, so that a later selection coming from another
    // view stays in the user's column.
    m_Column = column;
    const int id = m_Model->RowId(row);
    // An id of 0 marks a row without a point. Passing this view as the sender lets
    // CurrentPointChanged ignore the echo.
    if (id != 0 && id != Doc().CurrentPoint()) Doc().SetCurrentPoint(id, this);
}

std::string TfrmDataSession::DataChangeText(int carId, const Device::CDeviceData& oldPoint,
                                            const Device::CDeviceData& newPoint) {
    const std::string car = Doc().UserCars().ById(carId).FullName();
    std::string text = "Изменение данных за время " + Helper::FormatDateTime("dd.mm.yy hh:nn:ss", newPoint.Time()) +
                       " на машине " + car;
    std::vector<std::string> items;
    // Only values that differ by at least 1e-12 are listed, each as new then old. Changing level 1
    // from 40 to 42.5 gives one item with 42.5 and 40 at six decimals; with no difference the
    // brackets are left out too.
    if (std::fabs(newPoint.Level1() - oldPoint.Level1()) >= 1e-12)
        items.push_back(Printf("Новый уровень 1: %lf, Старый уровень 1: %lf", newPoint.Level1(), oldPoint.Level1()));
    if (std::fabs(newPoint.Level2() - oldPoint.Level2()) >= 1e-12)
        items.push_back(Printf("Новый уровень 2: %lf, Старый уровень 2: %lf", newPoint.Level2(), oldPoint.Level2()));
    if (std::fabs(newPoint.Path() - oldPoint.Path()) >= 1e-12)
        items.push_back(Printf("Новый пробег: %lf, Старый пробег: %lf", newPoint.Path(), oldPoint.Path()));
    if (!items.empty()) {
        text += " (";
        for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
        text += ")";
    }
    return text;
}

void TfrmDataSession::sgDataCellValidate(int column, int row, const QString& value) {
    Device::CDataSession* series = Doc().DataSession();
    const int id = m_Model->RowId(row);
    // Only columns 1 to 3 can be corrected: level 1, level 2 and the distance, in the order of the
    // setters below. Edits elsewhere, or in a row without a point, are ignored silently.
    if (!series || id == 0 || column < 1 || column > 3) return;
    Device::CDeviceData oldPoint;
    {
        auto it = series->Find(id);
        if (it == series->End()) return;
        // A copy is kept because the journal text needs the old values beside the new ones.
        oldPoint = *it;
    }
    double number = 0;
    if (!Helper::ReadUserNumber(value, number)) {
        Helper::ShowError("'" + value.toStdString() + "' is not a valid floating point value", this);
        return;
    }
    Device::CDeviceData newPoint = oldPoint;
    if (column == 1) newPoint.SetLevel1(number);
    if (column == 2) newPoint.SetLevel2(number);
    if (column == 3) newPoint.SetPath(number);
    // Retyping the same value ends here, with no journal entry, no write and no refresh.
    if (newPoint == oldPoint) return;
    try {
        // The journal entry and the point's write commit together: a failed write leaves no
        // entry claiming it.
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        Log::CLogMgr::Instance().WriteUserAction(kActionPointChanged,
                                                 DataChangeText(series->CarId(), oldPoint, newPoint));
        series->UpdateItem(newPoint);
        // An exception from the journal or the update skips this line and goes to the handler
        // below.
        transaction->Commit();
    } catch (const System::Exception& e) {
        // A refused or failed write (a point of archived days, the database's error) is told
        // here, while the cell's editor waits: it then closes on the stored value, as an error
        // thrown through the editor's commit would leave it open with the typed one.
        Helper::ShowErrorBox(e, this);
        return;
    }
    // Reached only after a successful commit; a failed write has returned above and leaves the
    // document as it was shown.
    Doc().Refresh();
}
