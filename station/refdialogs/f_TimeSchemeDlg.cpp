/*
 * Edits the shift start times of one car in a two-column grid and derives each shift's end from
 * the start of the next one. FillGrid takes the starts from the scheme object, cell and row
 * changes recompute the ends from the grid's texts, and StoreScheme hands the starts back to the
 * scheme. m_Pending means the grid holds changes not yet stored and is cleared by a store or an
 * import, while m_Modified stays set once anything changed. m_Filling is raised while code writes
 * cells, so that the change handler reacts to the operator only. Commands that can throw run
 * through Guard, which keeps the dialog open.
 */
#include "station/refdialogs/f_TimeSchemeDlg.h"

#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"
#include "station/refdialogs/UserCarName.h"
#include "station/refdialogs/excel/TimeSchemeWorkbook.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// In days, the unit of the date-time values here. Added to a start it lands on the next day one
// second earlier by the clock: 08:00:00 gives 07:59:59. As only the time is shown, this equals
// subtracting a second without going below zero for a start at 00:00:00.
constexpr double kShiftLength = 86399.0 / 86400.0;  // 23:59:59

// Drops the date part, so a start plus kShiftLength, which may fall on the next day, still shows
// as a plain time.
QString TimeText(double value)
{
    const Helper::DateTimeParts p = Helper::DecodeDateTime(value);
    return QTime(p.Hour, p.Minute, p.Second).toString(QStringLiteral("HH:mm:ss"));
}

// Turns a parse failure into an empty result, so that one unreadable cell is passed over by the
// callers instead of breaking off the whole recalculation or store.
std::optional<double> ParseStart(const QString& text)
{
    try {
        return Helper::TextToDateTime(text.trimmed().toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Name of the dynamic property that links the two classes below: CTypedWatch sets it on the
// picker, CTimeDelegate clears it when loading a value and reads it when writing one back.
const char* const kTyped = "TorvelTyped";

// Notes on its picker that the operator typed, cleared or stepped a value by keys; the picker's
// own notices (it tells of a time set again as it was) are no such mark.
class CTypedWatch : public QObject {
public:
    // The picker is also the QObject parent, so the watch is deleted with its editor and m_Picker
    // cannot outlive it.
    explicit CTypedWatch(QTimeEdit* picker) : QObject(picker), m_Picker(picker)
    {
        // Installed after the typed-values filter, so it sees every key first.
        picker->installEventFilter(this);
        // The picker has an inner line edit that can receive keys itself, so both are watched. A
        // key seen twice only sets the same mark again.
        if (QLineEdit* edit = picker->findChild<QLineEdit*>())
            edit->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // These keys carry no printable text, so they have to be listed by code. Tab and Enter
            // are not in the list: leaving the cell with them is no entry of a time.
            static const int kEditing[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Up,
                                           Qt::Key_Down,      Qt::Key_PageUp, Qt::Key_PageDown};
            if ((!text.isEmpty() && text.at(0).isPrint()) ||
                std::find(std::begin(kEditing), std::end(kEditing), key->key()) != std::end(kEditing))
                m_Picker->setProperty(kTyped, true);
        }
        // The key is only observed; returning true would keep it from the picker.
        return false;
    }

private:
    QTimeEdit* m_Picker;
};

// The start column's editor: a time picker. An empty cell stays empty unless the operator gave
// it a time: the picker shows 00:00:00 there, which is no start the operator chose, so the
// editor left on it unchanged, without a key typed, writes nothing.
class CTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QTimeEdit(parent);
        editor->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // Has to precede the watch: Qt calls the filter installed last first, and a key swallowed
        // by an earlier filter would leave no mark.
        Helper::AcceptTypedValues(editor);
        new CTypedWatch(editor);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const auto start = ParseStart(index.data().toString());
        static_cast<QTimeEdit*>(editor)->setTime(start ? QTime::fromString(TimeText(*start), QStringLiteral("HH:mm:ss"))
                                                       : QTime(0, 0));
        // Cleared after the value is loaded, so the mark stands only for keys pressed since then.
        editor->setProperty(kTyped, false);
    }
    // An empty cell left at 00:00:00 with no key pressed stays empty, while typing 0 there marks
    // the picker and writes 00:00:00. A cell that already had a start is written back in either
    // case; QTableWidget reports no change when the text is the same.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QTime time = static_cast<QTimeEdit*>(editor)->time();
        if (index.data().toString().isEmpty() && time == QTime(0, 0) && !editor->property(kTyped).toBool())
            return;
        model->setData(index, time.toString(QStringLiteral("HH:mm:ss")));
    }
};

}  // namespace

