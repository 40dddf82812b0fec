#pragma once
// Small pieces shared by the reference-data dialogs: the pictures of their image lists, list
// item ids, and the guard of their event handlers.
#include <QIcon>

#include <exception>
#include <functional>

class QTreeWidgetItem;
class QWidget;

namespace RefDialogs {

// The image list of the site and route dialogs: 0 "..", 1 folder, 2 new folder, 3 delete,
// 4 one level up, 5 new site, 6 site (a route in the routes dialog); 7 zoom in, 8 zoom out,
// 9 add, 10 remove, 11 up, 12 down; 13 change, the site with a pencil.
QIcon Image(int index);

// The id an item carries as its data, and its kind (the state index of the original lists).
int ItemId(const QTreeWidgetItem* item);
void SetItemId(QTreeWidgetItem* item, int id);
int ItemKind(const QTreeWidgetItem* item);
void SetItemKind(QTreeWidgetItem* item, int kind);

// Runs an event handler's work. An error that leaves it is logged and shown, and the dialog
// stays open (the application's exception handler in the original). Returns false then.
bool Guarded(QWidget* dialog, const std::function<void()>& work);

// A slot that runs one of the dialog's handlers through Guarded.
template <class TDialog>
auto GuardedSlot(TDialog* dialog, void (TDialog::*handler)()) {
    return [dialog, handler] { Guarded(dialog, [&] { (dialog->*handler)(); }); };
}

}  // namespace RefDialogs
