/*
 * Collects a database administrator's name and password in a modal dialog. Ask is the way in: it
 * builds a new dialog for each try, presets the name and the error text, runs it, and reads both
 * values back only after OK. The input is not checked here, so an empty name or password is handed
 * back like any other.
 */
#include "station/admin/widgets/f_DBAdminLoginDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDBAdminLoginDlg::TfrmDBAdminLoginDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("frmDBAdminLoginDlg");
    setWindowTitle(QString::fromUtf8("Обновление базы данных"));
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(QString::fromUtf8("Обновить базу данных может только её администратор.\n"
                                           "Введите имя и пароль администратора базы данных."),
                         this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setStyleSheet("color: #b00000");
    // Takes no room in the layout until SetMessage gets a text that isn't empty.
    lblMessage->hide();
    layout->addWidget(lblMessage);
    auto* form = new QFormLayout;
    edtUser = new QLineEdit(this);
    edtUser->setObjectName("edtUser");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8("Пользователь:"), edtUser);
    form->addRow(QString::fromUtf8("Пароль:"), edtPassword);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(buttons);
    // The roles given to the two buttons decide which of these signals a click raises.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
}

void TfrmDBAdminLoginDlg::SetMessage(const std::string& text) {
    lblMessage->setText(QString::fromStdString(text));
    lblMessage->setVisible(!text.empty());
}

void TfrmDBAdminLoginDlg::SetUser(const std::string& user) {
    // With a known name the focus goes to the password, so a repeated try needs only that typed.
    edtUser->setText(QString::fromStdString(user));
    (user.empty() ? edtUser : edtPassword)->setFocus();
}

std::string TfrmDBAdminLoginDlg::UserText() const {
    // Blanks around the name are dropped; the password is taken exactly as typed.
    return edtUser->text().trimmed().toStdString();
}

std::string TfrmDBAdminLoginDlg::TakePassword() {
    std::string password = edtPassword->text().toStdString();
    edtPassword->clear();
    return password;
}

namespace Admin {

// The credentials are both input and output: User presets the name edit, and on Cancel neither
// field is touched and the result is false.
bool CDBAdminLoginPrompt::Ask(CDBAdminCredentials* credentials, const std::string& error) {
    TfrmDBAdminLoginDlg dialog(m_Parent);
    dialog.SetUser(credentials->User);
    dialog.SetMessage(error);
    if (dialog.exec() != QDialog::Accepted) return false;
    credentials->User = dialog.UserText();
    credentials->Password = dialog.TakePassword();
    return true;
}

}  // namespace Admin
