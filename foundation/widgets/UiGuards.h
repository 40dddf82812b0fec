#pragma once
// Scoped guards of the user interface (UI thread only): each undoes its change when the block
// ends, also when an exception leaves it. The cursor and update guards pump the event loop at
// their ends, so timer and input handlers may run there; handlers that must not overlap keep a
// Helper::CSaveVarState<bool> busy flag.
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <vector>

class QTreeWidget;

namespace Helper {

// Busy cursor for the block; nested guards restore in order.
class CCursorGuard {
public:
    CCursorGuard();
    ~CCursorGuard();
    CCursorGuard(const CCursorGuard&) = delete;
    CCursorGuard& operator=(const CCursorGuard&) = delete;
};

// The ordinary cursor while a modal dialog or message box waits for the user inside a busy
// block: lifts every busy cursor for the block and puts them back, in order, at its end.
class CModalCursorGuard {
public:
    CModalCursorGuard();
    ~CModalCursorGuard();
    CModalCursorGuard(const CModalCursorGuard&) = delete;
    CModalCursorGuard& operator=(const CModalCursorGuard&) = delete;

private:
    std::vector<QCursor> m_Lifted;  // innermost first
};

// Keeps a list's column widths across a clear and refill: saved at the start, written back at
// the end; columns set to resize to their contents are sized again once at the end.
class CListViewWidthGuard {
public:
    explicit CListViewWidthGuard(QTreeWidget* list);
    ~CListViewWidthGuard();
    CListViewWidthGuard(const CListViewWidthGuard&) = delete;
    CListViewWidthGuard& operator=(const CListViewWidthGuard&) = delete;

private:
    QPointer<QTreeWidget> m_List;
    std::vector<int> m_Widths;
};

// No repaint of the control during the block (its items change many times); at the end the
// control is shown whole as it is then (an item view laid out and its viewport repainted).
// Only a control that was held by its own code before stays held: one whose updates were off
// merely because a parent's were follows its parent again.
template <class TControl>
class CUpdateGuard {
public:
    explicit CUpdateGuard(TControl* control)
        : m_Control(control), m_Held(control && control->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
        if (m_Control) m_Control->setUpdatesEnabled(false);
    }
    ~CUpdateGuard();
    CUpdateGuard(const CUpdateGuard&) = delete;
    CUpdateGuard& operator=(const CUpdateGuard&) = delete;

private:
    QPointer<TControl> m_Control;
    bool m_Held;
};

void ProcessPendingEvents();
// Asks for a whole repaint of a control whose contents were replaced: an item view is laid out
// now and its viewport repainted, not only the rows its model reported.
void RepaintRefilled(QWidget* control);

template <class TControl>
CUpdateGuard<TControl>::~CUpdateGuard() {
    if (m_Control) {
        m_Control->setUpdatesEnabled(!m_Held);
        if (!m_Held) RepaintRefilled(m_Control);
    }
    ProcessPendingEvents();
}

// Gives the keyboard focus back to the widget that had it when the block began (a message box
// in between takes it); nothing when no widget had it or that widget is gone.
class CFocusGuard {
public:
    CFocusGuard();
    ~CFocusGuard();
    CFocusGuard(const CFocusGuard&) = delete;
    CFocusGuard& operator=(const CFocusGuard&) = delete;

private:
    QPointer<QWidget> m_Focus;
};

}  // namespace Helper