TfrmTimeSchemeDlg::TfrmTimeSchemeDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTimeSchemeDlg"));
    setWindowTitle(QStringLiteral("Временная схема"));

    sgTable = new QTableWidget(1, 2, this);
    sgTable->setObjectName(QStringLiteral("sgTable"));
    sgTable->setHorizontalHeaderLabels({QStringLiteral("Начало смены"), QStringLiteral("Конец смены")});
    QFont bold = sgTable->horizontalHeader()->font();
    bold.setBold(true);
    sgTable->horizontalHeader()->setFont(bold);
    sgTable->horizontalHeader()->setFixedHeight(42);
    sgTable->horizontalHeader()->setStretchLastSection(false);
    sgTable->setColumnWidth(0, 130);
    sgTable->setColumnWidth(1, 130);
    sgTable->verticalHeader()->setDefaultSectionSize(21);
    sgTable->verticalHeader()->setVisible(false);
    // Only the start column gets the picker. End cells are kept from editing by the flags of their
    // items, so every place that creates an end item has to clear ItemIsEditable.
    sgTable->setItemDelegateForColumn(0, new CTimeDelegate(sgTable));
    sgTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Routes the grid's Insert and Delete keys to eventFilter.
    sgTable->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("Параметры:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // QDialog presses an auto-default button on Enter; with this off, Enter used in the grid
        // does not trigger one.
        b->setAutoDefault(false);
        return b;
    };
    btnExport = button("btnExport", QStringLiteral("Сохранить..."));
    btnImport = button("btnImport", QStringLiteral("Восстановить..."));
    btnOk = button("btnOk", QStringLiteral("OK"));
    Button2 = button("Button2", QStringLiteral("Отмена"));
    btnApply = button("btnApply", QStringLiteral("Применить"));
    btnApply->setEnabled(false);

    // Written as .xlsx; the older binary .xls is read as well.
    const QString filter = QStringLiteral("Файлы Excel (*.xlsx);;Все файлы (*.*)");
    dlgExport = new QFileDialog(this, QString(), QString(), filter);
    dlgExport->setObjectName(QStringLiteral("dlgExport"));
    dlgExport->setAcceptMode(QFileDialog::AcceptSave);
    dlgExport->setDefaultSuffix(QStringLiteral("xlsx"));
    dlgImport = new QFileDialog(this, QString(), QString(),
                                QStringLiteral("Файлы Excel (*.xls *.xlsx);;Все файлы (*.*)"));
    dlgImport->setObjectName(QStringLiteral("dlgImport"));
    dlgImport->setAcceptMode(QFileDialog::AcceptOpen);
    dlgImport->setFileMode(QFileDialog::ExistingFile);
    dlgImport->setDefaultSuffix(QStringLiteral("xlsx"));

    auto* panel = new QHBoxLayout;
    panel->addWidget(Label1);
    panel->addWidget(btnExport);
    panel->addWidget(btnImport);
    panel->addStretch(1);
    QHBoxLayout* buttons = Helper::ButtonRow({btnOk, Button2, btnApply});
    auto* root = new QVBoxLayout(this);
    root->addWidget(sgTable, 1);
    root->addLayout(panel);
    root->addLayout(buttons);
    resize(310, 360);

    connect(sgTable, &QTableWidget::cellChanged, this, &TfrmTimeSchemeDlg::sgTableCellValidate);
    connect(btnApply, &QPushButton::clicked, this, &TfrmTimeSchemeDlg::btnApplyClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmTimeSchemeDlg::btnOkClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExport, &QPushButton::clicked, this, &TfrmTimeSchemeDlg::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmTimeSchemeDlg::btnImportClick);
}

TfrmTimeSchemeDlg::~TfrmTimeSchemeDlg() = default;

void TfrmTimeSchemeDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would treat Esc as reject, so it is stopped before the base class sees it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The result tells the caller whether body ran to its end; btnOkClick closes the dialog only then.
// Whatever body changed before it threw stays changed.
template <class F>
bool TfrmTimeSchemeDlg::Guard(F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        Helper::ShowErrorBox(e, this);
        return false;
    }
}

// With a null scheme the grid is left as it is, and storing, export and import do nothing.
void TfrmTimeSchemeDlg::SetTimeScheme(TimeScheme::CTimeScheme* scheme)
{
    m_Scheme = scheme;
    Guard([this] { FillGrid(); });
}

