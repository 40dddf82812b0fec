#pragma once
// TfrmUsersDlg: the administrator's list of users with add, change and remove. The users live
// in the login library (Secure::CUsersList); the car filter and the two messages of a user are
// stored here as user parameters, each only when the parameters dialog changed it.
#include "foundation/accesswarden/UsersList.h"

#include <QDialog>

#include <functional>

class QAction;
class QTreeWidget;
class TfrmUserParamsDlg;

class TfrmUsersDlg : public QDialog {
    Q_OBJECT
public:
    // owner: the main window, whose tagged actions the parameters dialog lists.
    explicit TfrmUsersDlg(QWidget* owner = nullptr);
    ~TfrmUsersDlg() override;

    void RefreshList(int selectedId);
    void SaveUserSettings(int userId, const TfrmUserParamsDlg& dlg);

    void actAddExecute();
    void actChangeExecute();
    void actRemoveExecute();
    void lvUsersSelectItem();
    void lvUsersDblClick();

    // How the parameters dialog is run (tests script it); by default its exec().
    void SetParamsRunner(std::function<int(TfrmUserParamsDlg&)> runner) { m_ParamsRunner = std::move(runner); }
    // The actions window handed to the parameters dialog (else the owner's top-level window).
    void SetActionsWindow(QWidget* window) { m_ActionsWindow = window; }

    Secure::CUsersList& Users() { return m_Users; }
    // The identifier of the selected row, -1 when none.
    int SelectedId() const;

    QTreeWidget* lvUsers = nullptr;
    QAction* actAdd = nullptr;
    QAction* actChange = nullptr;
    QAction* actRemove = nullptr;

private:
    // A copy of the user from the list (refreshing a list not loaded yet when needed).
    Secure::CUser UserCopy(int id);

    Secure::CUsersList m_Users;
    QWidget* m_ActionsWindow = nullptr;
    std::function<int(TfrmUserParamsDlg&)> m_ParamsRunner;
};
