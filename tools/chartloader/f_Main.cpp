/*
 * Shows the maps a folder offers beside the maps the database holds, and copies maps into the
 * database or deletes them from it. The folder's GpsMaps.cfg becomes m_Files, and the tree nodes
 * carry indices into that vector, so the two are rebuilt together. Rows of the database list carry
 * map ids taken from GPS::CMapsRef, and the id is what ties a node to a row. After an add or a
 * removal the database list is reloaded first and the tree is then recoloured from it. Selecting
 * in one list selects the same map in the other, with signals blocked so that the two handlers do
 * not call each other.
 */
#include "tools/chartloader/f_Main.h"

#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Helper/Text.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/SystemHelper/ExePath.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/FolderBrowse.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/UiGuards.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);

// Packs an m_Files index or a map id into the pointer-sized value a list item carries; FromData
// reverses it. The pointer is never dereferenced.
void* AsData(int value) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

int FromData(void* data) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

// Reads the digits at the start and ignores what follows: "12 km" gives 12, and text without a
// leading number gives 0.
int LeadingInt(const std::string& text) {
    return std::atoi(text.c_str());
}

}  // namespace

// Builds the widgets at fixed positions, then the handlers, and fills the lists last, because
// filling them needs the widgets and the folder in place.
TfrmMain::TfrmMain(const std::vector<std::string>& args, QWidget* parent) : QWidget(parent) {
    setObjectName("frmMain");
    setWindowTitle("Настройка GPS карт");
    setWindowIcon(Helper::ProgramIcon("ChartLoader"));
    setFixedSize(788, 581);
    Label2 = new QLabel("Карты в каталоге", this);
    Label2->move(24, 16);
    tvMaps = new QTreeWidget(this);
    tvMaps->setObjectName("tvMaps");
    tvMaps->setGeometry(8, 40, 345, 401);
    tvMaps->setHeaderHidden(true);
    tvMaps->setIndentation(19);
    tvMaps->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto button = [&](const char* name, const char* text, const char* hint, QRect rect) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        if (hint) b->setToolTip(QString::fromUtf8(hint));
        b->setGeometry(rect);
        return b;
    };
    btnAddToDB = button("btnAddToDB", "Добавить =>", "Добавить карту в базу данных", {376, 64, 97, 25});
    btnAddToDB->setEnabled(false);
    btnLoadFromFile = button("btnLoadFromFile", "Из файла... =>", "Загрузить карту из файла", {376, 96, 97, 25});
    btnRemoveFromDB = button("btnRemoveFromDB", "Удалить <=", "Удалить карту из базы данных", {376, 136, 97, 25});
    btnRemoveFromDB->setEnabled(false);
    btnSelectFolder = button("btnSelectFolder", "Каталог...", nullptr, {376, 240, 97, 25});
    btnClose = button("btnClose", "Выход", "Выйти из программы", {376, 400, 89, 25});
    // The buttons between the two lists are as wide as their longest caption needs, with a
    // margin on both sides, and stay centred between the lists.
    {
        // The tree ends at 8 + 345 = 353 and the database list starts at 496, which leaves a gap
        // of 143. At the least width of 97 the buttons start at 353 + 23 = 376, the position they
        // were created with.
        const int listsGap = 496 - (8 + 345);
        int width = 97;
        for (QPushButton* b : {btnAddToDB, btnLoadFromFile, btnRemoveFromDB, btnSelectFolder})
            width = std::max(width,
                             b->fontMetrics().horizontalAdvance(b->text()) + 4 * b->fontMetrics().averageCharWidth());
        // Caps the width at 143 - 8 = 135, so a long caption in a large font still leaves 4 pixels
        // to each list.
        width = std::min(width, listsGap - 8);
        for (QPushButton* b : {btnAddToDB, btnLoadFromFile, btnRemoveFromDB, btnSelectFolder})
            b->setGeometry(8 + 345 + (listsGap - width) / 2, b->y(), width, b->height());
    }
    Label1 = new QLabel("Карты в базе данных", this);
    Label1->move(592, 16);
    lvDBMaps = new QTreeWidget(this);
    lvDBMaps->setObjectName("lvDBMaps");
    lvDBMaps->setGeometry(496, 40, 289, 401);
    lvDBMaps->setHeaderHidden(true);
    lvDBMaps->setRootIsDecorated(false);
    lvDBMaps->setColumnWidth(0, 200);
    lvDBMaps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbLog = new QListWidget(this);
    lbLog->setObjectName("lbLog");
    lbLog->setGeometry(0, 581 - 133, 788, 133);

    // Held as a replaceable function, like ChooseFolder. A cancelled dialog gives an empty string,
    // which btnLoadFromFileClick takes as nothing to do.
    ChooseMapFile = [this] {
        QString filter = QString::fromUtf8(GPS::kAllMapsFilter);
        return QFileDialog::getOpenFileName(this, "Загрузить карту GPS из файла", QString::fromStdString(m_MapFolder),
                                            QString::fromUtf8(GPS::kMapFileFilters), &filter)
            .toStdString();
    };
    // The string goes in as the starting folder and comes back as the choice; false means the
    // choice is to be ignored.
    ChooseFolder = [this](std::string& folder) {
        return SystemHelper::BrowseForFolder("Выберить каталог с файлами GPS-карт", folder, "", this);
    };

    // Wraps a handler so that a std::exception ends here: Qt does not support exceptions thrown
    // out of a slot into its event loop.
    auto guarded = [this](void (TfrmMain::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                Log::WriteToLog("[TfrmMain][E]: %s", Except::LogText(e.what()).c_str());
                // The program is closing: the log keeps the error, no box holds the end up.
                if (!SystemHelper::EndBegun()) Helper::ShowError(e.what(), this);
            }
        };
    };
    connect(btnAddToDB, &QPushButton::clicked, this, guarded(&TfrmMain::btnAddToDBClick));
    connect(btnLoadFromFile, &QPushButton::clicked, this, guarded(&TfrmMain::btnLoadFromFileClick));
    connect(btnRemoveFromDB, &QPushButton::clicked, this, guarded(&TfrmMain::btnRemoveFromDBClick));
    connect(btnSelectFolder, &QPushButton::clicked, this, guarded(&TfrmMain::btnSelectFolderClick));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(tvMaps, &QTreeWidget::itemSelectionChanged, this, guarded(&TfrmMain::tvMapsChange));
    connect(lvDBMaps, &QTreeWidget::itemSelectionChanged, this, guarded(&TfrmMain::lvDBMapsSelectItem));
    // Focus changes reach the window through an event filter, since the lists have no signal for
    // them.
    tvMaps->installEventFilter(this);
    lvDBMaps->installEventFilter(this);

    // The folder comes first because the tree is read from it. The database list comes before the
    // tree so that the nodes are coloured from freshly loaded maps; its own repaint here walks a
    // tree that is still empty. These calls are not wrapped by guarded, so an error leaves the
    // constructor.
    InitMapFolder(args);
    RefreshDBMaps(0);
    RefreshFolderTree();
}

