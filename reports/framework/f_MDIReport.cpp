/*
 * Gives the concrete report windows their shared toolbar and preview area, and passes the
 * toolbar's clicks to the preview of the report that GetReport() returns. A derived constructor
 * calls AddPreview to put the preview under the toolbar. ShowReport then prepares the report
 * inside a CPreparing scope and afterwards makes the parent lay the form out again. Nested
 * CPreparing scopes share g_Preparing and g_Work, and the outermost one owns the busy cursor and
 * the foreground work.
 */
#include "reports/framework/f_MDIReport.h"

#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/ProgramIcons.h"
#include "reports/framework/RunGuard.h"

#include <QApplication>
#include <QLayout>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Depth of the live CPreparing scopes, 0 when nothing is being prepared. Neither it nor g_Work is
// locked, so the scopes belong on the GUI thread, where the override cursor must be set anyway.
int g_Preparing = 0;
Helper::CForegroundWork* g_Work = nullptr;  // the outermost preparation's

QToolButton* AddButton(QToolBar* bar, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIcon(bar->style()->standardIcon(icon));
    bar->addWidget(button);
    return button;
}

}  // namespace

TfrmMDIReport::TfrmMDIReport(QWidget* owner) : QWidget(owner) {
    setObjectName("frmMDIReport");
    setWindowTitle("frmMDIReport");
    setAttribute(Qt::WA_DeleteOnClose);
    // Not the container panel's large caption font.
    setFont(QApplication::font());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    tbEditReport =
        AddButton(ToolBar1, "tbEditReport", "Редактировать подготовленный отчёт", QStyle::SP_FileDialogDetailedView);
    tbEditReport->setText("Редактировать");
    tbEditReport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbEditReport->setEnabled(false);
    btnOpen = AddButton(ToolBar1, "btnOpen", "Открыть", QStyle::SP_DialogOpenButton);
    btnSave = AddButton(ToolBar1, "btnSave", "Сохранить", QStyle::SP_DialogSaveButton);
    btnPrint = AddButton(ToolBar1, "btnPrint", "Печатать", QStyle::SP_FileIcon);
    btnPrint->setIcon(Helper::PrintIcon());  // the style has no printer; its blank page reads as "New"
    ToolBar1->addSeparator()->setObjectName("ToolButton3");
    btnClose = AddButton(ToolBar1, "btnClose", "Выход", QStyle::SP_DialogCloseButton);
    btnClose->setVisible(false);
    // A widget in a QToolBar is shown and hidden through its action, so hiding the button alone is
    // not enough. last() is btnClose's action only as long as nothing is added after it.
    ToolBar1->actions().last()->setVisible(false);
    layout->addWidget(ToolBar1);

    connect(tbEditReport, &QToolButton::clicked, this, [this] {
        Report::RunGuarded(
            "TfrmMDIReport::onEditReport", [this] { onEditReport(); }, this);
    });
    connect(btnOpen, &QToolButton::clicked, this, [this] {
        Report::RunGuarded(
            "TfrmMDIReport::btnOpenClick", [this] { btnOpenClick(); }, this);
    });
    connect(btnSave, &QToolButton::clicked, this, [this] {
        Report::RunGuarded(
            "TfrmMDIReport::btnSaveClick", [this] { btnSaveClick(); }, this);
    });
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        Report::RunGuarded(
            "TfrmMDIReport::btnPrintClick", [this] { btnPrintClick(); }, this);
    });
    connect(btnClose, &QToolButton::clicked, this, [this] {
        Report::RunGuarded(
            "TfrmMDIReport::btnCloseClick", [this] { btnCloseClick(); }, this);
    });

    // The owner is the container's panel: fill it.
    if (owner) {
        if (!owner->layout()) {
            auto* ownerLayout = new QVBoxLayout(owner);
            ownerLayout->setContentsMargins(0, 0, 0, 0);
        }
        owner->layout()->addWidget(this);
        move(0, 0);
    }
    // This runs before the derived constructor has added its preview, which is why ShowReport
    // refreshes the parent once more when the report is built.
    setVisible(true);
    RefreshParent();
}

TfrmMDIReport::~TfrmMDIReport() = default;

void TfrmMDIReport::RefreshParent() {
    if (QWidget* parent = parentWidget()) {
        parent->setVisible(false);
        parent->setVisible(true);
    }
}

// Null while the form has no report or the report no preview; the toolbar handlers then do
// nothing.
TfrPreview* TfrmMDIReport::ReportPreview() {
    TfrReport* report = GetReport();
    return report ? report->Preview : nullptr;
}

// The form is the preview's Qt parent and deletes it. The base constructor must have run, as it
// creates the layout whose next place, under the toolbar, the preview takes.
TfrPreview* TfrmMDIReport::AddPreview(TfrReport& report, const char* name) {
    report.Title = name;
    auto* preview = new TfrPreview(this);
    preview->setObjectName("frPreview1");
    layout()->addWidget(preview);
    report.Preview = preview;
    report.ModalPreview = false;
    return preview;
}

// The post-increment tests and counts in one step: the first scope sees 0 and becomes the
// outermost, a nested one sees 1 or more and returns with m_Work empty.
TfrmMDIReport::CPreparing::CPreparing(QWidget* form) : m_Outermost(g_Preparing++ == 0) {
    if (!m_Outermost) return;
    m_Work = std::make_unique<Helper::CForegroundWork>();
    g_Work = m_Work.get();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The dialog has just closed over the main window and the preparation keeps the event loop
    // away: the window paints itself where the dialog was now, not once the report is done, and
    // the window system gets the cursor and the dialog's going before the work starts.
    if (QWidget* top = form ? form->window() : nullptr) top->repaint();
    // Clicks and keys stay queued, so the user cannot start another action from here; timers and
    // other events do run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The body runs before the member m_Work is destroyed, so g_Work is cleared while its object still
// lives and Step() never meets a dangling pointer.
TfrmMDIReport::CPreparing::~CPreparing() {
    --g_Preparing;
    if (m_Outermost) g_Work = nullptr;
    if (m_Outermost) QApplication::restoreOverrideCursor();
}

// Static, so code deep in a computation needs no scope object; outside a scope g_Work is null and
// just the end of the program is tested.
bool TfrmMDIReport::CPreparing::Step() {
    if (g_Work) g_Work->Step();
    return !SystemHelper::EndBegun();
}

void TfrmMDIReport::ShowReport() {
    {
        // The inner block ends the scope before RefreshParent, so the cursor is restored by then,
        // and also when the preparation throws.
        CPreparing preparing(this);
        if (TfrReport* report = GetReport()) report->ShowReport();
    }
    RefreshParent();
}

void TfrmMDIReport::onEditReport() {
    if (TfrPreview* preview = ReportPreview()) preview->Edit();
}

void TfrmMDIReport::btnOpenClick() {
    if (TfrPreview* preview = ReportPreview()) preview->LoadFromFile();
}

void TfrmMDIReport::btnSaveClick() {
    if (TfrPreview* preview = ReportPreview()) preview->SaveToFile();
}

void TfrmMDIReport::btnPrintClick() {
    if (TfrPreview* preview = ReportPreview()) preview->Print();
}

void TfrmMDIReport::btnCloseClick() {
    // The form has WA_DeleteOnClose, so closing leads to its deletion and no member is used after
    // this line.
    close();
    QApplication::processEvents();
}
