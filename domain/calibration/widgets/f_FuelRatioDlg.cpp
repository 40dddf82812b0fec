/*
 * Edits one tank's calibration table in a grid and stores it in the database. SetFuelRatios
 * attaches the caller's object, FillGrid copies its points into cells, and the delegate checks an
 * edit before the cell takes it. OK and Apply share one path: ReadRows turns cells into points,
 * CheckTable tests them, and Apply journals and saves them in one transaction. Cells filled from
 * the table carry the exact number beside the rounded text, so values the user leaves alone keep
 * their precision. The attached object is not owned and must stay alive while the dialog uses it.
 */
#include "domain/calibration/widgets/f_FuelRatioDlg.h"

#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <fmt/format.h>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tolerance for calling two levels or two readings equal, and for recognising the -1 marker in
// ReadRows.
constexpr double kEps = static_cast<double>(1e-12f);
// The exact value behind a cell whose text shows it rounded.
constexpr int kExactRole = Qt::UserRole + 1;

// "0.##": at most two decimals, no trailing zeros, the user's decimal separator and no grouping,
// so that a reading of 3180 is not shown as "3 180".
QString FormatValue(double value)
{
    // ReadRows calls this again to tell whether a cell still shows its stored value, so the format
    // has to be the same in both places: 12.3456 is shown as 12.35 and recognised by that text.
    return QString::fromStdString(Helper::UserNumber("0.##", value));
}

bool ParseValue(const QString& text, double& value)
{
    return Helper::ReadUserNumber(text, value);
}

}  // namespace

// Validates an edited cell before its text is taken, and forgets the exact value behind it.
class CFuelRatioCellDelegate : public QStyledItemDelegate {
public:
    // The dialog is also the Qt parent and thus deletes the delegate; a view does not take
    // ownership of the delegate it is given.
    explicit CFuelRatioCellDelegate(TfrmFuelRatioDlg* dlg) : QStyledItemDelegate(dlg), m_Dlg(dlg) {}

    // A refused text returns before the model is touched, so the cell keeps both its old text and
    // its exact value.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* edit = qobject_cast<QLineEdit*>(editor);
        const QString text = edit ? edit->text() : QString();
        if (!m_Dlg->sgTableCellValidate(text))
            return;
        // The text goes in first: any change of the item refills the open editor from the item.
        const bool changed = text != model->data(index, Qt::EditRole).toString();
        QStyledItemDelegate::setModelData(editor, model, index);
        // Without this an old number could come back. Say the cell holds 12.3456: the user types
        // 12.4, then later 12.35. That text equals the rounded old value, and ReadRows would save
        // 12.3456. An editor closed without a change keeps the exact value.
        if (changed)
            model->setData(index, QVariant(), kExactRole);
    }

private:
    TfrmFuelRatioDlg* m_Dlg;
};

const int TfrmFuelRatioDlg::kTitleBarExtras = 140;

