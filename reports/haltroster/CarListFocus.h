#pragma once
// The stop-list dialog's car list while another mode greys it: the main window's car (the list's
// current item) stays highlighted, and a click on the greyed list switches to choosing from it.
#include <functional>

class QGroupBox;
class QTreeWidget;

namespace HaltRoster {

// The list's current item is drawn in the highlight colours, also while the list is disabled.
void KeepCurrentItemHighlighted(QTreeWidget* list);

// onClick runs for a press on the list while it is disabled (a disabled list hands its mouse
// presses to the group that holds it).
void OnClickInGreyedList(QGroupBox* group, QTreeWidget* list, std::function<void()> onClick);

}  // namespace HaltRoster