// Notes which list receives the focus and passes the event on, so the list still handles it as
// usual.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == tvMaps || watched == lvDBMaps))
        tvMapsEnter(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

// Takes caption, file name, map id and an optional level. With fewer than three fields it returns
// false and leaves info untouched; with exactly three the level is 0, a top entry. An empty file
// name marks a group.
bool TfrmMain::ParseEntry(const std::string& text, CFileInfo& info) {
    const std::vector<std::string> items = Helper::SplitCommaText(text);
    if (items.size() < 3) return false;
    info.Caption = items[0];
    info.FileName = items[1];
    info.MapId = LeadingInt(items[2]);
    info.Level = items.size() > 3 ? LeadingInt(items[3]) : 0;
    return true;
}

// Entries that do not parse are left out, so an index into the result counts accepted entries, not
// lines of the file.
std::vector<TfrmMain::CFileInfo> TfrmMain::ReadMapList(const std::string& cfgPath) {
    std::vector<CFileInfo> files;
    Config::CCommonConfig<Inifiles::TIniFile> list(cfgPath);
    const Config::CConfigItem item = list.ReadItem("", "", "MapFile");
    for (const std::string& text : item.Values) {
        CFileInfo info;
        if (ParseEntry(text, info)) files.push_back(info);
    }
    return files;
}

// A name with a directory part is returned unchanged. A bare "a.map" is joined to the folder:
// "Maps" and "Maps/" both give "Maps/a.map", and an empty folder gives "a.map".
std::string TfrmMain::MapFilePath(const std::string& folder, const std::string& fileName) {
    const std::filesystem::path file(fileName);
    if (file.has_parent_path() || file.is_absolute()) return fileName;
    // A folder given without its final separator still gets one before a bare name.
    if (!folder.empty() && folder.back() != '/') return folder + "/" + fileName;
    return folder + fileName;
}

// Keeps the folder as typed, with or without a final separator; the code that builds paths from
// m_MapFolder copes with both.
bool TfrmMain::ReadDirSwitch(const std::vector<std::string>& args) {
    std::string value;
    if (!Helper::CmdLineSwitchValue("-Dir:", &value, args)) return false;
    m_MapFolder = value;
    return true;
}

// The command line wins over the folder remembered in the registry, and that one over Maps/ beside
// the executable. A folder from the command line is not remembered for the next run.
void TfrmMain::InitMapFolder(const std::vector<std::string>& args) {
    if (ReadDirSwitch(args)) return;
    Config::CCommonConfig<Registry::TRegIniFile> registry(RegistryRoot);
    const Config::CConfigItem last = registry.ReadItem("frmMain", "", "LastMapFolder");
    if (!last.Values.empty()) {
        m_MapFolder = last.Values.front();
        // btnSelectFolderClick stores the folder without its final separator, so it is put back
        // here.
        if (!m_MapFolder.empty() && m_MapFolder.back() != '/') m_MapFolder += '/';
        return;
    }
    m_MapFolder = SystemHelper::ExecutableFolder() + "Maps/";
}

void TfrmMain::RefreshFolderTree() {
    Helper::CCursorGuard cursor;
    {
        // The inner scope ends the update guard and the signal block before the tree is repainted.
        // With signals blocked, clearing the tree does not run tvMapsChange while nodes and
        // m_Files disagree.
        Helper::CUpdateGuard<QTreeWidget> update(tvMaps);
        const QSignalBlocker block(tvMaps);
        tvMaps->clear();
        m_Files = ReadMapList((std::filesystem::path(m_MapFolder) / "GpsMaps.cfg").string());
        // Maps a level to the latest node made at it. Levels 0, 1, 1, 0 give a top node with two
        // children and then a second top node.
        std::map<int, QTreeWidgetItem*> parent;
        for (std::size_t i = 0; i < m_Files.size(); ++i) {
            const CFileInfo& info = m_Files[i];
            QTreeWidgetItem* node = nullptr;
            // An entry whose upper level has not appeared yet goes to the top of the tree instead
            // of being dropped.
            const auto above = info.Level > 0 ? parent.find(info.Level - 1) : parent.end();
            if (above != parent.end())
                node = new QTreeWidgetItem(above->second, QStringList(QString::fromStdString(info.Caption)));
            else
                node = new QTreeWidgetItem(tvMaps, QStringList(QString::fromStdString(info.Caption)));
            node->setData(0, Helper::kListItemDataRole, QVariant::fromValue(AsData(static_cast<int>(i))));
            parent[std::max(0, info.Level)] = node;
        }
        tvMaps->expandAll();
    }
    RepaintTree();
}

// True when the entry counts as present in the database. A file is looked up by its id; a group
// needs at least one entry below it and all of them present. An index out of range gives false,
// and so does a negative one, which turns into a huge unsigned value.
bool TfrmMain::MapColor(unsigned index) {
    if (index >= m_Files.size()) return false;
    const CFileInfo& entry = m_Files[index];
    GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
    if (!entry.FileName.empty()) {
        if (!maps.IsLoaded()) maps.Refresh();
        // The lock spans both Find and the comparison with End, so code taking the same lock
        // cannot change the list between them.
        SystemHelper::CCSGuard guard(maps.Lock());
        return maps.Find(entry.MapId) != maps.End();
    }
    bool any = false;
    // The entries below a group are those that follow it with a greater level: for levels 0, 1, 2,
    // 0 the first entry covers the next two. One missing map makes the whole group false.
    for (std::size_t i = index + 1; i < m_Files.size() && m_Files[i].Level > entry.Level; ++i) {
        any = true;
        if (!MapColor(static_cast<unsigned>(i))) return false;
    }
    return any;
}

// Lime marks what the database holds, yellow what it lacks. Both refreshes end here because the
// colours depend on m_Files and on the loaded maps.
void TfrmMain::RepaintTree() {
    QTreeWidgetItemIterator it(tvMaps);
    for (; *it; ++it) {
        const int index = FromData(Helper::ListItemData(*it));
        (*it)->setBackground(0, MapColor(static_cast<unsigned>(index)) ? kLime : kYellow);
    }
    tvMaps->viewport()->update();
}

// Reloads the maps and selects the row with mapId. Callers with nothing to select pass an id that
// no map is expected to have, such as -1.
void TfrmMain::RefreshDBMaps(int mapId) {
    Helper::CCursorGuard cursor;
    {
        Helper::CUpdateGuard<QTreeWidget> update(lvDBMaps);
        const QSignalBlocker block(lvDBMaps);
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        // Reloading before the rows are cleared keeps the old list on screen if the reload throws.
        maps.Refresh();
        lvDBMaps->clear();
        SystemHelper::CCSGuard guard(maps.Lock());
        for (auto it = maps.Begin(); it != maps.End(); ++it) {
            auto* item = new QTreeWidgetItem(lvDBMaps, QStringList(QString::fromStdString((*it)->Name())));
            item->setData(0, Helper::kListItemDataRole, QVariant::fromValue(AsData((*it)->Id())));
        }
        Helper::SelectListItemByData(*lvDBMaps, AsData(mapId));
    }
    RepaintTree();
}

// The window's line gets the time in front; the log file gets the bare message. It goes through
// "%s" so that a percent sign in a map name or path is not read as a format. Pending events are
// processed so the line can show while a long load goes on.
void TfrmMain::AddToLog(const std::string& message) {
    const std::string line = QDateTime::currentDateTime().toString("dd.MM.yy hh:mm:ss").toStdString() + ": " + message;
    lbLog->addItem(QString::fromStdString(line));
    lbLog->scrollToBottom();
    Log::WriteToLog("%s", message.c_str());
    Helper::ProcessPendingEvents();
}

// Returns the id to select afterwards: the new map's, or mapId itself when the map is already
// there or the adding fails. Errors are reported here and not passed on, so adding a group goes on
// with its next map.
int TfrmMain::AddMapToDB(const std::string& fileName, int mapId) {
    Helper::CCursorGuard cursor;
    // Declared outside the try so the handler can tell how far things got: it is still empty when
    // the failure came before the adding was announced.
    std::string path;
    try {
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        {
            if (!maps.IsLoaded()) maps.Refresh();
            SystemHelper::CCSGuard guard(maps.Lock());
            // The block ends the lock here, so it is not held by this method while the file is
            // loaded.
            if (maps.Find(mapId) != maps.End()) return mapId;
        }
        path = MapFilePath(m_MapFolder, fileName);
        AddToLog(fmt::format("Добавление в базу карты {}", path));
        const int newId = maps.InsertFromFile(path);
        if (!maps.IsLoaded()) maps.Refresh();
        const GPS::CMapPtr map = maps.ById(newId);
        if (map) AddToLog(fmt::format("Добавлена карта {}", map->Name()));
        return newId;
    } catch (const std::exception& e) {
        const std::string text = Except::LogText(e.what());
        Log::WriteToLog("[TfrmMain::AddMapToDB][E]: %s", text.c_str());
        // The adding line above must not read as a success in the log.
        if (!path.empty()) AddToLog(fmt::format("Карта {} не добавлена: {}", path, text));
        if (!SystemHelper::EndBegun()) Helper::ShowError(e.what(), this);
        return mapId;
    }
}

// Adds the selected file, or the files at any depth below the selected group. Subgroups are passed
// over as entries, yet the files inside them are still reached, since their levels are greater
// too.
void TfrmMain::btnAddToDBClick() {
    Helper::CCursorGuard cursor;
    const QList<QTreeWidgetItem*> selected = tvMaps->selectedItems();
    if (!selected.isEmpty()) {
        const std::size_t index = static_cast<std::size_t>(FromData(Helper::ListItemData(selected.front())));
        if (index < m_Files.size()) {
            // A copy, so the level the loop compares with stays the same while AddMapToDB
            // processes events.
            const CFileInfo group = m_Files[index];
            if (!group.FileName.empty()) {
                AddMapToDB(group.FileName, group.MapId);
            } else {
                for (std::size_t i = index + 1;
                     i < m_Files.size() && m_Files[i].Level > group.Level && !SystemHelper::EndBegun(); ++i)
                    if (!m_Files[i].FileName.empty()) AddMapToDB(m_Files[i].FileName, m_Files[i].MapId);
            }
        }
    }
    // The selected id is read before RefreshDBMaps, which deletes the row items.
    const QList<QTreeWidgetItem*> db = lvDBMaps->selectedItems();
    RefreshDBMaps(db.isEmpty() ? -1 : FromData(Helper::ListItemData(db.front())));
}

void TfrmMain::btnLoadFromFileClick() {
    const std::string file = ChooseMapFile ? ChooseMapFile() : std::string();
    if (file.empty()) return;
    // -1 is never a map id: the file is always loaded.
    RefreshDBMaps(AddMapToDB(file, -1));
}

// Asks first, then removes the map and moves the selection to a neighbouring row.
void TfrmMain::btnRemoveFromDBClick() {
    Helper::CCursorGuard cursor;
    const QList<QTreeWidgetItem*> selected = lvDBMaps->selectedItems();
    if (selected.isEmpty()) return;
    const std::string caption = selected.front()->text(0).toStdString();
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {} из БД?", caption),
                                 "Удаление карты из БД", this))
        return;
    const int mapId = FromData(Helper::ListItemData(selected.front()));
    AddToLog(fmt::format("Удаление из базы карты {} ({})", caption, mapId));
    // Must be asked while the row is still in the list; after the removal there is no place to
    // count from.
    const int next = FromData(Helper::NextListItemData(*lvDBMaps, AsData(mapId)));
    {
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        SystemHelper::CCSGuard guard(maps.Lock());
        // Looked up again by id under the lock; a map that has gone from the list meanwhile is
        // simply skipped.
        const auto it = maps.Find(mapId);
        if (it != maps.End()) {
            // A copy of the pointer, so the argument does not refer into the list while RemoveItem
            // works on it.
            const GPS::CMapPtr map = *it;
            maps.RemoveItem(map);
        }
    }
    RefreshDBMaps(next);
}

