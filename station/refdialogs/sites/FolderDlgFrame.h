#pragma once
// What the sites and routes dialogs share around their folder lists: the tool bar actions,
// the frame of tool bar, list and OK/cancel buttons, the folder remembered between runs, and
// the lost folders (ids that rows name as their folder while no row has them, left behind by
// a deleted folder) that both list so that their content stays reachable.
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/refdialogs/sites/RefDlgCommon.h"

#include <QSignalBlocker>
#include <QString>
#include <QTreeWidget>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

class QAction;
class QDialog;
class QObject;
class QPushButton;
class QToolBar;
class QTreeWidget;

namespace RefDialogs {

// A tool bar action; a null hint or an image of -1 leaves that out.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const char* hint, int image);

struct CFolderDlgFrame {
    QToolBar* ToolBar;
    QTreeWidget* List;
    QPushButton* Ok;
    QPushButton* Cancel;
};

// Builds the dialog's frame: the tool bar holds the item actions, a separator and the folder
// actions; the editable one-column list; OK (default) and the cancel button, which rejects.
// The local actions (delete, rename) are the dialog's own, so that their keys act only there.
CFolderDlgFrame BuildFolderDlgFrame(QDialog* dialog, const char* listName, const char* cancelName,
                                    std::initializer_list<QAction*> itemActions,
                                    std::initializer_list<QAction*> folderActions,
                                    std::initializer_list<QAction*> localActions);

// The folder shown ("SelDir") and the one above it ("RootDir") in the dialog's section of the
// station settings; a value never written stays empty.
struct CFolderState {
    std::optional<int> SelDir;
    std::optional<int> RootDir;
};
CFolderState ReadFolderState(const char* section);
void WriteFolderState(const char* section, int selDir, int rootDir);

// Asks the name of a new folder and makes it in the list's folder: its id, or nothing when the
// user cancelled.
template <class TRef>
std::optional<int> CreateFolder(QWidget* dialog, TRef& ref) {
    std::string name;
    if (!Helper::InputQuery("Новая папка", "Введите имя создаваемой папки", name, dialog)) return std::nullopt;
    return ref.CreateDir(name).Id();
}

// Stores the edited text of a list item as the name of the row `id`; a row the list does not
// hold is left alone. When the store fails the item shows the old name again and the error
// goes on.
template <class TRef>
void RenameRow(TRef& ref, QTreeWidget* list, QTreeWidgetItem* item, int id) {
    std::optional<std::decay_t<decltype(*ref.Begin())>> row;
    {
        SystemHelper::CCSGuard guard(ref.Lock());
        const auto it = ref.Find(id);
        if (it == ref.End()) return;
        row = *it;
    }
    const std::string before = row->Name();
    row->SetName(item->text(0).toStdString());
    try {
        ref.UpdateItem(*row);
    } catch (...) {
        const QSignalBlocker block(list);
        item->setText(0, QString::fromStdString(before));
        throw;
    }
}

// How a lost folder is listed: "Каталог %d" with its id.
std::string LostFolderCaption(int id);

// The lost folders to list in the folder `currentId`, ascending, the current folder left out.
// Reads the whole table through a list of every folder (TRef(-1)); `folderOf` gives the id of
// a row's folder.
template <class TRef, class FFolderOf>
std::set<int> LostFolders(int currentId, FFolderOf folderOf) {
    TRef all(-1);
    all.Refresh();
    std::set<int> lost;
    {
        SystemHelper::CCSGuard guard(all.Lock());
        for (auto it = all.Begin(); it != all.End(); ++it)
            if (folderOf(*it) != 0) lost.insert(folderOf(*it));
        for (auto it = all.Begin(); it != all.End(); ++it) lost.erase(it->Id());
    }
    lost.erase(currentId);
    return lost;
}

// The end of an in-place edit of a lost folder's item: a folder of the typed name is made in
// the list's folder and takes the lost folder's content, in one transaction (MoveChildren);
// the item then carries the new folder's id and `folderKind`. When that fails the item shows
// its caption again and the error goes on.
template <class TRef>
void RestoreLostFolder(TRef& ref, QTreeWidget* list, QTreeWidgetItem* item, int folderKind) {
    const int id = ItemId(item);
    std::decay_t<decltype(*ref.Begin())> folder;
    folder.SetId(id);
    folder.SetName(item->text(0).toStdString());
    try {
        ref.MoveChildren(folder);
    } catch (...) {
        const QSignalBlocker block(list);
        item->setText(0, QString::fromStdString(LostFolderCaption(id)));
        throw;
    }
    const QSignalBlocker block(list);
    SetItemId(item, folder.Id());
    SetItemKind(item, folderKind);
}

}  // namespace RefDialogs
