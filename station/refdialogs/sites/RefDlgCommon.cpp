#include "station/refdialogs/sites/RefDlgCommon.h"

#include "foundation/Except/Exception.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"

#include <QTreeWidgetItem>

#include <cstdint>

namespace RefDialogs {

namespace {

constexpr int kKindRole = Helper::kListItemDataRole + 1;

QIcon SiteIcon() {
    return Helper::ThemeIcon("", "SitePoint");
}

}  // namespace

QIcon Image(int index) {
    // The theme's pictures where it has them, else ours in its style; the new folder is the
    // theme's folder with a sign, so that it matches the folders of the list whatever the theme.
    // The zoom pictures and the arrows are ours, the theme's being too pale at this size (its
    // arrows read as disabled commands).
    switch (index) {
        case 0:
            return Helper::EmblemIcon(Helper::ThemeIcon("folder"), "EmblemUp");
        case 1:
            return Helper::ThemeIcon("folder");
        case 2:
            return Helper::EmblemIcon(Helper::ThemeIcon("folder"), "EmblemAdd");
        case 3:
            return Helper::ThemeIcon("edit-delete");
        case 4:
        case 11:
            return Helper::ThemeIcon("", "go-up");
        case 5:
            return Helper::EmblemIcon(SiteIcon(), "EmblemAdd");
        case 6:
            return SiteIcon();
        case 7:
            return Helper::ThemeIcon("", "ZoomIn");
        case 8:
            return Helper::ThemeIcon("", "ZoomOut");
        case 9:
            return Helper::ThemeIcon("list-add");
        case 10:
            return Helper::ThemeIcon("list-remove");
        case 12:
            return Helper::ThemeIcon("", "go-down");
        case 13:
            return Helper::EmblemIcon(SiteIcon(), "EmblemEdit");
        default:
            return {};
    }
}

int ItemId(const QTreeWidgetItem* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
}

void SetItemId(QTreeWidgetItem* item, int id) {
    item->setData(0, Helper::kListItemDataRole,
                  QVariant::fromValue(reinterpret_cast<void*>(static_cast<std::intptr_t>(id))));
}

int ItemKind(const QTreeWidgetItem* item) {
    return item ? item->data(0, kKindRole).toInt() : 0;
}

void SetItemKind(QTreeWidgetItem* item, int kind) {
    item->setData(0, kKindRole, kind);
}

bool Guarded(QWidget* dialog, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        Log::WriteToLog("[RefDialogs][E]: %s", Except::LogText(e.what()).c_str());
        Helper::ShowErrorBox(e, dialog);
        return false;
    }
}

}  // namespace RefDialogs
