/*
 * Shows one form for two questions: name and password at login, or a new password typed twice for
 * a given login. The mode passed to the constructor decides the texts, the visible edits and the
 * focus. The prompt class builds a fresh dialog for each question, sets the message and login,
 * runs it modally and then takes the passwords out of the edits whatever the answer was. On cancel
 * it wipes them; on success of a login it also remembers the name for the next attempt. Checking
 * what was typed is left to the caller.
 */
#include "foundation/accesswarden/widgets/f_LoginDlg.h"

#include "foundation/widgets/MessagePrompt.h"
#include "foundation/accesswarden/PasswordHash.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLoginDlg::TfrmLoginDlg(TMode mode, QWidget* parent) : QDialog(parent), m_Mode(mode) {
    setObjectName("frmLoginDlg");
    setWindowTitle(QString::fromUtf8(mode == TMode::Login ? "Вход в программу" : "Пароль администратора"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(this);
    intro->setWordWrap(true);
    intro->setText(QString::fromUtf8(mode == TMode::Login
                                         ? "Введите имя пользователя и пароль"
                                         : "Пароль администратора ещё не задан. Введите новый пароль дважды"));
    layout->addWidget(intro);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setStyleSheet("color: #b00000;");
    lblMessage->setWordWrap(true);
    // Hidden until SetMessage brings a text, so an empty message takes no room in the layout.
    lblMessage->hide();
    layout->addWidget(lblMessage);

    auto* form = new QFormLayout;
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName("edtLogin");
    form->addRow(QString::fromUtf8("Пользователь"), edtLogin);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8(mode == TMode::Login ? "Пароль" : "Новый пароль"), edtPassword);
    // Created in both modes so that TakePasswords can read and clear it without asking for the
    // mode.
    edtConfirm = new QLineEdit(this);
    edtConfirm->setObjectName("edtConfirm");
    edtConfirm->setEchoMode(QLineEdit::Password);
    if (mode == TMode::NewPassword) {
        form->addRow(QString::fromUtf8("Ещё раз"), edtConfirm);
        // The login is shown for information here; AskNewPassword does not read it back.
        edtLogin->setReadOnly(true);
    } else {
        // Outside the form layout the edit is still a child of the dialog and would appear in its
        // corner when the dialog is shown.
        edtConfirm->hide();
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    btnOk->setObjectName("btnOk");
    // Enter in an edit presses this button.
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(buttons);
    // Accepts without looking at the contents, so empty or differing passwords reach the caller.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(340);
    (mode == TMode::Login ? edtLogin : edtPassword)->setFocus();
}

void TfrmLoginDlg::SetMessage(const std::string& text) {
    lblMessage->setText(QString::fromStdString(text));
    lblMessage->setVisible(!text.empty());
}

void TfrmLoginDlg::SetLogin(const std::string& login) {
    edtLogin->setText(QString::fromStdString(login));
    // With the name filled in, the user can go straight to the password. In the other mode the
    // constructor has already put the focus there.
    if (m_Mode == TMode::Login && !login.empty()) edtPassword->setFocus();
}

std::string TfrmLoginDlg::LoginText() const {
    // Blanks around the name are dropped, so " anna " gives "anna". Passwords are taken exactly as
    // typed.
    return edtLogin->text().trimmed().toStdString();
}

// In login mode the second string comes back empty, as its edit is never shown.
void TfrmLoginDlg::TakePasswords(std::string& password, std::string& confirm) {
    password = edtPassword->text().toStdString();
    confirm = edtConfirm->text().toStdString();
    edtPassword->clear();
    edtConfirm->clear();
}

namespace Secure {

bool CQtLoginPrompt::AskLogin(std::string& login, std::string& password, const std::string& message) {
    TfrmLoginDlg dlg(TfrmLoginDlg::TMode::Login, m_Parent);
    dlg.SetMessage(message);
    dlg.SetLogin(m_LastLogin);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Exists just to satisfy TakePasswords; a login has nothing to confirm.
    std::string confirm;
    // Taken before the answer is examined, so the edits are cleared after a cancel too.
    dlg.TakePasswords(password, confirm);
    if (!ok) {
        // On cancel neither the caller's login nor the remembered one changes.
        WipeText(password);
        return false;
    }
    // Kept in the prompt, not in the dialog, which ends with this call. After a wrong password the
    // next dialog opens with the name already filled in.
    login = m_LastLogin = dlg.LoginText();
    return true;
}

bool CQtLoginPrompt::AskNewPassword(const std::string& login, std::string& password, std::string& confirm,
                                    const std::string& message) {
    TfrmLoginDlg dlg(TfrmLoginDlg::TMode::NewPassword, m_Parent);
    dlg.SetMessage(message);
    dlg.SetLogin(login);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // The two texts are returned side by side without being compared.
    dlg.TakePasswords(password, confirm);
    if (!ok) {
        WipeText(password);
        WipeText(confirm);
    }
    return ok;
}

void CQtLoginPrompt::Refused(const std::string& text) {
    Helper::ShowError(text, m_Parent);
}

}  // namespace Secure
