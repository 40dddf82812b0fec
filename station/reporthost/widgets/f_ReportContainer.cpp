#include "station/reporthost/widgets/f_ReportContainer.h"

#include "foundation/Helper/OutsideReportBuild.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/SubWindowSize.h"
#include "station/reporthost/ReportMgr.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPointer<QMdiArea> g_MdiArea;
}

TfrmReportContainer::TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel1");
    QFont f = font();
    f.setFamily("Liberation Sans");
    f.setPixelSize(21);
    f.setBold(true);
    setFont(f);
    SetCaption("Идёт подготовка отчёта...");
}

void TfrmReportContainer::TPanel::SetCaption(const QString& caption) {
    m_Caption = caption;
    update();
}

void TfrmReportContainer::TPanel::paintEvent(QPaintEvent*) {
    if (m_Caption.isEmpty()) return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, m_Caption);
}

TfrmReportContainer::TfrmReportContainer(QWidget* owner, Report::IReportObserver* observer)
    : QWidget(owner), m_Observer(observer) {
    setObjectName("frmReportContainer");
    setWindowTitle("frmReportContainer");
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setFamily("Liberation Sans");
    f.setPixelSize(11);
    setFont(f);
    resize(870, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new TPanel(this);
    layout->addWidget(Panel1);
}

TfrmReportContainer::~TfrmReportContainer() {
    // A container destroyed without a close (its owner went first) still lets its module go.
    if (!m_Closed) FormClose();
}

void TfrmReportContainer::SetMdiArea(QMdiArea* area) {
    g_MdiArea = area;
}

void TfrmReportContainer::ShowContainer() {
    if (g_MdiArea) {
        m_Previous = g_MdiArea->currentSubWindow();
        QMdiSubWindow* sub = g_MdiArea->addSubWindow(this);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        Helper::GiveNormalSize(sub, g_MdiArea);
        Helper::KeepInsideWhenRestored(sub);
        sub->showMaximized();
    } else {
        showMaximized();
    }
}

void TfrmReportContainer::CloseWindow() {
    // The sub-window closes the container first; closed alone, the container would leave it
    // empty in the area.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmReportContainer::closeEvent(QCloseEvent* event) {
    // A module's code (its run, a dialog of it, its build) may be on the stack below: its windows
    // and its code stay until it has returned, and the close is carried out then.
    if (!m_Closed && SystemHelper::InForegroundWork()) {
        event->ignore();
        if (!m_CloseWaits) {
            m_CloseWaits = true;
            CloseOnceReturned();
        }
        return;
    }
    FormClose();
    event->accept();
}

void TfrmReportContainer::CloseOnceReturned() {
    QPointer<TfrmReportContainer> self(this);
    QTimer::singleShot(kCloseRetryMs, this, [self] {
        if (!self) return;
        if (SystemHelper::InForegroundWork()) return self->CloseOnceReturned();
        self->m_CloseWaits = false;
        self->CloseWindow();
    });
}

void TfrmReportContainer::FreePanelControls() {
    Panel1->SetCaption(QString());
    // The module's windows and controls go now, while its code is still loaded.
    for (;;) {
        const QList<QWidget*> children = Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (children.isEmpty()) break;
        delete children.first();
    }
    if (QLayout* layout = Panel1->layout()) delete layout;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TfrmReportContainer::ReturnToPreviousWindow() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area || !m_Previous || area->currentSubWindow() != sub) return;
    // Queued: the area makes its own choice once this window has gone.
    QPointer<QMdiArea> guardedArea(area);
    QPointer<QMdiSubWindow> previous = m_Previous;
    QMetaObject::invokeMethod(
        area,
        [guardedArea, previous] {
            if (guardedArea && previous && guardedArea->subWindowList().contains(previous))
                guardedArea->setActiveSubWindow(previous);
        },
        Qt::QueuedConnection);
}

void TfrmReportContainer::FormClose() {
    if (m_Closed) return;
    m_Closed = true;
    ReturnToPreviousWindow();
    FreePanelControls();
    if (m_Observer) m_Observer->OnCloseReport(this);
}

void TfrmReportContainer::ReleaseModule() {
    m_Observer = nullptr;
    FreePanelControls();
    Helper::PostOutsideReportBuild(this, [this] { CloseWindow(); });
}
