/*
 * Edits the parameters of one remote replication server in a modal form. The caller passes them in
 * with SetParams, runs the dialog and reads GetParams after acceptance; nothing here stores the
 * result. m_Params keeps the values as passed in and serves both as the base for the returned copy
 * and as the reference for the change mark in the title. While SetParams fills the controls,
 * m_Filling silences the handler that updates this mark. Clearing the file counter stands apart:
 * it acts at once and does not wait for OK.
 */
#include "portwarden/widgets/f_ReplServerOptionsDlg.h"

#include "platform/system/Exception.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using Helper::Named;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// The range also binds values set from code: a spin box clamps what lies outside, so GetParams
// returns the clamped number.
QSpinBox* Spin(const char* name, int lo, int hi) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(lo, hi);
    return s;
}

// Ties a check box, as a pointer to a dialog member, to its bit in m_RecvFlags.
struct CMaskBox {
    QCheckBox* TfrmReplServerOptionsDlg::*box;
    int bit;
};

// SetParams and GetParams both walk this table, so a flag listed here is loaded and saved alike. A
// new flag needs a row here besides its check box.
const CMaskBox kMaskBoxes[] = {
    {&TfrmReplServerOptionsDlg::cbRecvData, Replication::CReplicationParams::RecvData},
    {&TfrmReplServerOptionsDlg::cbRecvStats, Replication::CReplicationParams::RecvStats},
    {&TfrmReplServerOptionsDlg::cbRecvCarParams, Replication::CReplicationParams::RecvCarParams},
    {&TfrmReplServerOptionsDlg::cbRecvTorvelParams, Replication::CReplicationParams::RecvFuelRatios},
    {&TfrmReplServerOptionsDlg::cbRecvCarName, Replication::CReplicationParams::RecvCarName},
};

}  // namespace

TfrmReplServerOptionsDlg::TfrmReplServerOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmReplServerOptionsDlg"));
    setWindowTitle(QStringLiteral("Свойства удалённого сервера репликации"));
    cbEnable = Named(new QCheckBox(QStringLiteral("Запрашивать данные с удалённого сервера")), "cbEnable");
    edtDescript = Named(new QLineEdit, "edtDescript");
    edtServer = Named(new QLineEdit, "edtServer");
    sePort = Spin("sePort", 1, 65535);
    edtLogin = Named(new QLineEdit, "edtLogin");
    edtPassword = Named(new QLineEdit, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    seRecvDays = Spin("seRecvDays", 0, 999999);
    cbVersion = Named(new QComboBox, "cbVersion");
    // The position in the list is the version number, with 0 for automatic; SetParams and
    // GetParams rely on this order.
    cbVersion->addItems({QStringLiteral("авто"), "1", "2", "3", "4"});
    sePriority = Spin("sePriority", 3, 5);
    cbRecvCarName = Named(new QCheckBox(QStringLiteral("Название машины")), "cbRecvCarName");
    cbRecvData = Named(new QCheckBox(QStringLiteral("Данные")), "cbRecvData");
    cbRecvStats = Named(new QCheckBox(QStringLiteral("Статистику")), "cbRecvStats");
    cbRecvCarParams = Named(new QCheckBox(QStringLiteral("Параметры машины")), "cbRecvCarParams");
    cbRecvTorvelParams = Named(new QCheckBox(QStringLiteral("Таблицы тарировки")), "cbRecvTorvelParams");
    btnClearFilesCount = Named(new QPushButton(QStringLiteral("Очистить счётчик файлов")), "btnClearFilesCount");
    btnOk = Named(new QPushButton(QStringLiteral("ОК")), "btnOk");
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");

    auto* form = new QFormLayout;
    form->addRow(cbEnable);
    form->addRow(QStringLiteral("Описание"), edtDescript);
    form->addRow(QStringLiteral("Сервер"), edtServer);
    form->addRow(QStringLiteral("Порт"), sePort);
    form->addRow(QStringLiteral("Пользователь"), edtLogin);
    form->addRow(QStringLiteral("Пароль"), edtPassword);
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(QStringLiteral("Запрашивать данные за последние ")));
    days->addWidget(seRecvDays);
    days->addWidget(new QLabel(QStringLiteral("дней")));
    days->addStretch();
    form->addRow(days);
    form->addRow(QStringLiteral("Версия"), cbVersion);
    form->addRow(QStringLiteral("Приоритет данных"), sePriority);
    auto* ask = Named(new QGroupBox(QStringLiteral("Запрашивать:")), "gbRecv");
    auto* askLayout = new QVBoxLayout(ask);
    for (QCheckBox* b : {cbRecvCarName, cbRecvData, cbRecvStats, cbRecvCarParams, cbRecvTorvelParams})
        askLayout->addWidget(b);
    form->addRow(ask);
    form->addRow(btnClearFilesCount);
    // The controls were created without a parent. Adding the form to the dialog's own layout makes
    // them its children, and the dialog then deletes them.
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(Helper::ButtonRow({btnOk, btnCancel}));

    // accept and reject only end the dialog with a result; the caller decides whether to take the
    // values.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClearFilesCount, &QPushButton::clicked, this, &TfrmReplServerOptionsDlg::btnClearFilesCountClick);
    connect(cbEnable, &QCheckBox::clicked, this, &TfrmReplServerOptionsDlg::cbEnableClick);
    // Unlike clicked, textChanged and valueChanged also fire when code sets a value, hence the
    // m_Filling guard in SetParams.
    for (QLineEdit* e : {edtDescript, edtServer, edtLogin, edtPassword})
        connect(e, &QLineEdit::textChanged, this, &TfrmReplServerOptionsDlg::cbEnableClick);
    for (QSpinBox* s : {sePort, seRecvDays, sePriority})
        connect(s, &QSpinBox::valueChanged, this, &TfrmReplServerOptionsDlg::cbEnableClick);
}

