/*
 * Runs the administrator's user list: it fills the tree from m_Users, and its three actions put a
 * parameters dialog or a confirmation between the selected row and that list. A row carries only
 * the user's id, so a handler goes from row to id to a fresh UserCopy, never to a pointer into
 * m_Users. After a confirmed change the handler writes the user first, then the user parameters
 * where there are some, and finally calls RefreshList, which reloads m_Users and rebuilds the
 * rows. Whether change and remove are enabled follows the selection, through lvUsersSelectItem.
 */
#include "station/admin/widgets/f_UsersDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/ListView.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/admin/UserMessageParams.h"
#include "station/admin/widgets/f_UserParamsDlg.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <cstdint>

namespace {

// The item data slot holds a pointer, so the id itself is stored as the pointer value and never
// dereferenced. Going through intptr_t keeps the sign: -1 becomes an all-ones pointer, and DataId
// turns it back into -1.
void* IdData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

int DataId(void* data) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

}  // namespace

TfrmUsersDlg::TfrmUsersDlg(QWidget* owner) : QDialog(owner), m_Users(-1) {
    setObjectName("frmUsersDlg");
    setWindowTitle(QString::fromUtf8("Список пользователей"));
    setSizeGripEnabled(true);
    // Without an owner this stays null, and the parameters dialog then takes the top-level window
    // above its own owner.
    m_ActionsWindow = owner ? owner->window() : nullptr;
    m_ParamsRunner = [](TfrmUserParamsDlg& dlg) { return dlg.exec(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu* menu = menuBar->addMenu(QString::fromUtf8("Действия"));
    actAdd = new QAction(QString::fromUtf8("&Добавить"), this);
    actAdd->setObjectName("actAdd");
    actAdd->setStatusTip(QString::fromUtf8("Добавить пользователя"));
    actAdd->setToolTip(actAdd->statusTip());
    actAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actChange = new QAction(QString::fromUtf8("Изменить"), this);
    actChange->setObjectName("actChange");
    actChange->setStatusTip(QString::fromUtf8("Изменить пользователя"));
    actChange->setToolTip(actChange->statusTip());
    // Qt tells the main Return key from the Enter key of the numeric keypad, so both need an
    // entry.
    actChange->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actChange->setEnabled(false);
    actRemove = new QAction(QString::fromUtf8("Удалить"), this);
    actRemove->setObjectName("actRemove");
    actRemove->setStatusTip(QString::fromUtf8("Удалить пользователя"));
    actRemove->setToolTip(actRemove->statusTip());
    actRemove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actRemove->setEnabled(false);
    // The menu shows the action; adding it to the dialog as well ties its shortcut to the dialog,
    // whether or not the menu is open.
    for (QAction* a : {actAdd, actChange, actRemove}) {
        menu->addAction(a);
        addAction(a);
    }

    lvUsers = new QTreeWidget(this);
    lvUsers->setObjectName("lvUsers");
    lvUsers->setRootIsDecorated(false);
    lvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUsers->setHeaderLabels({QString::fromUtf8("Логин"), QString::fromUtf8("Фамилия"), QString::fromUtf8("Имя"),
                              QString::fromUtf8("Отчество")});
    lvUsers->header()->setMinimumSectionSize(50);
    layout->addWidget(lvUsers);

    connect(actAdd, &QAction::triggered, this, &TfrmUsersDlg::actAddExecute);
    connect(actChange, &QAction::triggered, this, &TfrmUsersDlg::actChangeExecute);
    connect(actRemove, &QAction::triggered, this, &TfrmUsersDlg::actRemoveExecute);
    connect(lvUsers, &QTreeWidget::itemSelectionChanged, this, &TfrmUsersDlg::lvUsersSelectItem);
    connect(lvUsers, &QTreeWidget::itemDoubleClicked, this, &TfrmUsersDlg::lvUsersDblClick);

    resize(837, 618);
    // Comes last because it needs the tree and the actions to exist. No row is asked for, so
    // change and remove start disabled.
    RefreshList(-1);
}

TfrmUsersDlg::~TfrmUsersDlg() = default;

int TfrmUsersDlg::SelectedId() const {
    const QList<QTreeWidgetItem*> selected = lvUsers->selectedItems();
    return selected.isEmpty() ? -1 : DataId(Helper::ListItemData(selected.front()));
}

// Rows are destroyed and built anew, so the selection survives only as an id. When selectedId is
// not in the reloaded list, nothing is selected.
void TfrmUsersDlg::RefreshList(int selectedId) {
    m_Users.Refresh();
    QTreeWidgetItem* select = nullptr;
    {
        // The inner block bounds both guards: the tree stays frozen while it is refilled and
        // sized, and the lock is held while the iterators are in use. Refresh runs before the lock
        // is taken here.
        Helper::CUpdateGuard<QTreeWidget> updates(lvUsers);
        lvUsers->clear();
        SystemHelper::CCSGuard guard(m_Users.Lock());
        for (auto it = m_Users.Begin(); it != m_Users.End(); ++it) {
            auto* item = new QTreeWidgetItem(lvUsers);
            item->setText(0, QString::fromStdString(it->Login()));
            item->setText(1, QString::fromStdString(it->LastName()));
            item->setText(2, QString::fromStdString(it->FirstName()));
            item->setText(3, QString::fromStdString(it->SecondName()));
            item->setData(0, Helper::kListItemDataRole, QVariant::fromValue(IdData(it->Id())));
            if (it->Id() == selectedId) select = item;
        }
        // Fitted to the texts, and a little wider before the next column, so a login does not
        // run into the surname; the last column stretches over the rest anyway.
        const int gap = lvUsers->fontMetrics().horizontalAdvance(QStringLiteral("  "));
        for (int c = 0; c < 4; ++c) {
            lvUsers->resizeColumnToContents(c);
            if (c < 3) lvUsers->setColumnWidth(c, lvUsers->columnWidth(c) + gap);
        }
        if (select) Helper::SelectListItem(select);
        // Called directly because clearing the tree need not emit a selection signal; otherwise
        // the actions could stay enabled with no row selected.
        lvUsersSelectItem();
    }
}

// The copy is made under the lock, which is released on return, so a modal dialog can work on it
// for any length of time without holding the list.
Secure::CUser TfrmUsersDlg::UserCopy(int id) {
    SystemHelper::CCSGuard guard(m_Users.Lock());
    return m_Users.ById(id);
}

// The three getters share one flag, so each result must be tested before the next call overwrites
// it. Unchanged groups are not written. The base passed to SetUserParams decides which group of
// the user's parameters is meant.
void TfrmUsersDlg::SaveUserSettings(int userId, const TfrmUserParamsDlg& dlg) {
    auto& mgr = Config::CConfigMgr::Instance();
    bool changed = false;
    Config::CStoredParams params = dlg.CarFilterParams(changed);
    if (changed) mgr.SetUserParams(userId, Car::CUserCarsRef::UserFilterKey, params, nullptr);
    params = dlg.UserMessageParams(changed);
    if (changed) mgr.SetUserParams(userId, Secure::CUserMessageParams::UserMessageBase, params, nullptr);
    params = dlg.ReplMessageParams(changed);
    if (changed) mgr.SetUserParams(userId, Secure::CUserMessageParams::ReplMessageBase, params, nullptr);
}

void TfrmUsersDlg::actAddExecute() {
    Helper::CCursorGuard cursor;
    Helper::ProcessPendingEvents();
    TfrmUserParamsDlg dlg(this, m_ActionsWindow);
    // The modal guard lives for this if statement only, so it is gone before the saving below,
    // while cursor covers the whole handler. Cancelling leaves before anything is written.
    if (Helper::CModalCursorGuard modal; m_ParamsRunner(dlg) != QDialog::Accepted) return;
    Secure::CUser user = dlg.User();
    m_Users.InsertItem(user);
    // The parameters are stored under the user's id, which is read only after InsertItem has
    // received the object. Saving them earlier would use the id the dialog returned for a user not
    // yet in the list.
    SaveUserSettings(user.Id(), dlg);
    RefreshList(user.Id());
}

void TfrmUsersDlg::actChangeExecute() {
    Helper::CCursorGuard cursor;
    const int id = SelectedId();
    // SelectedId gives -1 for no selection, but a row could carry a negative id too; the second
    // test lets such a row through.
    if (id < 0 && lvUsers->selectedItems().isEmpty()) return;
    const Secure::CUser original = UserCopy(id);
    TfrmUserParamsDlg dlg(this, m_ActionsWindow);
    dlg.SetUser(original);
    if (Helper::CModalCursorGuard modal; m_ParamsRunner(dlg) != QDialog::Accepted) return;
    const Secure::CUser edited = dlg.User();
    // The user record is skipped when equal to the original, but the settings are still offered
    // for saving: a new car filter or message may be the only edit.
    if (edited != original) m_Users.UpdateItem(edited);
    SaveUserSettings(edited.Id(), dlg);
    RefreshList(edited.Id());
}

void TfrmUsersDlg::actRemoveExecute() {
    if (lvUsers->selectedItems().isEmpty()) return;
    const int id = SelectedId();
    const Secure::CUser user = UserCopy(id);
    // Users with id 0 or below are refused before the confirmation, so only positive ids can reach
    // RemoveItem.
    if (id <= 0) {
        Helper::MessageBox("Этого пользователя запрещено удалять", "Удаление", Helper::MB_OK | Helper::MB_ICONWARNING,
                           this);
        return;
    }
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} ?", user.FullName()), "Удаление", this,
                                 Helper::MB_ICONWARNING))
        return;
    m_Users.RemoveItem(user);
    // The user has left m_Users, but the tree still shows the old rows, so the neighbour can be
    // found from the removed id. After RefreshList that row would be gone. An all-ones pointer
    // means there is no neighbour, and -1 then selects nothing.
    void* const next = Helper::NextListItemData(*lvUsers, IdData(id));
    RefreshList(next == reinterpret_cast<void*>(~std::uintptr_t{0}) ? -1 : DataId(next));
}

void TfrmUsersDlg::lvUsersSelectItem() {
    const bool selected = !lvUsers->selectedItems().isEmpty();
    actRemove->setEnabled(selected);
    actChange->setEnabled(selected);
}

void TfrmUsersDlg::lvUsersDblClick() {
    if (actChange->isEnabled()) actChange->trigger();
}