TfrmFuelRatioDlg::TfrmFuelRatioDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle("Коэффициенты нормировки бака");
    // Wide enough for the whole caption in a bold title bar beside the icon and three buttons:
    // a narrower window has its title cut in the middle.
    QFont titleFont = font();
    titleFont.setBold(true);
    resize(std::max(281, QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarExtras), 453);

    // Starts with one empty row so that there is a cell to type in; FillGrid and actDelExecute
    // keep at least one row too.
    sgTable = new QTableWidget(1, 2, this);
    sgTable->setObjectName("sgTable");
    sgTable->setHorizontalHeaderLabels({"Литры", "Показания\nдатчика"});
    QFont bold = sgTable->horizontalHeader()->font();
    bold.setBold(true);
    sgTable->horizontalHeader()->setFont(bold);
    sgTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    sgTable->horizontalHeader()->setMinimumHeight(42);
    sgTable->setColumnWidth(0, 130);
    sgTable->setColumnWidth(1, 130);
    sgTable->setWordWrap(true);
    sgTable->setItemDelegate(new CFuelRatioCellDelegate(this));
    sgTable->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(41);
    btnOk = new QPushButton("OK", panel);
    btnOk->setObjectName("btnOk");
    Button2 = new QPushButton("Отмена", panel);
    Button2->setObjectName("Button2");
    btnApply = new QPushButton("Применить", panel);
    btnApply->setObjectName("btnApply");
    // Stays off until a cell edit is submitted or a row is inserted or removed.
    btnApply->setEnabled(false);
    auto* buttons = new QHBoxLayout(panel);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(Button2);
    buttons->addWidget(btnApply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sgTable);
    layout->addWidget(panel);

    actInsert = new QAction("Добавить строку", this);
    actInsert->setObjectName("actInsert");
    actInsert->setShortcut(Qt::Key_Insert);
    actInsert->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actDel = new QAction("Удалить строку", this);
    actDel->setObjectName("actDel");
    actDel->setShortcut(Qt::Key_Delete);
    actDel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context is measured from the widgets an action is added to. Adding both actions
    // to the table is what makes Insert and Delete work while the table has the focus.
    sgTable->addAction(actInsert);
    sgTable->addAction(actDel);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction(actInsert);
    PopupMenu1->addAction(actDel);

    connect(actInsert, &QAction::triggered, this, &TfrmFuelRatioDlg::actInsertExecute);
    connect(actDel, &QAction::triggered, this, &TfrmFuelRatioDlg::actDelExecute);
    connect(btnOk, &QPushButton::clicked, this, &TfrmFuelRatioDlg::btnOkClick);
    // Drops only what the grid holds now. Rows stored earlier with Apply remain stored, and
    // IsApplied stays true.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &TfrmFuelRatioDlg::btnApplyClick);
    // The table is a scroll area, which reports the menu position in viewport coordinates, so the
    // viewport has to do the mapping; the table itself would be off by its headers.
    connect(sgTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(sgTable->viewport()->mapToGlobal(pos)); });

    ResetGridRowHeights();
}

TfrmFuelRatioDlg::~TfrmFuelRatioDlg() = default;

