#pragma once
// TfrmLoginDlg: the login dialog of AccessWarden, and the same form asking the first
// administrator's new password twice. Secure::CQtLoginPrompt shows it for CAccessWarden::Login.
#include "foundation/accesswarden/LoginPrompt.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum class TMode { Login, NewPassword };
    explicit TfrmLoginDlg(TMode mode, QWidget* parent = nullptr);

    // The reason of the last failure, shown above the edits (hidden when empty).
    void SetMessage(const std::string& text);
    void SetLogin(const std::string& login);

    // Texts as typed. TakePasswords clears the edits, so the typed texts stay nowhere but in
    // the caller's strings.
    std::string LoginText() const;
    void TakePasswords(std::string& password, std::string& confirm);

    QLineEdit* edtLogin = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TMode m_Mode;
};

namespace Secure {

// Asks through TfrmLoginDlg over the given parent; refusals go through Helper::ShowError.
class CQtLoginPrompt : public ILoginPrompt {
public:
    explicit CQtLoginPrompt(QWidget* parent = nullptr) : m_Parent(parent) {}
    bool AskLogin(std::string& login, std::string& password, const std::string& message) override;
    bool AskNewPassword(const std::string& login, std::string& password, std::string& confirm,
                        const std::string& message) override;
    void Refused(const std::string& text) override;

private:
    QWidget* m_Parent;
    std::string m_LastLogin;
};

}  // namespace Secure
