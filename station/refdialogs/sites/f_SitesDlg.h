#pragma once
// TfrmSitesDlg "Населённые пункты": the sites and their folders, one folder at a time. Lost
// folders (ids that rows name as their folder while no row has them) are listed as
// "Каталог %d" so that their content can be reached and the folder restored by renaming it.
// Remembers the folder shown when closed with OK (section "frmSitesDlg"). Also a site picker
// for the route dialog, after SetSelectSiteMode one that takes sites only, and after
// SetSelectDirMode a folder picker for the map window.
#include "domain/sites/SitesRef.h"

#include <QDialog>

class QAction;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmSitesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSitesDlg(QWidget* owner);

    void SetSelectDirMode();
    // A site picker: "OK" is enabled only while a site (not a folder) is selected.
    void SetSelectSiteMode();
    bool HasSelection() const;
    Site::CSite SelectedSite();
    void FillList(int selectId);
    void SaveState();
    void LoadState();

    int CurrentDirId() const { return m_Sites.RootId(); }
    int ParentDirId() const { return m_ParentDirId; }

    QToolBar* ToolBar1;
    QTreeWidget* lvSites;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QAction* actNewSite;
    QAction* actChangeSite;
    QAction* actUpDir;
    QAction* actCreateDir;
    QAction* actDelete;
    QAction* actRename;

    // The list item kinds.
    enum EKind { kFolderOrUp = 0, kLostFolder = 1, kSite = 2 };

    void actNewSiteExecute();
    void actChangeSiteExecute();
    void actUpDirExecute();
    void actCreateDirExecute();
    void actDeleteExecute();
    void actRenameExecute();
    void lvSitesDblClick();
    void lvSitesEdited(QTreeWidgetItem* item);
    void btnOkClick();

private:
    void OpenFolder(int id);
    void UpdateOk();
    QTreeWidgetItem* AddItem(const std::string& caption, int id, int image, int kind);

    Site::CSitesRef m_Sites;
    int m_ParentDirId = -1;
    bool m_SelectDirMode = false;
    bool m_SelectSiteMode = false;
    bool m_Filling = false;
};
