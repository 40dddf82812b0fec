/*
 * Ties a window to the document: it attaches an adapter on construction, turns notices and
 * activation into virtual hooks, and detaches on close or destruction. With an MDI area the view
 * lives in a sub-window that carries caption and activation; without one it does both itself.
 */
#include "station/document/widgets/TorvelView.h"

#include "foundation/Log/Log.h"
#include "foundation/widgets/SubWindowSize.h"
#include "station/document/TorvelDoc.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace Torvel {

TfrmTorvelView::TfrmTorvelView(QMdiArea* area, CTorvelDoc* doc)
    : QWidget(nullptr), m_Adapter(this), m_Doc(doc ? doc : &CTorvelDoc::Instance()) {
    m_Doc->Attach(&m_Adapter);
    if (area) {
        m_SubWindow = area->addSubWindow(this);
        Helper::GiveNormalSize(m_SubWindow, area);
        Helper::KeepInsideWhenRestored(m_SubWindow);
        // The frame goes with the view: closing either frees both.
        m_SubWindow->setAttribute(Qt::WA_DeleteOnClose);
        // The signal also comes with a null window when no sub-window is active, and for other
        // views' frames.
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
            if (window && window == m_SubWindow) Activated();
        });
    } else {
        setAttribute(Qt::WA_DeleteOnClose);
    }
}

TfrmTorvelView::~TfrmTorvelView() {
    m_Doc->Detach(&m_Adapter);
}

void TfrmTorvelView::DocChanged(unsigned char) {
    RefreshView();
}

QMenu* TfrmTorvelView::AddGraphMenu(QAction* print) {
    m_MergedMenu = new QMenu("График", this);
    m_MergedMenu->setObjectName("mnuGraph");
    m_MergedMenu->addAction(print);
    return m_MergedMenu;
}

// The sender must have been passed as a TfrmTorvelView pointer, as a cast from void* adjusts no
// base-class offset.
void TfrmTorvelView::OnCurrentPointChanged(int pointId, void* sender) {
    CurrentPointChanged(pointId, static_cast<TfrmTorvelView*>(sender));
}

void TfrmTorvelView::AssertAttached() {
    // A closing view has detached itself on purpose and must not be attached again.
    if (m_Doc->IsAttached(&m_Adapter) || IsClosing()) return;
    Log::WriteToLog("TfrmTorvelView::AssertAttached - Detached observer %s", Caption().toUtf8().constData());
    m_Doc->Attach(&m_Adapter);
}

void TfrmTorvelView::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (m_SubWindow) m_SubWindow->setWindowTitle(caption);
}

QString TfrmTorvelView::Caption() const {
    return m_SubWindow ? m_SubWindow->windowTitle() : windowTitle();
}

void TfrmTorvelView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A derived view may have refused the close; then it stays open and attached.
    if (!event->isAccepted()) return;
    if (m_SubWindow)
        m_SubWindow->setAttribute(Qt::WA_DeleteOnClose);
    else
        setAttribute(Qt::WA_DeleteOnClose);
    // A second close event must not run Closed again. The view is detached first, so the hook runs
    // without document notices.
    if (m_Closing) return;
    m_Closing = true;
    m_Doc->Detach(&m_Adapter);
    Closed();
}

bool TfrmTorvelView::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !m_SubWindow) Activated();
    return QWidget::event(event);
}

}  // namespace Torvel
