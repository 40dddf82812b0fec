#pragma once
// What the sites and routes dialogs share around their folder lists: the tool bar actions,
// the frame of tool bar, list and OK/cancel buttons, and the folder remembered between runs.
// Their list logic stays apart: the sites dialog lists lost folders and the routes one does not.
#include <initializer_list>
#include <optional>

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

}  // namespace RefDialogs
