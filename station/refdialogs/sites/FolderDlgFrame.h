#pragma once
// What the sites and routes dialogs share around their folder lists: the tool bar actions,
// the frame of tool bar, list and OK/cancel buttons, and the folder remembered between runs.
// Their list logic stays apart: the sites dialog lists lost folders and the routes one does not.
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/MessagePrompt.h"

#include <QSignalBlocker>
#include <QString>
#include <QTreeWidget>

#include <initializer_list>
#include <optional>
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

}  // namespace RefDialogs
