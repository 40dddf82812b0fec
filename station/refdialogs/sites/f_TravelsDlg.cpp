/*
 * Browses routes one folder at a time and creates, edits, renames and deletes them. m_Travels
 * holds the contents of the folder shown and m_ParentId the folder above it, -1 at the top level.
 * OpenFolder changes both together and FillList rebuilds the rows from them, so a change to the
 * data is followed by a refill. Each row carries an id and a kind, which the actions use to tell
 * routes, folders, the ".." row and lost folders apart.
 */
#include "station/refdialogs/sites/f_TravelsDlg.h"

#include "foundation/Helper/ListView.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/sites/FolderDlgFrame.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_TravelDlg.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <cstdint>

namespace {

// LoadState and SaveState must use the same section name, or the remembered folder is not found
// again.
const char* const kSection = "frmTravelsDlg";

}  // namespace

TfrmTravelsDlg::TfrmTravelsDlg(QWidget* owner) : QDialog(owner), m_Travels(0) {
    setObjectName("frmTravelsDlg");
    setWindowTitle("Маршруты");
    using RefDialogs::MakeAction;
    actCreateDir = MakeAction(this, "actCreateDir", "Новая папка", "Создать новую папку", 2);
    actDelete = MakeAction(this, "actDelete", "Удалить", "Удалить пункт", 3);
    actDelete->setShortcut(QKeySequence::Delete);
    actRename = MakeAction(this, "actRename", "Переименовать", nullptr, -1);
    actRename->setShortcut(Qt::Key_F2);
    actUpDir = MakeAction(this, "actUpDir", "Наверх", "На один уровень вверх", 4);
    actNewTravel = MakeAction(this, "actNewTravel", "Создать населённый пункт", "Создать новый маршрут", 5);
    actChangeTravel = MakeAction(this, "actChangeTravel", "Изменить", "Изменить маршрут", 13);
    const RefDialogs::CFolderDlgFrame frame = RefDialogs::BuildFolderDlgFrame(
        this, "lvTravels", "Button2", {actNewTravel, actChangeTravel}, {actUpDir, actCreateDir, actDelete},
        {actDelete, actRename});
    ToolBar1 = frame.ToolBar;
    lvTravels = frame.List;
    btnOk = frame.Ok;
    Button2 = frame.Cancel;

    using RefDialogs::GuardedSlot;
    connect(actCreateDir, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actCreateDirExecute));
    connect(actDelete, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actDeleteExecute));
    connect(actRename, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actRenameExecute));
    connect(actUpDir, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actUpDirExecute));
    connect(actNewTravel, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actNewTravelExecute));
    connect(actChangeTravel, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelsDlg::actChangeTravelExecute));
    connect(lvTravels, &QTreeWidget::itemDoubleClicked, this, GuardedSlot(this, &TfrmTravelsDlg::lvTravelsDblClick));
    // itemChanged also fires when code sets an icon, flags or text, so rows being built in
    // FillList would look like renames without the m_Filling test.
    connect(lvTravels, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_Filling) RefDialogs::Guarded(this, [&] { lvTravelsEdited(item); });
    });
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot(this, &TfrmTravelsDlg::btnOkClick));

    // Comes last because it fills lvTravels, which has to exist by then.
    LoadState();
}

// The ".." row and lost folders count as selected too; a caller that needs a route must also test
// IsDirectory on SelectedTravel.
bool TfrmTravelsDlg::IsItemSelected() const {
    return !lvTravels->selectedItems().isEmpty();
}

// With no selection the result has id -1. A row of the current folder gives a copy of its stored
// item; a row that m_Travels does not hold, ".." or a lost folder, gives a bare directory with
// just the id.
Travel::CTravel TfrmTravelsDlg::SelectedTravel() {
    const QList<QTreeWidgetItem*> selected = lvTravels->selectedItems();
    if (selected.isEmpty()) return Travel::CTravel(-1);
    const int id = RefDialogs::ItemId(selected.front());
    {
        // The lock covers both the search and the copy, since the iterator is valid only while the
        // list cannot change.
        SystemHelper::CCSGuard guard(m_Travels.Lock());
        const auto it = m_Travels.Find(id);
        if (it != m_Travels.End()) return *it;
    }
    // Marking it as a directory lets a double click open ".." or a lost folder through the same
    // path as an ordinary folder. Its name stays unset, which actDeleteExecute allows for.
    Travel::CTravel up(id);
    up.SetDirectory(true);
    return up;
}

