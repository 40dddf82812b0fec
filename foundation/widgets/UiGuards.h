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

// No repaint of the control during the block (its items change many times).
template <class TControl>
class CUpdateGuard {
public:
    explicit CUpdateGuard(TControl* control) : m_Control(control), m_Was(control && control->updatesEnabled()) {
        if (m_Control) m_Control->setUpdatesEnabled(false);
    }
    ~CUpdateGuard();
    CUpdateGuard(const CUpdateGuard&) = delete;
    CUpdateGuard& operator=(const CUpdateGuard&) = delete;

private:
    QPointer<TControl> m_Control;
    bool m_Was;
};

void ProcessPendingEvents();

template <class TControl>
CUpdateGuard<TControl>::~CUpdateGuard() {
    if (m_Control) m_Control->setUpdatesEnabled(m_Was);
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
