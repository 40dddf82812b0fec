#pragma once
// TfrmTravelsDlg "Маршруты": routes and route folders, one folder at a time; remembers the
// folder shown when closed with OK (section "frmTravelsDlg"). Also the route picker of the
// travel sheet dialog. Deleting a folder deletes its row only: the routes and folders inside
// it form a lost folder, listed as "Каталог %d" as the sites dialog lists its own, so that they
// can be reached and the folder restored by renaming it.
#include "domain/travels/TravelsRef.h"

#include <QDialog>

class QAction;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmTravelsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTravelsDlg(QWidget* owner);

    Travel::CTravel SelectedTravel();
    bool IsItemSelected() const;
    void FillList(int selectId);
    void SaveState();
    void LoadState();
    int CurrentDirId() const { return m_Travels.RootId(); }
    int ParentDirId() const { return m_ParentId; }

    QToolBar* ToolBar1;
    QTreeWidget* lvTravels;
    QPushButton* btnOk;
    QPushButton* Button2;
    QAction* actCreateDir;
    QAction* actDelete;
    QAction* actRename;
    QAction* actUpDir;
    QAction* actNewTravel;
    QAction* actChangeTravel;

    // The list item kinds, as the sites dialog has them.
    enum EKind { kFolderOrUp = 0, kLostFolder = 1, kTravel = 2 };

    void actCreateDirExecute();
    void actDeleteExecute();
    void actRenameExecute();
    void actUpDirExecute();
    void actNewTravelExecute();
    void actChangeTravelExecute();
    void lvTravelsDblClick();

    void btnOkClick();

private:
    int AddFolders(int selectId);
    QTreeWidgetItem* AddItem(const std::string& caption, int id, int image, int kind);
    void AddTravels();
    void lvTravelsEdited(QTreeWidgetItem* item);
    void OpenFolder(int id);

    Travel::CTravelsRef m_Travels;
    int m_ParentId = -1;
    bool m_Filling = false;
};
