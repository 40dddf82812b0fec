// TfrmMain: the tab "Параметры репликации" and its list of remote servers.
#include "portwarden/widgets/f_Main.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/widgets/MessagePrompt.h"
#include "portwarden/widgets/FormText.h"
#include "portwarden/widgets/f_ReplServerOptionsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstdlib>

namespace Portwarden {

namespace {

// Shown in the password column whatever the password is; the real one stays in m_ServerItems and
// is never read back from the row.
constexpr const char* kPasswordMask = "******";
// Each row carries a numeric id under this role in column 0; the id is the key into m_ServerItems,
// so a row keeps its parameters when rows above it are deleted.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

void TfrmMain::LoadReplicationParams() {
    m_ReplParams.MergeParams(Mgr().UserParams(0, Replication::CReplicationParams::UserParamsBase));
    // The sign of the period holds the check box: 15 loads as 15 and checked, -15 as 15 and
    // unchecked. The number therefore survives switching polling off.
    seReplPeriod->setValue(std::abs(m_ReplParams.m_PollPeriod));
    cbReplPeriod->setChecked(m_ReplParams.m_PollPeriod > 0);
    // setChecked emits no clicked signal, so the dependent controls are brought into line by a
    // direct call; cbUseProxyClick below is called for the same reason.
    cbReplPeriodClick();
    // Rows and map are emptied together: ids restart at 0 here, and entries of an earlier, longer
    // list would otherwise stay behind.
    lvServers->clear();
    m_ServerItems.clear();
    for (std::size_t i = 0; i < m_ReplParams.m_Servers.size(); ++i) {
        auto* item = new QTreeWidgetItem(lvServers);
        // The id has to be on the row before SetServerItem, which finds the row by it.
        item->setData(0, kIdRole, static_cast<int>(i));
        SetServerItem(static_cast<int>(i), m_ReplParams.m_Servers[i]);
    }
    cbUseProxy->setChecked(m_ReplParams.m_UseProxy);
    edtSocks5Server->setText(Q(m_ReplParams.m_ProxyServer));
    seSocks5Port->setValue(m_ReplParams.m_ProxyPort);
    cbUseProxyClick();
}


void TfrmMain::SaveReplicationParams() {
    // Starting from the loaded copy keeps the values that have no control on this tab.
    Replication::CReplicationParams p = m_ReplParams;
    p.m_PollPeriod = cbReplPeriod->isChecked() ? seReplPeriod->value() : -seReplPeriod->value();
    p.m_UseProxy = cbUseProxy->isChecked();
    p.m_ProxyServer = S(edtSocks5Server->text());
    p.m_ProxyPort = seSocks5Port->value();
    p.m_Servers.clear();
    // The rows decide what is saved and in which order; map entries whose row was deleted are left
    // out.
    for (int i = 0; i < lvServers->topLevelItemCount(); ++i)
        p.m_Servers.push_back(ServerItemParams(lvServers->topLevelItem(i)->data(0, kIdRole).toInt()));
    // Nothing changed means no write and no request for a service restart.
    if (p == m_ReplParams) return;
    m_Restart = true;
    Mgr().SaveUserParams(0, Replication::CReplicationParams::UserParamsBase, p, &m_ReplParams);
    // Updated only after the write: if saving raises, the difference remains and the next OK
    // writes again.
    m_ReplParams = p;
}


void TfrmMain::cbReplPeriodClick() {
    lbReplPeriod->setEnabled(cbReplPeriod->isChecked());
    seReplPeriod->setEnabled(cbReplPeriod->isChecked());
}

void TfrmMain::cbUseProxyClick() {
    const bool on = cbUseProxy->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label11, lbSocks5, edtSocks5Server, lbSocks5Port, seSocks5Port})
        w->setEnabled(on);
}

void TfrmMain::pcConfigChange(int index) {
    for (QAction* a : {actAddReplServer, actChangeReplServer, actDelReplServer}) a->setEnabled(index == 1);
}

void TfrmMain::lvServersSelectItem() {
    // A tree can have a current item that is not selected, so both are tested.
    const bool selected = lvServers->currentItem() && lvServers->currentItem()->isSelected();
    actChangeReplServer->setEnabled(selected);
    actDelReplServer->setEnabled(selected);
}