void TfrmFuelRatioDlg::ShowMessage(const QString& text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

// With null the grid is left as it is, and Apply returns false without a message.
void TfrmFuelRatioDlg::SetFuelRatios(Device::CFuelRatiosRef* fuelRatios)
{
    m_FuelRatios = fuelRatios;
    FillGrid();
}

// Gives a default-constructed table when none is attached. Edits not yet applied are not in the
// copy.
Device::CFuelRatiosRef TfrmFuelRatioDlg::FuelRatios() const
{
    return m_FuelRatios ? *m_FuelRatios : Device::CFuelRatiosRef();
}

void TfrmFuelRatioDlg::FillGrid()
{
    if (!m_FuelRatios)
        return;
    Device::CFuelRatiosRef::TPoints points;
    {
        // The lock is held only while the points are copied; the cells are built from the copy
        // after it is released.
        SystemHelper::CCSGuard guard(m_FuelRatios->Lock());
        points = m_FuelRatios->Points();
    }
    sgTable->clearContents();
    sgTable->setRowCount(std::max<int>(static_cast<int>(points.size()), 1));
    for (int row = 0; row < static_cast<int>(points.size()); ++row) {
        const double values[2] = {points[row].GasLevel, points[row].Ratio};
        for (int col = 0; col < 2; ++col) {
            auto* item = new QTableWidgetItem(FormatValue(values[col]));
            // Keeps the unrounded number with the cell for ReadRows to pick up.
            item->setData(kExactRole, values[col]);
            sgTable->setItem(row, col, item);
        }
    }
    ResetGridRowHeights();
}

// Rows added by insertRow or setRowCount come with the header's default height, so this runs again
// after each fill, insertion or removal.
void TfrmFuelRatioDlg::ResetGridRowHeights()
{
    for (int row = 0; row < sgTable->rowCount(); ++row)
        sgTable->setRowHeight(row, 21);
}

bool TfrmFuelRatioDlg::sgTableCellValidate(const QString& text)
{
    btnApply->setEnabled(true);
    double value = 0;
    // Blank text passes, since a cell may be emptied; whether the row is then empty or incomplete
    // is decided in ReadRows, which sees both cells.
    if (!text.trimmed().isEmpty() && !ParseValue(text, value)) {
        ShowMessage("Неправильный ввод данных.\rЧисла должны быть в формате плавающей точки");
        return false;
    }
    return true;
}

void TfrmFuelRatioDlg::actInsertExecute()
{
    // With no current cell the row is -1, which is raised to 0, so the new row goes in at index 1,
    // below the first. Its place does not affect CheckTable, which sorts a copy.
    const int current = std::max(sgTable->currentRow(), 0);
    const int column = std::max(sgTable->currentColumn(), 0);
    sgTable->insertRow(current + 1);
    sgTable->setCurrentCell(current + 1, column);
    btnApply->setEnabled(true);
    ResetGridRowHeights();
}

void TfrmFuelRatioDlg::actDelExecute()
{
    const int current = sgTable->currentRow();
    // The last remaining row is not removed, so the grid stays editable.
    if (current >= 0 && sgTable->rowCount() > 1) {
        const int column = std::max(sgTable->currentColumn(), 0);
        sgTable->removeRow(current);
        // Removing the bottom row leaves the old index past the end. With five rows and row 4
        // removed, rowCount is 4, so the current cell moves to row 3.
        if (current >= sgTable->rowCount())
            sgTable->setCurrentCell(sgTable->rowCount() - 1, column);
        btnApply->setEnabled(true);
    }
    ResetGridRowHeights();
}

// On false the vector holds just the rows read before the bad one and must not be used.
bool TfrmFuelRatioDlg::ReadRows(Device::CFuelRatiosRef::TPoints& points)
{
    points.clear();
    for (int row = 0; row < sgTable->rowCount(); ++row) {
        double values[2] = {0, 0};
        int filled = 0;
        bool readable = true;
        for (int col = 0; col < 2; ++col) {
            // A cell of an inserted row has no item until something is entered, so null counts as
            // empty text.
            const QTableWidgetItem* item = sgTable->item(row, col);
            const QString text = item ? item->text().trimmed() : QString();
            if (text.isEmpty())
                continue;
            ++filled;
            // Set by FillGrid and cleared by the delegate when the text changes, so a typed cell
            // falls through to parsing.
            const QVariant exact = item->data(kExactRole);
            // A cell still showing the stored value keeps the value's full precision.
            if (exact.isValid() && FormatValue(exact.toDouble()) == text)
                values[col] = exact.toDouble();
            else if (!ParseValue(text, values[col]))
                readable = false;
        }
        if (filled == 0)
            continue;  // an empty row is no row
        if (filled == 1 || !readable) {
            ShowMessage(QString("Строка %1 таблицы нормировок заполнена не полностью или содержит неверное число")
                            .arg(row + 1));
            sgTable->setCurrentCell(row, 0);
            return false;
        }
        // -1 stands for "no value" in a calibration row: such a row is left out, as an empty one.
        if (Helper::IsEqual(values[0], -1, kEps) || Helper::IsEqual(values[1], -1, kEps))
            continue;
        points.emplace_back(0, values[0], values[1]);
    }
    return true;
}

// Compares neighbours in a sorted copy, so the caller's order is untouched; this relies on
// CFuelRatio's ordering to put equal levels side by side. For levels 0, 50, 100 with readings 100,
// 300, 200 the steps are +1 and then -1, and the message names levels 50 and 100.
bool TfrmFuelRatioDlg::CheckTable(const Device::CFuelRatiosRef::TPoints& points)
{
    if (points.size() < 3)
        return true;
    auto sorted = points;
    std::sort(sorted.begin(), sorted.end());
    int direction = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const Device::CFuelRatio& prev = sorted[i - 1];
        const Device::CFuelRatio& cur = sorted[i];
        if (Helper::IsEqual(prev.GasLevel, cur.GasLevel, kEps)) {
            ShowMessage(QString::fromStdString(fmt::format(
                "В таблице нормировок несколько раз встречается одно и то же значение уровня {:.6f}, чего быть не должно",
                cur.GasLevel)));
            return false;
        }
        // Only adjacent readings need comparing: if equal ones lie further apart, as in 100, 300,
        // 100, the readings must have turned between them, and the direction test refuses the
        // table.
        if (Helper::IsEqual(prev.Ratio, cur.Ratio, kEps)) {
            ShowMessage(QString::fromStdString(fmt::format(
                "В таблице нормировок несколько раз встречается одно и то же значение датчика {:.6f}, чего быть не должно",
                prev.Ratio)));
            return false;
        }
        const int step = cur.Ratio > prev.Ratio ? 1 : -1;
        // The first pair sets the direction that the later pairs must keep; both rising and
        // falling sensors are accepted.
        if (direction == 0) {
            direction = step;
        } else if (step != direction) {
            ShowMessage(QString::fromStdString(
                fmt::format("Показания датчиков должны либо постоянно убывать, либо постоянно возрастать. "
                            "Проверьте показывания для уровней {:.6f} и {:.6f}",
                            prev.GasLevel, cur.GasLevel)));
            return false;
        }
    }
    return true;
}

