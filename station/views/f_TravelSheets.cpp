/*
 * Lists one car's travel sheets and lets the user add, change and delete them. SetCarId creates
 * m_Sheets, and until then the editing methods return at once. Each edit goes the same way: a
 * dialog or a question first, then the change through m_Sheets, then FillList, which refreshes
 * m_Sheets, rebuilds the rows and selects one by id. Rows hold only the sheet's id, with 0
 * standing for no particular row.
 */
#include "station/views/f_TravelSheets.h"

#include "domain/travelsheets/TravelSheetsRef.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/ListColumns.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/sites/f_TravelSheetDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdint>

namespace {

// The id is widened to pointer size before the cast, and SelectedSheet reverses the two steps.
// Rows and lookups must both use this form, since they are matched by the pointer value.
void* DataOf(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

}  // namespace

// Hands out a reference to one function shared by all these views, so a caller can replace the way
// the dialog is run, for example to answer it without showing it. A replacement stays in force
// until another is assigned.
std::function<bool(TfrmTravelSheetDlg&)>& TfrmTravelSheets::ExecDialog() {
    static std::function<bool(TfrmTravelSheetDlg&)> exec = [](TfrmTravelSheetDlg& dialog) {
        return dialog.exec() == QDialog::Accepted;
    };
    return exec;
}

TfrmTravelSheets::TfrmTravelSheets(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmTravelSheets");
    SetCaption("Путевые листы");
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    layout->addWidget(ToolBar1);
    lvSheets = new QTreeWidget(this);
    lvSheets->setObjectName("lvSheets");
    lvSheets->setRootIsDecorated(false);
    lvSheets->setHeaderLabels({"Дата", "Название"});
    lvSheets->header()->setStretchLastSection(false);
    lvSheets->setColumnWidth(0, 200);
    lvSheets->setColumnWidth(1, 300);
    layout->addWidget(lvSheets);
    const auto action = [this](const char* name, const char* caption, const char* hint, QList<QKeySequence> keys) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setShortcuts(keys);
        // Limits the keys to this view and its children, so Delete or Enter pressed in another
        // window of the program does not touch the sheets.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The keys act wherever the focus is in the view, the list above all, not only on the
        // tool bar.
        addAction(a);
        ToolBar1->addAction(a);
        return a;
    };
    actAddSheet = action("actAddSheet", "Добавить", "Добавить путевой лист", {QKeySequence(Qt::Key_Insert)});
    // Enter on the main block and on the keypad alike.
    actChangeSheet = action("actChangeSheet", "Изменить", "Изменить путевой лист",
                            {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    actRemoveSheet = action("actRemoveSheet", "Удалить", "Удалить путевой лист", {QKeySequence(Qt::Key_Delete)});
    actAddSheet->setIcon(Helper::ThemeIcon("list-add"));
    actChangeSheet->setIcon(Helper::ThemeIcon("accessories-text-editor"));
    actRemoveSheet->setIcon(Helper::ThemeIcon("edit-delete"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The list starts empty and no selection signal has come yet, so the first state is set by
    // hand. A disabled action ignores its keys as well as its button.
    actChangeSheet->setEnabled(false);
    actRemoveSheet->setEnabled(false);
    connect(actAddSheet, &QAction::triggered, this, [this] { actAddSheetExecute(); });
    connect(actChangeSheet, &QAction::triggered, this, [this] { actChangeSheetExecute(); });
    connect(actRemoveSheet, &QAction::triggered, this, [this] { actRemoveSheetExecute(); });
    connect(lvSheets, &QTreeWidget::itemDoubleClicked, this, [this] { actChangeSheetExecute(); });
    connect(lvSheets, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool selected = !lvSheets->selectedItems().isEmpty();
        actChangeSheet->setEnabled(selected);
        actRemoveSheet->setEnabled(selected);
    });
}

TfrmTravelSheets::~TfrmTravelSheets() = default;

// Replaces the sheets of the previous car, if there were any, and shows the new ones with no row
// asked for.
void TfrmTravelSheets::SetCarId(int carId) {
    m_CarId = carId;
    m_Sheets = std::make_unique<TravelSheet::CTravelSheetsRef>(carId);
    FillList(0);
}

void TfrmTravelSheets::RefreshView() {
    // Before a car is set there is nothing to refresh. Passing 0 means that the earlier selection
    // is not carried over.
    if (m_Sheets) FillList(0);
}

void TfrmTravelSheets::FillList(int selectId) {
    {
        // The guard belongs to the inner block, so it has ended before the events are processed at
        // the bottom.
        Helper::CUpdateGuard<QTreeWidget> frozen(lvSheets);
        lvSheets->clear();
        if (m_Sheets) {
            m_Sheets->Refresh();
            for (auto it = m_Sheets->Begin(); it != m_Sheets->End(); ++it) {
                auto* item = new QTreeWidgetItem(lvSheets);
                item->setText(0, QString::fromStdString(Helper::FormatDateTime("dd.mm.yy hh:nn", it->FromDate()) + " - " +
                                                        Helper::FormatDateTime("dd.mm.yy hh:nn", it->ToDate())));
                item->setText(1, QString::fromStdString(it->Name()));
                item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(DataOf(it->Id())));
            }
        }
        // The row can be looked up only now, after the loop has created the new ones.
        Helper::SelectListItemByData(*lvSheets, DataOf(selectId));
        // A period of two dates with their times is wider than the column's first width; the
        // sheet's name keeps a little away from it.
        Helper::WidenColumnsToTexts(lvSheets, lvSheets->fontMetrics().horizontalAdvance(QStringLiteral("  ")));
    }
    // Pending events are handled right here, so other handlers may run before this method returns.
    // Its callers in this class make it their last step and touch nothing afterwards; new code
    // should keep to that.
    QCoreApplication::processEvents();
}

// Fetches the sheet from m_Sheets by the id in the first selected row. With no selection or no car
// it returns a default-constructed sheet, so callers check for both first.
TravelSheet::CTravelSheet TfrmTravelSheets::SelectedSheet() {
    const QList<QTreeWidgetItem*> selected = lvSheets->selectedItems();
    if (selected.isEmpty() || !m_Sheets) return TravelSheet::CTravelSheet();
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(selected.front())));
    return m_Sheets->ById(id);
}