// Rebuilds the grid from the scheme, discarding what was typed. Starts 08:00:00 and 20:00:00 give
// row 0 the end 19:59:59 and row 1 the end 07:59:59; a single start at 08:00:00 ends at 07:59:59
// in its own row.
void TfrmTimeSchemeDlg::FillGrid()
{
    if (!m_Scheme)
        return;
    // The starts are copied out under the scheme's lock, so the lock is not held while the widgets
    // are updated.
    std::vector<double> starts;
    {
        m_Scheme->Count();  // loads a list that is not loaded
        SystemHelper::CCSGuard guard(m_Scheme->Lock());
        for (auto it = m_Scheme->Begin(); it != m_Scheme->End(); ++it)
            starts.push_back(it->BeginTime);
    }
    m_Filling = true;
    sgTable->clearContents();
    // An empty scheme still gets one row, so there is a cell to type the first start into.
    sgTable->setRowCount(std::max<int>(static_cast<int>(starts.size()), 1));
    // clearContents deleted the items, and the loops below use item() without a null check, so
    // each cell needs a new one first.
    for (int r = 0; r < sgTable->rowCount(); ++r) {
        sgTable->setItem(r, 0, new QTableWidgetItem);
        auto* end = new QTableWidgetItem;
        end->setFlags(end->flags() & ~Qt::ItemIsEditable);
        sgTable->setItem(r, 1, end);
    }
    const int n = static_cast<int>(starts.size());
    for (int k = 0; k < n; ++k) {
        sgTable->item(k, 0)->setText(TimeText(starts[k]));
        if (k > 0)
            sgTable->item(k - 1, 1)->setText(TimeText(starts[k] + kShiftLength));
    }
    // The last shift ends one second before the first one of the next day.
    if (n > 0)
        sgTable->item(n - 1, 1)->setText(TimeText(starts[0] + kShiftLength));
    m_Filling = false;
}

// Does the work of FillGrid's end column from the cell texts, so it also covers edits not yet
// stored. An empty or unreadable start writes nothing, and the end cell it would have set keeps
// its text.
void TfrmTimeSchemeDlg::RecalcEndTimes()
{
    m_Filling = true;
    const int rows = sgTable->rowCount();
    for (int i = 0; i < rows; ++i) {
        QTableWidgetItem* start = sgTable->item(i, 0);
        if (!start || start->text().isEmpty())
            continue;
        const auto value = ParseStart(start->text());
        if (!value)
            continue;
        // A start closes the shift above it, and the first start closes the last row. For
        // 06:00:00, 14:00:00 and 22:00:00, row 0 sets row 2 to 05:59:59, row 1 sets row 0 to
        // 13:59:59 and row 2 sets row 1 to 21:59:59. With one row the target is that row itself.
        const int target = i == 0 ? rows - 1 : i - 1;
        QTableWidgetItem* end = sgTable->item(target, 1);
        // The row made by the constructor has no items until FillGrid has run.
        if (!end) {
            end = new QTableWidgetItem;
            end->setFlags(end->flags() & ~Qt::ItemIsEditable);
            sgTable->setItem(target, 1, end);
        }
        end->setText(TimeText(*value + kShiftLength));
    }
    m_Filling = false;
}

void TfrmTimeSchemeDlg::sgTableCellValidate(int row, int column)
{
    // Without this check, filling the grid from the scheme would count as an edit and enable
    // Apply.
    if (m_Filling)
        return;
    if (column == 0) {
        m_Modified = true;
        m_Pending = true;
        RecalcEndTimes();
    }
    btnApply->setEnabled(m_Pending);
}

// Called by hand after a row was added or removed, because those changes are made with m_Filling
// raised and the cell handler ignores them.
void TfrmTimeSchemeDlg::RowsChanged()
{
    m_Modified = true;
    m_Pending = true;
    RecalcEndTimes();
    btnApply->setEnabled(m_Pending);
}

void TfrmTimeSchemeDlg::InsertRow()
{
    // The new row takes the current row's index and pushes that row down.
    const int at = sgTable->currentRow() >= 0 ? sgTable->currentRow() : sgTable->rowCount();
    m_Filling = true;
    sgTable->insertRow(at);
    sgTable->setItem(at, 0, new QTableWidgetItem);
    auto* end = new QTableWidgetItem;
    end->setFlags(end->flags() & ~Qt::ItemIsEditable);
    sgTable->setItem(at, 1, end);
    m_Filling = false;
    sgTable->setCurrentCell(at, 0);
    RowsChanged();
}

