#pragma once
// Torvel::TfrmTorvelView: the base of every window that shows the document. A widget shown in
// a QMdiSubWindow of the main window; it is attached to the document while it lives, turns
// the document's notices into the virtual hooks below, and frees itself (with its sub-window)
// when it is closed.
//
// Derived views override DocChanged (look at the bits), RefreshView (rebuild from the document),
// CurrentPointChanged, Print, Activated and Closed. A derived closeEvent must call the base's;
// the hooks are where a view's own close and activation code belongs.
#include "foundation/Torvel/DocObserverAdapter.h"

#include <QWidget>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace Torvel {

class CTorvelDoc;

class TfrmTorvelView : public QWidget {
    Q_OBJECT

public:
    // area: the main window's MDI area the view is shown in (null: a top-level window, as in
    // tests). doc: the document (null: the process's one, created here on first use).
    explicit TfrmTorvelView(QMdiArea* area = nullptr, CTorvelDoc* doc = nullptr);
    ~TfrmTorvelView() override;

    virtual void DocChanged(unsigned char bits);
    virtual void RefreshView() {}
    virtual void CurrentPointChanged(int pointId, TfrmTorvelView* sender) {}
    virtual void Print() {}
    virtual bool IsClosing() const { return m_Closing; }
    virtual void Activated() {}
    virtual void Closed() {}

    // Attaches the view again (with a trace line) when it lost its registration while open.
    void AssertAttached();

    // The sub-window that frames the view, null when it is a top-level window.
    QMdiSubWindow* SubWindow() const { return m_SubWindow; }
    CTorvelDoc& Doc() const { return *m_Doc; }
    // The view's registration with the document.
    IDocObserver* Observer() { return &m_Adapter; }

    // Caption of the frame (the sub-window's title when framed).
    void SetCaption(const QString& caption);
    QString Caption() const;

    // The view's own menu, which the main window shows at the end of its menu bar while the
    // view is the active one; null for none. Owned by the view.
    QMenu* MergedMenu() const { return m_MergedMenu; }

protected:
    // Gives the view the chart views' menu "График" with the print command in it.
    QMenu* AddGraphMenu(QAction* print);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class CDocObserverAdapter<TfrmTorvelView>;
    void OnCurrentPointChanged(int pointId, void* sender);

    CDocObserverAdapter<TfrmTorvelView> m_Adapter;
    CTorvelDoc* m_Doc;
    QMdiSubWindow* m_SubWindow = nullptr;
    QMenu* m_MergedMenu = nullptr;
    bool m_Closing = false;
};

}  // namespace Torvel
