#include "station/refdialogs/sites/f_TravelsDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/ListView.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_TravelDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

namespace {

const char* const kSection = "frmTravelsDlg";

}  // namespace

TfrmTravelsDlg::TfrmTravelsDlg(QWidget* owner) : QDialog(owner), m_Travels(0) {
    setObjectName("frmTravelsDlg");
    setWindowTitle("Маршруты");
    auto action = [&](const char* name, const char* caption, const char* hint, int image) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        if (image >= 0) a->setIcon(RefDialogs::Image(image));
        return a;
    };
    actCreateDir = action("actCreateDir", "Новая папка", "Создать новую папку", 2);
    actDelete = action("actDelete", "Удалить", "Удалить пункт", 3);
    actDelete->setShortcut(QKeySequence::Delete);
    actRename = action("actRename", "Переименовать", nullptr, -1);
    actRename->setShortcut(Qt::Key_F2);
    actUpDir = action("actUpDir", "Наверх", "На один уровень вверх", 4);
    actNewTravel = action("actNewTravel", "Создать населённый пункт", "Создать новый маршрут", 5);
    actChangeTravel = action("actChangeTravel", "Изменить", "Изменить маршрут", 6);
    for (QAction* a : {actDelete, actRename}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addAction(actNewTravel);
    ToolBar1->addAction(actChangeTravel);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actUpDir);
    ToolBar1->addAction(actCreateDir);
    ToolBar1->addAction(actDelete);

    lvTravels = new QTreeWidget(this);
    lvTravels->setObjectName("lvTravels");
    lvTravels->setHeaderHidden(true);
    lvTravels->setRootIsDecorated(false);
    lvTravels->setColumnCount(1);
    lvTravels->setIconSize(QSize(16, 16));
    lvTravels->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    Button2 = new QPushButton("Отмена", this);
    Button2->setObjectName("Button2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ToolBar1);
    layout->addWidget(lvTravels, 1);
    layout->addLayout(buttons);
    resize(385, 312);

    auto guarded = [this](void (TfrmTravelsDlg::*handler)()) {
        return [this, handler] { RefDialogs::Guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(actCreateDir, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actCreateDirExecute));
    connect(actDelete, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actDeleteExecute));
    connect(actRename, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actRenameExecute));
    connect(actUpDir, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actUpDirExecute));
    connect(actNewTravel, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actNewTravelExecute));
    connect(actChangeTravel, &QAction::triggered, this, guarded(&TfrmTravelsDlg::actChangeTravelExecute));
    connect(lvTravels, &QTreeWidget::itemDoubleClicked, this, guarded(&TfrmTravelsDlg::lvTravelsDblClick));
    connect(lvTravels, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_Filling) RefDialogs::Guarded(this, [&] { lvTravelsEdited(item); });
    });
    connect(btnOk, &QPushButton::clicked, this, guarded(&TfrmTravelsDlg::btnOkClick));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    LoadState();
}

bool TfrmTravelsDlg::IsItemSelected() const {
    return !lvTravels->selectedItems().isEmpty();
}

Travel::CTravel TfrmTravelsDlg::SelectedTravel() {
    const QList<QTreeWidgetItem*> selected = lvTravels->selectedItems();
    if (selected.isEmpty()) return Travel::CTravel(-1);
    const int id = RefDialogs::ItemId(selected.front());
    {
        SystemHelper::CCSGuard guard(m_Travels.Lock());
        const auto it = m_Travels.Find(id);
        if (it != m_Travels.End()) return *it;
    }
    Travel::CTravel up(id);
    up.SetDirectory(true);
    return up;
}

int TfrmTravelsDlg::AddFolders(int selectId) {
    int result = -1;
    if (m_ParentId != -1) {
        auto* up = new QTreeWidgetItem(lvTravels, QStringList(".."));
        RefDialogs::SetItemId(up, m_ParentId);
        up->setIcon(0, RefDialogs::Image(0));
    }
    SystemHelper::CCSGuard guard(m_Travels.Lock());
    for (auto it = m_Travels.Begin(); it != m_Travels.End(); ++it) {
        if (!it->IsDirectory()) continue;
        auto* item = new QTreeWidgetItem(lvTravels, QStringList(QString::fromStdString(it->Name())));
        RefDialogs::SetItemId(item, it->Id());
        item->setIcon(0, RefDialogs::Image(1));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (it->Id() == selectId) result = lvTravels->topLevelItemCount() - 1;
    }
    return result;
}

