#pragma once
// TfrmDBAdminLoginDlg: asks for the database administrator's name and password before the
// version check upgrades a database. CDBAdminLoginPrompt shows it for the version check.
#include "station/admin/DBAdminLogin.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDBAdminLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBAdminLoginDlg(QWidget* parent = nullptr);

    // The reason of a refused earlier try, shown above the edits (hidden when empty).
    void SetMessage(const std::string& text);
    void SetUser(const std::string& user);
    std::string UserText() const;
    // Clears the edit, so the typed password stays nowhere but in the caller's string.
    std::string TakePassword();

    QLabel* lblInfo = nullptr;
    QLabel* lblMessage = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

namespace Admin {

class CDBAdminLoginPrompt : public IDBAdminPrompt {
public:
    explicit CDBAdminLoginPrompt(QWidget* parent = nullptr) : m_Parent(parent) {}
    bool Ask(CDBAdminCredentials* credentials, const std::string& error) override;

private:
    QWidget* m_Parent;
};

}  // namespace Admin