// Removing a row joins its shift to the one above: without 14:00:00 in 06:00:00, 14:00:00,
// 22:00:00 the first row then ends at 21:59:59. With no current row nothing happens.
void TfrmTimeSchemeDlg::DeleteRow()
{
    const int at = sgTable->currentRow();
    if (at < 0)
        return;
    m_Filling = true;
    sgTable->removeRow(at);
    // One editable row always stays.
    if (sgTable->rowCount() == 0) {
        sgTable->insertRow(0);
        sgTable->setItem(0, 0, new QTableWidgetItem);
        auto* end = new QTableWidgetItem;
        end->setFlags(end->flags() & ~Qt::ItemIsEditable);
        sgTable->setItem(0, 1, end);
    }
    m_Filling = false;
    RowsChanged();
}

bool TfrmTimeSchemeDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Keys typed into an open editor go to the editor, not here.
    if (watched == sgTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert) {
            InsertRow();
            // True consumes the key, so the table does not handle it as well.
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Does nothing without pending changes, which lets OK follow Apply or an import without a second
// write. Rows with an empty or unreadable start are left out, and the others go to the scheme in
// grid order.
void TfrmTimeSchemeDlg::StoreScheme()
{
    if (!m_Pending || !m_Scheme)
        return;
    // Logged before the save, so an attempt that then fails is in the log too.
    Log::CLogMgr::Instance().WriteUserAction(
        202, "Изменение временной схемы для машины " + RefDlg::UserCarFullName(m_Scheme->CarId()));
    std::vector<System::TDateTime> starts;
    for (int i = 0; i < sgTable->rowCount(); ++i) {
        const QTableWidgetItem* item = sgTable->item(i, 0);
        if (!item || item->text().isEmpty())
            continue;
        if (const auto value = ParseStart(item->text()))
            starts.push_back(*value);
    }
    m_Scheme->SaveScheme(starts);
    // Reached only if SaveScheme did not throw. After a failure m_Pending stays set, and Apply or
    // OK can try again.
    m_Pending = false;
    m_Stored = true;
}

// Seen once the loop has returned, when a handler of the dialog that stored has finished.
int TfrmTimeSchemeDlg::exec()
{
    const int result = QDialog::exec();
    // Accepted needs no message. m_Stored is not cleared by later edits, so one store or import
    // during the dialog is enough for it.
    if (result != Accepted && m_Stored && m_Scheme)
        SystemHelper::SayNotKept("TfrmTimeSchemeDlg",
                                 "правки временной схемы машины " + RefDlg::UserCarFullName(m_Scheme->CarId()));
    return result;
}

void TfrmTimeSchemeDlg::btnApplyClick()
{
    // If the store throws, the refill is skipped with it: the typed rows stay in the grid and
    // Apply stays enabled.
    Guard([this] {
        StoreScheme();
        FillGrid();
        btnApply->setEnabled(false);
    });
}

void TfrmTimeSchemeDlg::btnOkClick()
{
    if (Guard([this] { StoreScheme(); }))
        accept();
}

QString TfrmTimeSchemeDlg::ProposedFileName() const
{
    const std::string name = m_Scheme ? RefDlg::UserCarName(m_Scheme->CarId()) : std::string();
    return QStringLiteral("Временная схема для %1.xlsx").arg(QString::fromStdString(name));
}

// fileName goes in as the proposal and is changed only when true is returned.
bool TfrmTimeSchemeDlg::ExecFileDialog(QFileDialog& dialog, QString& fileName)
{
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    return true;
}

// Writes the scheme object and not the grid, so edits not yet applied are absent from the file.
void TfrmTimeSchemeDlg::btnExportClick()
{
    if (!m_Scheme)
        return;
    Guard([this] {
        if (m_ExportFile.isEmpty())
            m_ExportFile = ProposedFileName();
        QString chosen = m_ExportFile;
        if (!ExecFileDialog(*dlgExport, chosen))
            return;
        // Kept before the save, so the next export proposes this file even if writing it failed.
        // Import remembers its own file separately.
        m_ExportFile = chosen;
        Excel::SaveTimeScheme(*m_Scheme, chosen.toStdString());
    });
}

void TfrmTimeSchemeDlg::btnImportClick()
{
    if (!m_Scheme)
        return;
    Guard([this] {
        if (m_ImportFile.isEmpty())
            m_ImportFile = ProposedFileName();
        QString chosen = m_ImportFile;
        if (!ExecFileDialog(*dlgImport, chosen))
            return;
        m_ImportFile = chosen;
        Excel::LoadTimeScheme(chosen.toStdString(), *m_Scheme);
        // Replaces the whole grid, including edits that were not applied. If the load throws,
        // neither the grid nor the flags below are touched.
        FillGrid();
        // The imported scheme is stored: Apply and OK must not write the grid over it.
        m_Modified = true;
        // A later edit sets this again, and the next Apply or OK then stores the grid as usual.
        m_Pending = false;
        m_Stored = true;
    });
}
