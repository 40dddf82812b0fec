#pragma once
// ChartLoader's window "Настройка GPS карт": the map files of a map folder as the tree of its
// GpsMaps.cfg (lime: the map is in the database, yellow: it is not), the maps of the database,
// and the buttons that load maps (one, a branch, any file), remove a map and choose the folder.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    struct CFileInfo {
        std::string FileName;  // empty for a group entry
        std::string Caption;
        int MapId = 0;
        int Level = 0;
    };

    // args: the command line without the program name ("-Dir:" chooses the folder for this run).
    explicit TfrmMain(const std::vector<std::string>& args, QWidget* parent = nullptr);

    // The entries of a map list file; a missing file gives none.
    static std::vector<CFileInfo> ReadMapList(const std::string& cfgPath);
    // One entry text of the map list; false when it has fewer than three items.
    static bool ParseEntry(const std::string& text, CFileInfo& info);
    // The path of a map file: as given when it has a folder part, else joined to the folder
    // (with a separator when the folder has none at its end).
    static std::string MapFilePath(const std::string& folder, const std::string& fileName);

    void InitMapFolder(const std::vector<std::string>& args);
    bool ReadDirSwitch(const std::vector<std::string>& args);
    void RefreshFolderTree();
    void RefreshDBMaps(int mapId);
    // true: lime (in the database), false: yellow.
    bool MapColor(unsigned index);
    int AddMapToDB(const std::string& fileName, int mapId);
    void AddToLog(const std::string& message);
    void RepaintTree();

    void btnAddToDBClick();
    void btnLoadFromFileClick();
    void btnRemoveFromDBClick();
    void btnSelectFolderClick();
    // The focus moved to the tree or the list: the buttons follow the selection.
    void tvMapsEnter(QWidget* focused);

    const std::string& MapFolder() const { return m_MapFolder; }
    const std::vector<CFileInfo>& Files() const { return m_Files; }

    // The file and folder choosers (the open-file and folder dialogs; tests replace them).
    std::function<std::string()> ChooseMapFile;
    std::function<bool(std::string& folder)> ChooseFolder;

    QLabel* Label1;
    QLabel* Label2;
    QTreeWidget* tvMaps;
    QPushButton* btnAddToDB;
    QPushButton* btnLoadFromFile;
    QPushButton* btnRemoveFromDB;
    QPushButton* btnSelectFolder;
    QPushButton* btnClose;
    QTreeWidget* lvDBMaps;
    QListWidget* lbLog;

    static constexpr const char* RegistryRoot = "Software\\ZRX\\Torvel\\ChartLoader";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tvMapsChange();
    void lvDBMapsSelectItem();

    std::vector<CFileInfo> m_Files;
    std::string m_MapFolder;
    QWidget* m_Focused = nullptr;
};