QTreeWidgetItem* TfrmMain::ItemById(int id) const {
    for (int i = 0; i < lvServers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvServers->topLevelItem(i);
        if (item->data(0, kIdRole).toInt() == id) return item;
    }
    return nullptr;
}

// Fills the row with this id, if there is one, and stores the full parameters under the id in
// either case. A new row must already carry its id.
void TfrmMain::SetServerItem(int id, const Replication::CReplicationParams::CServerParams& params) {
    if (QTreeWidgetItem* item = ItemById(id)) {
        item->setText(0, Q(params.m_Descript));
        item->setCheckState(0, params.m_Enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kIdRole, id);
        item->setText(1, Q(params.m_Server));
        item->setText(2, QString::number(params.m_Port));
        item->setText(3, Q(params.m_Login));
        item->setText(4, QString::fromLatin1(kPasswordMask));
        item->setText(5, QString::number(params.m_RecvDays));
    }
    // The map keeps what the columns cannot give back, such as the password.
    m_ServerItems[id] = params;
}

Replication::CReplicationParams::CServerParams TfrmMain::ServerItemParams(int id) const {
    auto it = m_ServerItems.find(id);
    Replication::CReplicationParams::CServerParams p = it == m_ServerItems.end() ? decltype(p)() : it->second;
    // The user can tick the box in the list without opening the dialog, so the row's check state
    // overrides the stored m_Enabled. An unknown id yields default parameters.
    if (QTreeWidgetItem* item = ItemById(id)) p.m_Enabled = item->checkState(0) == Qt::Checked;
    return p;
}

void TfrmMain::actAddReplServer1Click() {
    const int count = lvServers->topLevelItemCount();
    if (count >= Replication::CReplicationParams::MaxServers) {
        // The stored list holds at most 50 entries; a 51st would be lost on the next start.
        Helper::MessageBox("Список не может содержать больше " +
                               std::to_string(Replication::CReplicationParams::MaxServers) + " серверов репликации",
                           "Добавление удалённого сервера", Helper::MB_OK | Helper::MB_ICONWARNING, this);
        return;
    }
    Replication::CReplicationParams::CServerParams p;
    p.m_Descript = "Удалённый сервер " + std::to_string(count + 1);
    int id = 0;
    // One above the highest id in use, 0 for an empty list. With rows 0 and 2 left the new id is
    // 3; the row count would give 2 and overwrite an existing server.
    for (int i = 0; i < count; ++i) id = std::max(id, lvServers->topLevelItem(i)->data(0, kIdRole).toInt() + 1);
    TfrmReplServerOptionsDlg dlg(this);
    dlg.SetParams(p);
    // The row is created only after acceptance, so cancelling leaves the list and the map
    // untouched.
    if (ExecServerDialog(dlg) != QDialog::Accepted) return;
    auto* item = new QTreeWidgetItem(lvServers);
    item->setData(0, kIdRole, id);
    SetServerItem(id, dlg.GetParams());
    lvServers->setCurrentItem(item);
    lvServers->scrollToItem(item);
}

void TfrmMain::actChangeReplServerExecute() {
    QTreeWidgetItem* item = lvServers->currentItem();
    if (!item || !item->isSelected()) return;
    const int id = item->data(0, kIdRole).toInt();
    TfrmReplServerOptionsDlg dlg(this);
    dlg.SetParams(ServerItemParams(id));
    if (ExecServerDialog(dlg) == QDialog::Accepted) SetServerItem(id, dlg.GetParams());
}

void TfrmMain::actDelReplServerExecute() {
    QTreeWidgetItem* item = lvServers->currentItem();
    if (!item || !item->isSelected()) return;
    if (!Helper::ConfirmDeletion("Вы уверены, что хотите удалить " + S(item->text(0)) + " из списка?",
                                 "Удаление удалённого сервера", this))
        return;
    // Deleting the item also takes it out of the tree. Its map entry stays, harmlessly for saving,
    // and is overwritten if the id is given out again.
    delete item;
}


}  // namespace Portwarden
