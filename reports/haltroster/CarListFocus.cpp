/*
 * Keeps a greyed car list readable and clickable. A delegate paints the row of the current item as
 * selected with the active colours, and an event filter on the surrounding group turns a press
 * over the disabled list into a callback. Both helper objects are children of the widget they
 * serve, so Qt deletes them with it.
 */
#include "reports/haltroster/CarListFocus.h"

#include <QEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace HaltRoster {

namespace {

class CCurrentItemDelegate : public QStyledItemDelegate {
public:
    explicit CCurrentItemDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_View(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // With no current item the row is -1 and matches nothing. Child rows are left out because
        // their row numbers repeat those of the top level.
        if (!m_View || m_View->currentIndex().row() != index.row() || index.parent().isValid()) return;
        option->state |= QStyle::State_Selected;
        const QPalette& palette = m_View->palette();
        // A disabled or unfocused view paints from its own colour group, so the active colours are
        // copied into all three.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            option->palette.setColor(group, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
            option->palette.setColor(group, QPalette::HighlightedText,
                                     palette.color(QPalette::Active, QPalette::HighlightedText));
        }
    }

private:
    QPointer<QAbstractItemView> m_View;
};

class CGreyedListClick : public QObject {
public:
    CGreyedListClick(QGroupBox* group, QTreeWidget* list, std::function<void()> onClick)
        : QObject(group), m_Group(group), m_List(list), m_OnClick(std::move(onClick)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_Group || event->type() != QEvent::MouseButtonPress || !m_List || m_List->isEnabled())
            return false;
        // The position is relative to the group, as is the geometry of a list placed directly in
        // it.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!m_List->geometry().contains(at)) return false;
        if (m_OnClick) m_OnClick();
        return true;
    }

private:
    QGroupBox* m_Group;
    QPointer<QTreeWidget> m_List;
    std::function<void()> m_OnClick;
};

}  // namespace

void KeepCurrentItemHighlighted(QTreeWidget* list) {
    list->setItemDelegate(new CCurrentItemDelegate(list));
}

void OnClickInGreyedList(QGroupBox* group, QTreeWidget* list, std::function<void()> onClick) {
    group->installEventFilter(new CGreyedListClick(group, list, std::move(onClick)));
}

}  // namespace HaltRoster