void TfrmMain::btnSelectFolderClick() {
    std::string folder = m_MapFolder.substr(0, 259);
    if (!ChooseFolder || !ChooseFolder(folder)) return;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The registry gets "/srv/Maps" and m_MapFolder "/srv/Maps/". Writing comes first, so if it
    // throws, the window stays on its old folder and tree.
    Config::CCommonConfig<Registry::TRegIniFile> registry(RegistryRoot);
    registry.WriteItem("frmMain", {"", "LastMapFolder", {folder}});
    m_MapFolder = folder + "/";
    RefreshFolderTree();
}

// Remembers the list that last had the focus. Pressing a button moves the focus off the list, but
// m_Focused stays, so the button remains enabled. At most one of the two buttons is enabled
// afterwards.
void TfrmMain::tvMapsEnter(QWidget* focused) {
    m_Focused = focused;
    btnAddToDB->setEnabled(focused == tvMaps && !tvMaps->selectedItems().isEmpty());
    btnRemoveFromDB->setEnabled(focused == lvDBMaps && !lvDBMaps->selectedItems().isEmpty());
}

void TfrmMain::tvMapsChange() {
    btnAddToDB->setEnabled(m_Focused == tvMaps && !tvMaps->selectedItems().isEmpty());
    const QList<QTreeWidgetItem*> selected = tvMaps->selectedItems();
    if (selected.isEmpty()) return;
    const std::size_t index = static_cast<std::size_t>(FromData(Helper::ListItemData(selected.front())));
    // Also catches a negative index, which the cast turns into a huge value.
    if (index >= m_Files.size()) return;
    const QSignalBlocker block(lvDBMaps);
    Helper::SelectListItemByData(*lvDBMaps, AsData(m_Files[index].MapId));
}

void TfrmMain::lvDBMapsSelectItem() {
    btnRemoveFromDB->setEnabled(m_Focused == lvDBMaps && !lvDBMaps->selectedItems().isEmpty());
    const QList<QTreeWidgetItem*> selected = lvDBMaps->selectedItems();
    if (selected.isEmpty()) return;
    const int mapId = FromData(Helper::ListItemData(selected.front()));
    // Keeps tvMapsChange from answering with a selection of its own. The add button is worked out
    // again by tvMapsEnter when the focus comes to the tree.
    const QSignalBlocker block(tvMaps);
    // Cleared before the search, so a database map that the folder does not list leaves no other
    // node selected. When several entries share an id, the first in tree order is taken.
    tvMaps->clearSelection();
    for (QTreeWidgetItemIterator it(tvMaps); *it; ++it) {
        const std::size_t index = static_cast<std::size_t>(FromData(Helper::ListItemData(*it)));
        if (index < m_Files.size() && m_Files[index].MapId == mapId) {
            (*it)->setSelected(true);
            tvMaps->setCurrentItem(*it);
            tvMaps->scrollToItem(*it);
            break;
        }
    }
}