void TfrmTravelsDlg::AddTravels() {
    SystemHelper::CCSGuard guard(m_Travels.Lock());
    for (auto it = m_Travels.Begin(); it != m_Travels.End(); ++it) {
        if (it->IsDirectory()) continue;
        auto* item = new QTreeWidgetItem(lvTravels, QStringList(QString::fromStdString(it->Name())));
        RefDialogs::SetItemId(item, it->Id());
        item->setIcon(0, RefDialogs::Image(6));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void TfrmTravelsDlg::FillList(int selectId) {
    const bool was = m_Filling;
    m_Filling = true;
    struct CRestore {
        bool& Flag;
        bool Was;
        ~CRestore() { Flag = Was; }
    } restore{m_Filling, was};
    Helper::CUpdateGuard<QTreeWidget> update(lvTravels);
    lvTravels->clear();
    m_Travels.Refresh();
    const int index = AddFolders(selectId);
    AddTravels();
    if (index >= 0) Helper::SelectListItem(lvTravels->topLevelItem(index));
}

void TfrmTravelsDlg::LoadState() {
    Config::CStationConfig config(Config::StationConfigRoot);
    const Config::CConfigItem selDir = config.ReadItem(kSection, "", "SelDir");
    if (!selDir.Values.empty()) m_Travels = Travel::CTravelsRef(std::atoi(selDir.Values.front().c_str()));
    const Config::CConfigItem rootDir = config.ReadItem(kSection, "", "RootDir");
    if (!rootDir.Values.empty()) m_ParentId = std::atoi(rootDir.Values.front().c_str());
    FillList(-1);
}

void TfrmTravelsDlg::SaveState() {
    Config::CStationConfig config(Config::StationConfigRoot);
    config.WriteItem(kSection, {"", "SelDir", {std::to_string(m_Travels.RootId())}});
    config.WriteItem(kSection, {"", "RootDir", {std::to_string(m_ParentId)}});
}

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
    std::string name;
    if (!Helper::InputQuery("Новая папка", "Введите имя создаваемой папки", name, this)) return;
    const Travel::CTravel folder = m_Travels.CreateDir(name);
    FillList(folder.Id());
}

void TfrmTravelsDlg::actDeleteExecute() {
    if (!IsItemSelected()) return;
    const Travel::CTravel travel = SelectedTravel();
    if (travel.Id() == m_ParentId) return;
    if (Helper::MessageBox(fmt::format("Вы уверены, что хотите удалить {} ?", travel.Name()), "Удаление",
                           Helper::MB_YESNO | Helper::MB_ICONQUESTION, this) != Helper::IDYES)
        return;
    const int next = static_cast<int>(reinterpret_cast<std::intptr_t>(
        Helper::NextListItemData(*lvTravels, reinterpret_cast<void*>(static_cast<std::intptr_t>(travel.Id())))));
    m_Travels.RemoveItem(travel);
    FillList(next);
}

void TfrmTravelsDlg::actRenameExecute() {
    const QList<QTreeWidgetItem*> selected = lvTravels->selectedItems();
    if (selected.isEmpty()) return;
    if (RefDialogs::ItemId(selected.front()) == m_ParentId) return;  // ".." keeps its name
    lvTravels->editItem(selected.front(), 0);
}

void TfrmTravelsDlg::lvTravelsEdited(QTreeWidgetItem* item) {
    const int id = RefDialogs::ItemId(item);
    if (id == m_ParentId) return;
    Travel::CTravel travel(-1);
    {
        SystemHelper::CCSGuard guard(m_Travels.Lock());
        const auto it = m_Travels.Find(id);
        if (it == m_Travels.End()) return;
        travel = *it;
    }
    const std::string before = travel.Name();
    travel.SetName(item->text(0).toStdString());
    try {
        m_Travels.UpdateItem(travel);
    } catch (...) {
        const QSignalBlocker block(lvTravels);
        item->setText(0, QString::fromStdString(before));
        throw;
    }
}

void TfrmTravelsDlg::actNewTravelExecute() {
    TfrmTravelDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    Travel::CTravel travel = dialog.GetTravel();
    m_Travels.InsertItem(travel);
    FillList(travel.Id());
}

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

void TfrmTravelsDlg::btnOkClick() {
    SaveState();
    accept();
}