void TfrmReplServerOptionsDlg::SetParams(const CServerParams& params) {
    m_Params = params;
    // Must be set before the first control is filled: the handler would otherwise compare
    // half-filled controls with m_Params and mark the title as changed.
    m_Filling = true;
    setWindowTitle(Q(params.m_Descript));
    cbEnable->setChecked(params.m_Enabled);
    edtDescript->setText(Q(params.m_Descript));
    edtServer->setText(Q(params.m_Server));
    sePort->setValue(params.m_Port);
    edtLogin->setText(Q(params.m_Login));
    edtPassword->setText(Q(params.m_Password));
    seRecvDays->setValue(params.m_RecvDays);
    // Versions from 1 to 4 select the entry of the same number; anything else, such as -1 or 9,
    // shows as automatic.
    cbVersion->setCurrentIndex(params.m_Version > 0 && params.m_Version < cbVersion->count() ? params.m_Version : 0);
    sePriority->setValue(params.m_Priority);
    for (const CMaskBox& m : kMaskBoxes) (this->*m.box)->setChecked((params.m_RecvFlags & m.bit) != 0);
    m_Filling = false;
}

TfrmReplServerOptionsDlg::CServerParams TfrmReplServerOptionsDlg::GetParams() const {
    // Starting from the original keeps the fields that have no control in this dialog.
    CServerParams p = m_Params;
    p.m_Enabled = cbEnable->isChecked();
    p.m_Descript = S(edtDescript->text());
    p.m_Server = S(edtServer->text());
    p.m_Port = sePort->value();
    p.m_Login = S(edtLogin->text());
    p.m_Password = S(edtPassword->text());
    p.m_RecvDays = seRecvDays->value();
    p.m_Priority = sePriority->value();
    // Only the listed bits are set or cleared; others in m_RecvFlags pass through. If the flags
    // were 9 and only the box for bit 1 were cleared, 8 would remain.
    for (const CMaskBox& m : kMaskBoxes) {
        if ((this->*m.box)->isChecked())
            p.m_RecvFlags |= m.bit;
        else
            p.m_RecvFlags &= ~m.bit;
    }
    // Automatic, and no selection at all, is written as -1; entries 1 to 4 as their own number.
    p.m_Version = cbVersion->currentIndex() < 1 ? -1 : cbVersion->currentIndex();
    return p;
}

void TfrmReplServerOptionsDlg::cbEnableClick() {
    // While the days field is empty in the middle of typing, the title stays as it was.
    if (m_Filling || seRecvDays->text().isEmpty()) return;
    QString caption = Q(m_Params.m_Descript);
    // The full set of values is compared each time, so undoing an edit by hand removes the
    // asterisk again. The caption uses the original description, not the one being typed.
    if (!(GetParams() == m_Params)) caption += QStringLiteral("*");
    setWindowTitle(caption);
}

void TfrmReplServerOptionsDlg::btnClearFilesCountClick() {
    if (Helper::MessageBox("Вы уверены, что хотите очистить счётчик принятых файлов?", "Очистка счётчика файлов",
                           Helper::MB_YESNO | Helper::MB_ICONQUESTION, this) != Helper::IDYES)
        return;
    try {
        // Uses the server name now in the field, which may differ from the one passed to
        // SetParams. Cancel does not undo this call.
        Replication::ClearServerFilesCount(S(edtServer->text()));
    } catch (const System::Exception& e) {
        // The error is shown here and the dialog stays open with its edits.
        Helper::ShowError(e.Message(), this);
    }
}
