#pragma once
// List-view conveniences of the desktop programs, written against the QTreeWidget interface
// (topLevelItemCount, topLevelItem, clearSelection, setCurrentItem, scrollToItem) and kept as
// templates so that the logic library needs no widget module. An item's Data is the void*
// stored in its column 0 under kListItemDataRole (QVariant::fromValue<void*>).
#include <cstdint>

namespace Helper {

inline constexpr int kListItemDataRole = 0x0100;  // Qt::UserRole

template <class Item>
void* ListItemData(const Item* item) {
    return item ? item->data(0, kListItemDataRole).template value<void*>() : nullptr;
}

// The Data of the item to select once the item holding data is removed: the next item's, or
// the previous one's for the last item; all bits set when the item is missing or alone.
template <class View>
void* NextListItemData(const View& view, void* data) {
    void* const none = reinterpret_cast<void*>(~std::uintptr_t{0});
    const int count = view.topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        if (ListItemData(view.topLevelItem(i)) != data) continue;
        if (count == 1) return none;
        return ListItemData(view.topLevelItem(i + 1 < count ? i + 1 : i - 1));
    }
    return none;
}

// Selects, focuses and scrolls to a non-null item.
template <class Item>
void SelectListItem(Item* item) {
    if (!item) return;
    item->setSelected(true);
    if (auto* view = item->treeWidget()) {
        view->setCurrentItem(item);
        view->scrollToItem(item);
    }
}

template <class View>
auto FindListItemByData(const View& view, void* data) -> decltype(view.topLevelItem(0)) {
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        if (ListItemData(view.topLevelItem(i)) == data) return view.topLevelItem(i);
    return nullptr;
}

// Selects, focuses and scrolls to the item holding data and returns it; when there is none,
// clears the selection and returns null. The item is looked up again before each step, since
// selecting may run handlers that change the list.
template <class View>
auto SelectListItemByData(View& view, void* data) -> decltype(view.topLevelItem(0)) {
    auto* item = FindListItemByData(view, data);
    if (!item) {
        view.clearSelection();
        return nullptr;
    }
    item->setSelected(true);
    if ((item = FindListItemByData(view, data))) view.setCurrentItem(item);
    if ((item = FindListItemByData(view, data))) view.scrollToItem(item);
    return item;
}

}  // namespace Helper