bool TfrmFuelRatioDlg::Apply()
{
    if (!m_FuelRatios)
        return false;
    Device::CFuelRatiosRef::TPoints points;
    if (!ReadRows(points))
        return false;
    if (!CheckTable(points))
        return false;
    // An unchanged table counts as success but is neither written nor journaled, and m_Applied
    // keeps its value. OK then simply closes the dialog.
    if (m_FuelRatios->IsEqual(points))
        return true;

    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    // Opened before the journal entry and committed after the save, so that a failed save leaves
    // neither the rows nor the entry behind.
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    Torvel::CTorvelsRef torvels(-1);
    // Narrows the lookup to this one device; it is needed only for the name in the journal text.
    torvels.SetTorvelIdFilter(m_FuelRatios->DeviceId());
    const std::string name = torvels.ById(m_FuelRatios->DeviceId()).Name();
    Log::CLogMgr::Instance().WriteUserAction(
        303, fmt::format("Изменение таблицы нормировок бака {} для Торвела {}", m_FuelRatios->TankId() + 1, name));
    try {
        m_FuelRatios->SaveToDB(points);
        transaction->Commit();
    } catch (...) {
        // The table was reloaded inside the transaction that is now rolled back.
        m_FuelRatios->Clear();
        // Passing the error on skips m_Applied, so a failed save does not make IsApplied true, and
        // ApplyShowingErrors gets the text to show.
        throw;
    }
    m_Applied = true;
    return true;
}

bool TfrmFuelRatioDlg::ApplyShowingErrors()
{
    // Errors must not travel through the event loop: show them here.
    try {
        return Apply();
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return false;
    }
}

// A refusal or an error leaves the dialog open with the rows as typed, ready to be corrected.
void TfrmFuelRatioDlg::btnOkClick()
{
    if (ApplyShowingErrors())
        accept();
}

void TfrmFuelRatioDlg::btnApplyClick()
{
    if (ApplyShowingErrors()) {
        // Shows the table as the attached object now holds it: rows that ReadRows left out
        // disappear, and typed cells get exact values again. Filling the items directly bypasses
        // the delegate, so Apply is not switched on by it.
        FillGrid();
        btnApply->setEnabled(false);
    }
}
