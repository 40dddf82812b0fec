#include "foundation/widgets/ToolBarRows.h"

#include <QMainWindow>
#include <QToolBar>

namespace Helper {

void FitToolBarRows(QMainWindow& host, const std::vector<QToolBar*>& bars, int width) {
    // The row's layout puts a few pixels of spacing around each bar; a row too tight by them
    // would still hide the last command behind the extension button.
    constexpr int kBarSlack = 8;
    int row = 0;
    for (QToolBar* bar : bars) {
        if (bar->isHidden()) continue;
        const int need = bar->sizeHint().width() + kBarSlack;
        const bool newRow = row > 0 && row + need > width;
        row = newRow ? need : row + need;
        if (newRow == host.toolBarBreak(bar)) continue;
        if (newRow)
            host.insertToolBarBreak(bar);
        else
            host.removeToolBarBreak(bar);
    }
}

}  // namespace Helper