void TfrmTravelSheets::actAddSheetExecute() {
    if (!m_Sheets) return;
    TfrmTravelSheetDlg dialog(this);
    dialog.SetCarId(m_CarId);
    if (!ExecDialog()(dialog)) return;
    TravelSheet::CTravelSheet sheet = dialog.GetTravelSheet();
    // The car is set again on the result, so the stored sheet belongs to this view's car whatever
    // the dialog returns.
    sheet.SetCarId(m_CarId);
    m_Sheets->InsertItem(sheet);
    // The id is read after InsertItem, so the row is selected by the id the sheet has once it is
    // stored.
    FillList(sheet.Id());
}

void TfrmTravelSheets::actChangeSheetExecute() {
    // Double clicks arrive here without passing through the action, so its disabled state is not
    // enough and the selection is checked again.
    if (lvSheets->selectedItems().isEmpty() || !m_Sheets) return;
    TfrmTravelSheetDlg dialog(this);
    dialog.SetTravelSheet(SelectedSheet());
    if (!ExecDialog()(dialog)) return;
    const TravelSheet::CTravelSheet sheet = dialog.GetTravelSheet();
    m_Sheets->UpdateItem(sheet);
    FillList(sheet.Id());
}

void TfrmTravelSheets::actRemoveSheetExecute() {
    if (lvSheets->selectedItems().isEmpty() || !m_Sheets) return;
    // Taken before anything is removed, because the question, the search for a neighbour and the
    // removal itself all need it.
    const TravelSheet::CTravelSheet sheet = SelectedSheet();
    if (!Helper::ConfirmDeletion("Вы уверены, что хотите удалить " + sheet.Name() + " ?", "Удалить путевой лист?", this))
        return;
    // The neighbour has to be found while the old rows still exist, as FillList deletes them.
    void* next = Helper::NextListItemData(*lvSheets, DataOf(sheet.Id()));
    m_Sheets->RemoveItem(sheet);
    const auto nextId = reinterpret_cast<std::intptr_t>(next);
    // A pointer with all bits set is taken as no neighbour and becomes 0, so no row is asked for.
    // Otherwise the pointer is an id: a neighbour with id 9 is selected after the refill.
    FillList(next == reinterpret_cast<void*>(~std::uintptr_t{0}) ? 0 : static_cast<int>(nextId));
}
