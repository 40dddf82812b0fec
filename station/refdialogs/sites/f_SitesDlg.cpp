#include "station/refdialogs/sites/f_SitesDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/ListView.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

const char* const kSection = "frmSitesDlg";

int TextToInt(const std::string& text) {
    return std::atoi(text.c_str());
}

}  // namespace

TfrmSitesDlg::TfrmSitesDlg(QWidget* owner) : QDialog(owner), m_Sites(0) {
    setObjectName("frmSitesDlg");
    setWindowTitle("Населённые пункты");
    auto action = [&](const char* name, const char* caption, const char* hint, int image) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        if (image >= 0) a->setIcon(RefDialogs::Image(image));
        return a;
    };
    actNewSite = action("actNewSite", "Создать населённый пункт", "Создать новый населённый пункт", 5);
    actChangeSite = action("actChangeSite", "Изменить", "Изменить населённый пункт", 6);
    actUpDir = action("actUpDir", "Наверх", "На один уровень вверх", 4);
    actCreateDir = action("actCreateDir", "Новая папка", "Создать новую папку", 2);
    actDelete = action("actDelete", "Удалить", "Удалить пункт", 3);
    actDelete->setShortcut(QKeySequence::Delete);
    actRename = action("actRename", "Переименовать", nullptr, -1);
    actRename->setShortcut(Qt::Key_F2);
    for (QAction* a : {actDelete, actRename}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addAction(actNewSite);
    ToolBar1->addAction(actChangeSite);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actUpDir);
    ToolBar1->addAction(actCreateDir);
    ToolBar1->addAction(actDelete);

    lvSites = new QTreeWidget(this);
    lvSites->setObjectName("lvSites");
    lvSites->setHeaderHidden(true);
    lvSites->setRootIsDecorated(false);
    lvSites->setColumnCount(1);
    lvSites->setIconSize(QSize(16, 16));
    lvSites->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Отмена", this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ToolBar1);
    layout->addWidget(lvSites, 1);
    layout->addLayout(buttons);
    resize(385, 312);

    auto guarded = [this](void (TfrmSitesDlg::*handler)()) {
        return [this, handler] { RefDialogs::Guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(actNewSite, &QAction::triggered, this, guarded(&TfrmSitesDlg::actNewSiteExecute));
    connect(actChangeSite, &QAction::triggered, this, guarded(&TfrmSitesDlg::actChangeSiteExecute));
    connect(actUpDir, &QAction::triggered, this, guarded(&TfrmSitesDlg::actUpDirExecute));
    connect(actCreateDir, &QAction::triggered, this, guarded(&TfrmSitesDlg::actCreateDirExecute));
    connect(actDelete, &QAction::triggered, this, guarded(&TfrmSitesDlg::actDeleteExecute));
    connect(actRename, &QAction::triggered, this, guarded(&TfrmSitesDlg::actRenameExecute));
    connect(lvSites, &QTreeWidget::itemDoubleClicked, this, guarded(&TfrmSitesDlg::lvSitesDblClick));
    connect(lvSites, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_Filling) RefDialogs::Guarded(this, [&] { lvSitesEdited(item); });
    });
    connect(btnOk, &QPushButton::clicked, this, guarded(&TfrmSitesDlg::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    LoadState();
}

void TfrmSitesDlg::SetSelectDirMode() {
    m_SelectDirMode = true;
    actNewSite->setVisible(false);
    actChangeSite->setVisible(false);
    setWindowTitle("Выберите каталог населённого пункта");
    FillList(-1);
}

bool TfrmSitesDlg::HasSelection() const {
    return !lvSites->selectedItems().isEmpty();
}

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

void TfrmSitesDlg::FillList(int selectId) {
    const bool wasFilling = m_Filling;
    m_Filling = true;
    struct CRestore {
        bool& Flag;
        bool Was;
        ~CRestore() { Flag = Was; }
    } restore{m_Filling, wasFilling};
    {
        Helper::CUpdateGuard<QTreeWidget> update(lvSites);
        lvSites->clear();
        m_Sites.Refresh();
        if (m_ParentDirId == 0 || m_ParentDirId == -1) {
            Site::CSitesRef all(-1);
            all.Refresh();
            std::set<int> lost;
            {
                SystemHelper::CCSGuard guard(all.Lock());
                for (auto it = all.Begin(); it != all.End(); ++it)
                    if (it->RootId() != 0) lost.insert(it->RootId());
                for (auto it = all.Begin(); it != all.End(); ++it) lost.erase(it->Id());
            }
            lost.erase(m_Sites.RootId());
            for (int id : lost) AddItem(fmt::format("Каталог {}", id), id, 1, kLostFolder);
            if (m_ParentDirId == -1) m_ParentDirId = 0;
        }
        if (m_Sites.RootId() != 0) {
            auto* up = new QTreeWidgetItem(QStringList(".."));
            RefDialogs::SetItemId(up, m_ParentDirId);
            RefDialogs::SetItemKind(up, kFolderOrUp);
            up->setIcon(0, RefDialogs::Image(0));
            lvSites->insertTopLevelItem(0, up);  // not editable: renaming ".." stores nothing
        }
        QTreeWidgetItem* select = nullptr;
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
    Config::CStationConfig config(Config::StationConfigRoot);
    config.WriteItem(kSection, {"", "SelDir", {std::to_string(m_Sites.RootId())}});
    config.WriteItem(kSection, {"", "RootDir", {std::to_string(m_ParentDirId)}});
}

void TfrmSitesDlg::LoadState() {
    Config::CStationConfig config(Config::StationConfigRoot);
    const Config::CConfigItem selDir = config.ReadItem(kSection, "", "SelDir");
    if (!selDir.Values.empty()) m_Sites = Site::CSitesRef(TextToInt(selDir.Values.front()));
    const Config::CConfigItem rootDir = config.ReadItem(kSection, "", "RootDir");
    if (!rootDir.Values.empty()) m_ParentDirId = TextToInt(rootDir.Values.front());
    FillList(-1);
}

void TfrmSitesDlg::actCreateDirExecute() {
    std::string name;
    if (!Helper::InputQuery("Новая папка", "Введите имя создаваемой папки", name, this)) return;
    const Site::CSite folder = m_Sites.CreateDir(name);
    FillList(folder.Id());
}

void TfrmSitesDlg::actDeleteExecute() {
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    if (selected.isEmpty()) return;
    const Site::CSite site = SelectedSite();
    if (site.Id() == m_ParentDirId) return;
    const std::string name = site.Name().empty() ? selected.front()->text(0).toStdString() : site.Name();
    if (Helper::MessageBox(fmt::format("Вы уверены, что хотите удалить {} ?", name), "Удаление",
                           Helper::MB_YESNO | Helper::MB_ICONQUESTION, this) != Helper::IDYES)
        return;
    // A lost folder has no row of its own: its id must not reach the delete, which would take
    // the folder's content with it.
    if (RefDialogs::ItemKind(selected.front()) == kLostFolder) return;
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
    const int id = RefDialogs::ItemId(item);
    const std::string text = item->text(0).toStdString();
    if (RefDialogs::ItemKind(item) == kLostFolder) {
        Site::CSite folder;
        folder.SetId(id);
        folder.SetName(text);
        try {
            m_Sites.MoveChildren(folder);
        } catch (...) {
            const QSignalBlocker block(lvSites);
            item->setText(0, QString::fromStdString(fmt::format("Каталог {}", id)));
            throw;
        }
        const QSignalBlocker block(lvSites);
        RefDialogs::SetItemId(item, folder.Id());
        RefDialogs::SetItemKind(item, kFolderOrUp);
        return;
    }
    if (id == m_ParentDirId) return;
    Site::CSite site;
    {
        SystemHelper::CCSGuard guard(m_Sites.Lock());
        const auto it = m_Sites.Find(id);
        if (it == m_Sites.End()) return;
        site = *it;
    }
    const std::string before = site.Name();
    site.SetName(text);
    try {
        m_Sites.UpdateItem(site);
    } catch (...) {
        const QSignalBlocker block(lvSites);
        item->setText(0, QString::fromStdString(before));
        throw;
    }
}

void TfrmSitesDlg::OpenFolder(int id) {
    const int current = m_Sites.RootId();
    m_Sites = Site::CSitesRef(id);
    m_ParentDirId = m_Sites.ParentRootId();
    FillList(current);
}

void TfrmSitesDlg::actUpDirExecute() {
    int parent = m_Sites.ParentRootId();
    if (parent == -1) parent = 0;
    OpenFolder(parent);
}

void TfrmSitesDlg::lvSitesDblClick() {
    if (!HasSelection()) return;
    const Site::CSite site = SelectedSite();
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
    SaveState();
    accept();
}
