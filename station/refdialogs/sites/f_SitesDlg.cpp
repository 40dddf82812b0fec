/*
 * Shows one folder of the site tree as a list and lets the user browse, create, rename, edit,
 * delete and pick entries. m_Sites is the open folder and m_ParentDirId the one above it;
 * creating, editing and deleting go through m_Sites and then FillList, which reads the folder
 * again and rebuilds the rows. Each row carries an id and a kind, and SelectedSite turns the
 * selected row back into a site. The constructor restores the remembered folder and fills the
 * list, so a select mode is set on a list that is already filled.
 */
#include "station/refdialogs/sites/f_SitesDlg.h"

#include "foundation/Helper/ListView.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/sites/FolderDlgFrame.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <cstdint>

namespace {

const char* const kSection = "frmSitesDlg";

}  // namespace

TfrmSitesDlg::TfrmSitesDlg(QWidget* owner) : QDialog(owner), m_Sites(0) {
    setObjectName("frmSitesDlg");
    setWindowTitle("Населённые пункты");
    using RefDialogs::MakeAction;
    actNewSite = MakeAction(this, "actNewSite", "Создать населённый пункт", "Создать новый населённый пункт", 5);
    actChangeSite = MakeAction(this, "actChangeSite", "Изменить", "Изменить населённый пункт", 13);
    actUpDir = MakeAction(this, "actUpDir", "Наверх", "На один уровень вверх", 4);
    actCreateDir = MakeAction(this, "actCreateDir", "Новая папка", "Создать новую папку", 2);
    actDelete = MakeAction(this, "actDelete", "Удалить", "Удалить пункт", 3);
    actDelete->setShortcut(QKeySequence::Delete);
    actRename = MakeAction(this, "actRename", "Переименовать", nullptr, -1);
    actRename->setShortcut(Qt::Key_F2);
    const RefDialogs::CFolderDlgFrame frame = RefDialogs::BuildFolderDlgFrame(
        this, "lvSites", "btnCancel", {actNewSite, actChangeSite}, {actUpDir, actCreateDir, actDelete},
        {actDelete, actRename});
    ToolBar1 = frame.ToolBar;
    lvSites = frame.List;
    btnOk = frame.Ok;
    btnCancel = frame.Cancel;

    using RefDialogs::GuardedSlot;
    connect(actNewSite, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actNewSiteExecute));
    connect(actChangeSite, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actChangeSiteExecute));
    connect(actUpDir, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actUpDirExecute));
    connect(actCreateDir, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actCreateDirExecute));
    connect(actDelete, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actDeleteExecute));
    connect(actRename, &QAction::triggered, this, GuardedSlot(this, &TfrmSitesDlg::actRenameExecute));
    connect(lvSites, &QTreeWidget::itemDoubleClicked, this, GuardedSlot(this, &TfrmSitesDlg::lvSitesDblClick));
    // itemChanged also fires for the data, icons and flags set while rows are built; m_Filling
    // keeps those from being taken for a name typed by the user.
    connect(lvSites, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_Filling) RefDialogs::Guarded(this, [&] { lvSitesEdited(item); });
    });
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot(this, &TfrmSitesDlg::btnOkClick));
    connect(lvSites, &QTreeWidget::itemSelectionChanged, this, &TfrmSitesDlg::UpdateOk);

    // Comes last, since it fills lvSites and so needs the list that the frame has built.
    LoadState();
}

void TfrmSitesDlg::SetSelectDirMode() {
    m_SelectDirMode = true;
    actNewSite->setVisible(false);
    actChangeSite->setVisible(false);
    setWindowTitle("Выберите каталог населённого пункта");
    // The constructor has already listed the sites, so the list is built again, this time with
    // folders only.
    FillList(-1);
}

void TfrmSitesDlg::SetSelectSiteMode() {
    m_SelectSiteMode = true;
    UpdateOk();
}

// Outside the site-only mode the button is left alone. In it, a folder, "..", a lost folder or no
// selection disables OK.
void TfrmSitesDlg::UpdateOk() {
    if (!m_SelectSiteMode) return;
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    btnOk->setEnabled(!selected.isEmpty() && RefDialogs::ItemKind(selected.front()) == kSite);
}