QTreeWidgetItem* TfrmTravelsDlg::AddItem(const std::string& caption, int id, int image, int kind) {
    auto* item = new QTreeWidgetItem(lvTravels, QStringList(QString::fromStdString(caption)));
    RefDialogs::SetItemId(item, id);
    RefDialogs::SetItemKind(item, kind);
    item->setIcon(0, RefDialogs::Image(image));
    return item;
}

// Adds the ".." row, then lost folders, then the stored folders, and returns the row index of the
// folder with selectId, or -1 when no stored folder has it.
int TfrmTravelsDlg::AddFolders(int selectId) {
    int result = -1;
    // A lost folder has no row to name the folder above it: its ".." leads to the top level.
    if (m_ParentId == -1 && m_Travels.RootId() != 0) m_ParentId = 0;
    if (m_ParentId != -1) AddItem("..", m_ParentId, 0, kFolderOrUp);  // not editable: renaming ".." stores nothing
    // Where the folder above is the top level or is gone, as the sites dialog lists them.
    if (m_ParentId == 0 || m_ParentId == -1) {
        const auto folderOf = [](const Travel::CTravel& travel) { return travel.OwnerDirId(); };
        for (int id : RefDialogs::LostFolders<Travel::CTravelsRef>(m_Travels.RootId(), folderOf)) {
            QTreeWidgetItem* item = AddItem(RefDialogs::LostFolderCaption(id), id, 1, kLostFolder);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    SystemHelper::CCSGuard guard(m_Travels.Lock());
    for (auto it = m_Travels.Begin(); it != m_Travels.End(); ++it) {
        if (!it->IsDirectory()) continue;
        QTreeWidgetItem* item = AddItem(it->Name(), it->Id(), 1, kFolderOrUp);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The row was just appended, so it is the last one. With ".." at row 0 and no lost
        // folders, the second stored folder gets count 3 and index 2.
        if (it->Id() == selectId) result = lvTravels->topLevelItemCount() - 1;
    }
    return result;
}

// Runs after AddFolders, which puts the routes below all the folders.
void TfrmTravelsDlg::AddTravels() {
    SystemHelper::CCSGuard guard(m_Travels.Lock());
    for (auto it = m_Travels.Begin(); it != m_Travels.End(); ++it) {
        if (it->IsDirectory()) continue;
        QTreeWidgetItem* item = AddItem(it->Name(), it->Id(), 6, kTravel);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void TfrmTravelsDlg::FillList(int selectId) {
    // The guard puts back the earlier value on every way out, an exception included; otherwise a
    // failed refresh would leave m_Filling true and later renames would be ignored.
    Helper::CSaveVarState<bool> restore(m_Filling, m_Filling);
    m_Filling = true;
    Helper::CUpdateGuard<QTreeWidget> update(lvTravels);
    lvTravels->clear();
    m_Travels.Refresh();
    const int index = AddFolders(selectId);
    AddTravels();
    // Selecting waits until all rows are in; an index of -1 leaves the list without a selection.
    if (index >= 0) Helper::SelectListItem(lvTravels->topLevelItem(index));
}

// Each saved value is applied only if present. With nothing saved the dialog opens at folder 0
// with no ".." row.
void TfrmTravelsDlg::LoadState() {
    const RefDialogs::CFolderState state = RefDialogs::ReadFolderState(kSection);
    if (state.SelDir) m_Travels = Travel::CTravelsRef(*state.SelDir);
    if (state.RootDir) m_ParentId = *state.RootDir;
    FillList(-1);
}

void TfrmTravelsDlg::SaveState() {
    RefDialogs::WriteFolderState(kSection, m_Travels.RootId(), m_ParentId);
}

// The folder being left is passed on as the one to select. Going up from folder 7 to 0 highlights
// folder 7 in its parent's list; going down from 7 to 12 normally finds no such row and selects
// nothing.
void TfrmTravelsDlg::OpenFolder(int id) {
    const int current = m_Travels.RootId();
    m_Travels = Travel::CTravelsRef(id);
    m_ParentId = m_Travels.ParentRootId();
    FillList(current);
}

void TfrmTravelsDlg::lvTravelsDblClick() {
    if (!IsItemSelected()) return;
    const Travel::CTravel travel = SelectedTravel();
    if (travel.IsDirectory())
        OpenFolder(travel.Id());
    else
        actChangeTravelExecute();
}

void TfrmTravelsDlg::actUpDirExecute() {
    if (m_ParentId == -1) return;
    OpenFolder(m_ParentId);
}

void TfrmTravelsDlg::actCreateDirExecute() {
    // No id comes back when no folder was created, and the list then stays as it is.
    if (const std::optional<int> id = RefDialogs::CreateFolder(this, m_Travels)) FillList(*id);
}

void TfrmTravelsDlg::actDeleteExecute() {
    if (!IsItemSelected()) return;
    const Travel::CTravel travel = SelectedTravel();
    // Deleting the ".." row would delete the folder above, so it is refused before any question is
    // asked.
    if (travel.Id() == m_ParentId) return;
    QTreeWidgetItem* selected = lvTravels->selectedItems().front();
    // A lost folder's item has no name, so the question shows the caption from its row.
    const std::string name = travel.Name().empty() ? selected->text(0).toStdString() : travel.Name();
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", name), "Удаление", this)) return;
    // A lost folder has no row of its own: its id must not reach the delete.
    if (RefDialogs::ItemKind(selected) == kLostFolder) return;
    // The neighbour is looked up while the deleted row is still in the list. Row data is a
    // pointer-sized value holding the id, hence the casts both ways.
    const int next = static_cast<int>(reinterpret_cast<std::intptr_t>(
        Helper::NextListItemData(*lvTravels, reinterpret_cast<void*>(static_cast<std::intptr_t>(travel.Id())))));
    m_Travels.RemoveItem(travel);
    FillList(next);
}

// Just opens the editor in the row. The new name is stored later, when itemChanged brings it to
// lvTravelsEdited.
void TfrmTravelsDlg::actRenameExecute() {
    const QList<QTreeWidgetItem*> selected = lvTravels->selectedItems();
    if (selected.isEmpty()) return;
    if (RefDialogs::ItemId(selected.front()) == m_ParentId) return;  // ".." keeps its name
    lvTravels->editItem(selected.front(), 0);
}

// The kind decides first: a lost folder has no stored row to rename, so its edit restores the
// folder instead.
void TfrmTravelsDlg::lvTravelsEdited(QTreeWidgetItem* item) {
    if (RefDialogs::ItemKind(item) == kLostFolder) {
        RefDialogs::RestoreLostFolder(m_Travels, lvTravels, item, kFolderOrUp);
        return;
    }
    const int id = RefDialogs::ItemId(item);
    if (id == m_ParentId) return;
    RefDialogs::RenameRow(m_Travels, lvTravels, item, id);
}

void TfrmTravelsDlg::actNewTravelExecute() {
    TfrmTravelDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // TfrmTravelDlg stores nothing, so the insert happens here, and the id for the refill is read
    // after it.
    Travel::CTravel travel = dialog.GetTravel();
    m_Travels.InsertItem(travel);
    FillList(travel.Id());
}

// A folder has no dialog of its own and is renamed in its row instead. A route is edited as a
// copy, so Cancel leaves the stored one untouched.
void TfrmTravelsDlg::actChangeTravelExecute() {
    if (!IsItemSelected()) return;
    const Travel::CTravel selected = SelectedTravel();
    if (selected.IsDirectory()) {
        actRenameExecute();
        return;
    }
    TfrmTravelDlg dialog(this);
    dialog.SetTravel(selected);
    if (dialog.exec() != QDialog::Accepted) return;
    const Travel::CTravel travel = dialog.GetTravel();
    m_Travels.UpdateItem(travel);
    FillList(travel.Id());
}

// Accepts even with nothing selected, so an opener that picks a route must ask IsItemSelected.
// Closing by Cancel skips SaveState and keeps the folder remembered before.
void TfrmTravelsDlg::btnOkClick() {
    SaveState();
    accept();
}
