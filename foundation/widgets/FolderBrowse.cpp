/*
 * Runs a modal folder dialog and writes the answer back through the path argument, which is also
 * the folder it starts from. The argument is touched only after the dialog was accepted and its
 * choice checked to be a folder.
 */
#include "foundation/widgets/FolderBrowse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace SystemHelper {

bool BrowseForFolder(const std::string& title, std::string& path, const std::string& root, QWidget* owner) {
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The same widget dialog on every desktop, so that its behaviour does not depend on a portal.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("dlgBrowseForFolder"));
    const QString preselect = QString::fromStdString(path);
    // A path that is gone or names a file is passed over like an empty one, and root is used.
    if (!preselect.isEmpty() && QFileInfo(preselect).isDir())
        dialog.setDirectory(preselect);
    else if (!root.empty())
        dialog.setDirectory(QString::fromStdString(root));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen.first());
    if (!info.isDir()) return false;
    // The result is absolute, without dot parts or a closing slash: "/a/./b/../c/" becomes "/a/c".
    path = QDir::cleanPath(info.absoluteFilePath()).toStdString();
    return true;
}

}  // namespace SystemHelper