bool TfrmSitesDlg::HasSelection() const {
    return !lvSites->selectedItems().isEmpty();
}

// A row of the open folder comes back as stored. The ".." row and lost folders have no entry
// there, so they come back as a bare directory with just an id, which is enough for OpenFolder.
// With no selection the result carries the id of the open folder itself, so callers that need a
// real row check the selection first.
Site::CSite TfrmSitesDlg::SelectedSite() {
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    Site::CSite result;
    if (selected.isEmpty()) {
        result.SetId(m_Sites.RootId());
        return result;
    }
    const int id = RefDialogs::ItemId(selected.front());
    {
        SystemHelper::CCSGuard guard(m_Sites.Lock());
        const auto it = m_Sites.Find(id);
        if (it != m_Sites.End()) return *it;
    }
    result.SetId(id);
    result.SetDirectory(true);
    return result;
}

QTreeWidgetItem* TfrmSitesDlg::AddItem(const std::string& caption, int id, int image, int kind) {
    auto* item = new QTreeWidgetItem(lvSites, QStringList(QString::fromStdString(caption)));
    RefDialogs::SetItemId(item, id);
    RefDialogs::SetItemKind(item, kind);
    item->setIcon(0, RefDialogs::Image(image));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// Rebuilds the list in the order "..", lost folders, folders, sites. A folder whose id is selectId
// gets selected: OpenFolder passes the folder just left, so going up lands on its row. Callers
// with nothing to select pass -1.
void TfrmSitesDlg::FillList(int selectId) {
    Helper::CSaveVarState<bool> restore(m_Filling, m_Filling);
    m_Filling = true;
    {
        Helper::CUpdateGuard<QTreeWidget> update(lvSites);
        lvSites->clear();
        m_Sites.Refresh();
        // Lost folders are listed when the parent is 0 or not known (-1). The -1 becomes 0 before
        // the ".." row is made, so that this row leads to folder 0.
        if (m_ParentDirId == 0 || m_ParentDirId == -1) {
            const auto folderOf = [](const Site::CSite& site) { return site.RootId(); };
            for (int id : RefDialogs::LostFolders<Site::CSitesRef>(m_Sites.RootId(), folderOf))
                AddItem(RefDialogs::LostFolderCaption(id), id, 1, kLostFolder);
            if (m_ParentDirId == -1) m_ParentDirId = 0;
        }
        if (m_Sites.RootId() != 0) {
            // Made without a parent and inserted at 0, because lost folders may already have been
            // appended.
            auto* up = new QTreeWidgetItem(QStringList(".."));
            RefDialogs::SetItemId(up, m_ParentDirId);
            RefDialogs::SetItemKind(up, kFolderOrUp);
            up->setIcon(0, RefDialogs::Image(0));
            lvSites->insertTopLevelItem(0, up);  // not editable: renaming ".." stores nothing
        }
        QTreeWidgetItem* select = nullptr;
        // Held for both passes over m_Sites, since its iterators are in use until the last row is
        // added.
        SystemHelper::CCSGuard guard(m_Sites.Lock());
        for (auto it = m_Sites.Begin(); it != m_Sites.End(); ++it) {
            if (!it->IsDirectory()) continue;
            QTreeWidgetItem* item = AddItem(it->Name(), it->Id(), 1, kFolderOrUp);
            if (it->Id() == selectId) select = item;
        }
        if (!m_SelectDirMode)
            for (auto it = m_Sites.Begin(); it != m_Sites.End(); ++it)
                if (!it->IsDirectory()) AddItem(it->Name(), it->Id(), 6, kSite);
        if (select) Helper::SelectListItem(select);
    }
}

void TfrmSitesDlg::SaveState() {
    RefDialogs::WriteFolderState(kSection, m_Sites.RootId(), m_ParentDirId);
}

void TfrmSitesDlg::LoadState() {
    const RefDialogs::CFolderState state = RefDialogs::ReadFolderState(kSection);
    // A value missing from the saved state keeps its initial one: folder 0, parent -1.
    if (state.SelDir) m_Sites = Site::CSitesRef(*state.SelDir);
    if (state.RootDir) m_ParentDirId = *state.RootDir;
    FillList(-1);
}

void TfrmSitesDlg::actCreateDirExecute() {
    if (const std::optional<int> id = RefDialogs::CreateFolder(this, m_Sites)) FillList(*id);
}

void TfrmSitesDlg::actDeleteExecute() {
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    if (selected.isEmpty()) return;
    const Site::CSite site = SelectedSite();
    // The ".." row carries the parent's id: it can be selected but not deleted.
    if (site.Id() == m_ParentDirId) return;
    const std::string name = site.Name().empty() ? selected.front()->text(0).toStdString() : site.Name();
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", name), "Удаление", this)) return;
    // A lost folder has no row of its own: its id must not reach the delete, which would take
    // the folder's content with it.
    if (RefDialogs::ItemKind(selected.front()) == kLostFolder) return;
    // The neighbour is looked up while the deleted row is still in the list. Row data travels as a
    // pointer, so the id is widened to pointer size on the way in and narrowed on the way out.
    const int next = static_cast<int>(reinterpret_cast<std::intptr_t>(
        Helper::NextListItemData(*lvSites, reinterpret_cast<void*>(static_cast<std::intptr_t>(site.Id())))));
    m_Sites.RemoveItem(site);
    FillList(next);
}

void TfrmSitesDlg::actRenameExecute() {
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    if (selected.isEmpty()) return;
    lvSites->editItem(selected.front(), 0);
}

void TfrmSitesDlg::lvSitesEdited(QTreeWidgetItem* item) {
    if (RefDialogs::ItemKind(item) == kLostFolder) {
        RefDialogs::RestoreLostFolder(m_Sites, lvSites, item, kFolderOrUp);
        return;
    }
    const int id = RefDialogs::ItemId(item);
    if (id == m_ParentDirId) return;
    RefDialogs::RenameRow(m_Sites, lvSites, item, id);
}

void TfrmSitesDlg::OpenFolder(int id) {
    // Both the folder being left and the new parent come from m_Sites, so the first is read before
    // the assignment and the second after it.
    const int current = m_Sites.RootId();
    m_Sites = Site::CSitesRef(id);
    m_ParentDirId = m_Sites.ParentRootId();
    FillList(current);
}

void TfrmSitesDlg::actUpDirExecute() {
    int parent = m_Sites.ParentRootId();
    // A parent of -1 is read as folder 0, as in FillList.
    if (parent == -1) parent = 0;
    OpenFolder(parent);
}

void TfrmSitesDlg::lvSitesDblClick() {
    if (!HasSelection()) return;
    const Site::CSite site = SelectedSite();
    // SelectedSite marks ".." and lost folders as directories, so a double click opens them too.
    if (site.IsDirectory())
        OpenFolder(site.Id());
    else
        actChangeSiteExecute();
}

void TfrmSitesDlg::actNewSiteExecute() {
    TfrmSiteOptionsDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    Site::CSite site = dialog.Site();
    m_Sites.InsertItem(site);
    FillList(site.Id());
}

void TfrmSitesDlg::actChangeSiteExecute() {
    if (!HasSelection()) return;
    const Site::CSite selected = SelectedSite();
    // A folder has only its name to change here, so it is edited in its row; the options dialog is
    // for sites.
    if (selected.IsDirectory()) {
        actRenameExecute();
        return;
    }
    TfrmSiteOptionsDlg dialog(this);
    dialog.SetSite(selected);
    if (dialog.exec() != QDialog::Accepted) return;
    const Site::CSite site = dialog.Site();
    m_Sites.UpdateItem(site);
    FillList(site.Id());
}

void TfrmSitesDlg::btnOkClick() {
    // Enter reaches the default button even while it is disabled.
    if (m_SelectSiteMode && !btnOk->isEnabled()) return;
    SaveState();
    accept();
}
