/*
 * Puts together the window parts for dialogs that show a folder list, and keeps two folder ids in
 * the station settings between runs. A caller makes its actions first and passes them to the frame
 * builder, which hands back pointers to widgets that the dialog owns as their Qt parent. The state
 * functions share no data with the frame: they meet only through the section name, so reading and
 * writing must use the same one.
 */
#include "station/refdialogs/sites/FolderDlgFrame.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/widgets/DialogParts.h"
#include "station/refdialogs/sites/RefDlgCommon.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cstdlib>
#include <string>

namespace RefDialogs {

namespace {

// Only the item's first value counts. Text that doesn't start with a number reads as 0, so "abc"
// gives 0 and "12x" gives 12, while an item without values gives nullopt.
std::optional<int> ReadInt(Config::CStationConfig& config, const char* section, const char* name) {
    const Config::CConfigItem item = config.ReadItem(section, "", name);
    if (item.Values.empty()) return std::nullopt;
    return std::atoi(item.Values.front().c_str());
}

}  // namespace

// The owner deletes the action as its Qt parent. Image 0 is a real picture, hence the test for
// negative numbers.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const char* hint, int image) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    if (hint) action->setToolTip(QString::fromUtf8(hint));
    if (image >= 0) action->setIcon(Image(image));
    return action;
}

CFolderDlgFrame BuildFolderDlgFrame(QDialog* dialog, const char* listName, const char* cancelName,
                                    std::initializer_list<QAction*> itemActions,
                                    std::initializer_list<QAction*> folderActions,
                                    std::initializer_list<QAction*> localActions) {
    // With this context a shortcut fires only while focus is in a widget holding the action or in
    // its children, so the action must be added to the dialog itself.
    for (QAction* action : localActions) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        dialog->addAction(action);
    }

    CFolderDlgFrame frame{};
    frame.ToolBar = new QToolBar(dialog);
    frame.ToolBar->setObjectName("ToolBar1");
    frame.ToolBar->setIconSize(QSize(16, 16));
    for (QAction* action : itemActions) frame.ToolBar->addAction(action);
    frame.ToolBar->addSeparator();
    for (QAction* action : folderActions) frame.ToolBar->addAction(action);

    frame.List = new QTreeWidget(dialog);
    frame.List->setObjectName(listName);
    frame.List->setHeaderHidden(true);
    frame.List->setRootIsDecorated(false);
    frame.List->setColumnCount(1);
    frame.List->setIconSize(QSize(16, 16));
    // These triggers open an editor only on items whose flags include Qt::ItemIsEditable, which
    // the caller sets.
    frame.List->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    frame.Ok = new QPushButton("OK", dialog);
    frame.Ok->setObjectName("btnOk");
    frame.Ok->setDefault(true);
    frame.Cancel = new QPushButton("Отмена", dialog);
    frame.Cancel->setObjectName(cancelName);
    // Only Cancel is connected here; the caller connects Ok to its own handler.
    QObject::connect(frame.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    // The layout installs itself on the dialog, which must not have one yet.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(frame.ToolBar);
    layout->addWidget(frame.List, 1);
    layout->addLayout(Helper::ButtonRow({frame.Ok, frame.Cancel}));
    dialog->resize(385, 312);
    return frame;
}

// Each id is read on its own, so one may be present without the other.
CFolderState ReadFolderState(const char* section) {
    Config::CStationConfig config(Config::StationConfigRoot);
    CFolderState state;
    state.SelDir = ReadInt(config, section, "SelDir");
    state.RootDir = ReadInt(config, section, "RootDir");
    return state;
}

void WriteFolderState(const char* section, int selDir, int rootDir) {
    Config::CStationConfig config(Config::StationConfigRoot);
    config.WriteItem(section, {"", "SelDir", {std::to_string(selDir)}});
    config.WriteItem(section, {"", "RootDir", {std::to_string(rootDir)}});
}

// RestoreLostFolder rebuilds an item's caption from its id through this, so the text must depend
// on the id alone: 17 gives "Каталог 17".
std::string LostFolderCaption(int id) {
    return fmt::format("Каталог {}", id);
}

}  // namespace RefDialogs
