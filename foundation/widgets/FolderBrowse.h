#pragma once
// SystemHelper::BrowseForFolder: the folder selection dialog of the settings and import dialogs.
#include <string>

class QWidget;

namespace SystemHelper {

// Shows a modal folder dialog titled title over owner. path is the folder to preselect (empty:
// none; then the dialog starts at root when one is given) and receives the chosen folder.
// Returns true when the user chose a folder; on cancel path keeps its content.
bool BrowseForFolder(const std::string& title, std::string& path, const std::string& root, QWidget* owner);

}  // namespace SystemHelper
