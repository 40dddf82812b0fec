#pragma once
// A window's tool bars side by side in rows as far as they fit in its width, each bar that
// would not fit on a row beginning the next: a bar too narrow for its commands hides the last of
// them behind its extension button, where the operator does not look for them.
#include <vector>

class QMainWindow;
class QToolBar;

namespace Helper {

// Puts a break before each of `bars` (bars of `host`'s top area, in their order) that does not
// fit on the row so far of a window `width` pixels wide, and takes the others' breaks away.
void FitToolBarRows(QMainWindow& host, const std::vector<QToolBar*>& bars, int width);

}  // namespace Helper
