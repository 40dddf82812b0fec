#include "station/maintenance/widgets/f_RecalcDataDlg.h"

#include "domain/measurement/DeviceData.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using Maint::Named;

namespace {
constexpr int kWidth = 454;
constexpr int kHeight = 200;

QLabel* StatusPanel(QWidget* parent, const char* name, const char* caption, int height) {
    auto* panel = Named(new QLabel(QString::fromUtf8(caption), parent), name);
    panel->setFixedHeight(height);
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Maint::InfoColour(panel);
    panel->hide();
    return panel;
}
}  // namespace

TfrmRecalcDataDlg::TfrmRecalcDataDlg(QWidget* owner, Torvel::CTorvelDoc* doc)
    : QDialog(owner), m_Observer(this), m_Doc(doc ? doc : &Torvel::CTorvelDoc::Instance()) {
    setObjectName(QStringLiteral("frmRecalcDataDlg"));
    setWindowTitle(QStringLiteral("Пересчёт данных"));
    BuildPeriodControls(this, QStringLiteral("Внимание, параметры нормировки устройства изменились.\n"
                                             "Чтобы выполнить пересчёт данных выберите нужный период для пересчёта\n"
                                             "и нажмите на кнопку Пересчитать\n"
                                             "Если пересчёт данных производить не надо, нажмите на кнопку Отмена"));
    pnlStart = StatusPanel(this, "pnlStart", "Время старта", 20);
    pnlStat = StatusPanel(this, "pnlStat", "Шаг", 22);
    pnlEnd = StatusPanel(this, "pnlEnd", "Время завершения", 24);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    // Its own spacing, for it and the rows within: the root's is none, for the panels.
    body->setSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    body->addWidget(Label1);
    body->addLayout(PeriodRow());
    body->addWidget(gSteps);
    body->addLayout(ButtonRow());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(body);
    root->addStretch(1);
    // Bottom-aligned panels: the first shown sits lowest.
    root->addWidget(pnlEnd);
    root->addWidget(pnlStat);
    root->addWidget(pnlStart);
    setFixedSize(std::max(kWidth, sizeHint().width()), kHeight);

    SetPeriodPickers(m_Doc->FromDate(), m_Doc->ToDate());

    tmStat = new QTimer(this);
    tmStat->setObjectName(QStringLiteral("tmStat"));
    tmStat->setInterval(200);
    connect(tmStat, &QTimer::timeout, this, &TfrmRecalcDataDlg::tmStatTimer);
    tmStat->start();
    connect(btnRecalc, &QPushButton::clicked, this, &TfrmRecalcDataDlg::btnRecalcClick);
    connect(Button2, &QPushButton::clicked, this, &TfrmRecalcDataDlg::Button2Click);
}

System::TDateTime TfrmRecalcDataDlg::Now() const {
    return m_Now ? m_Now() : Helper::Now();
}

void TfrmRecalcDataDlg::btnRecalcClick() {
    if (m_Running) return;  // the button is pressed again while the run pumps messages
    Helper::CCursorGuard cursor;
    // The period as shown and journaled, to the second.
    const System::TDateTime from = Helper::PickedSecond(dtFromDate, dtFromTime);
    const System::TDateTime to = Helper::PickedSecond(dtToDate, dtToTime);
    m_Position = -1;
    m_StartTime = Now();
    m_FirstProgressTime = 0.0;
    m_Cancel = false;
    m_Running = true;
    Alg::CRecalcDataAlg alg;
    try {
        alg.Execute(m_DeviceId, from, to, &m_Observer, m_Doc);
    } catch (const System::Exception& e) {
        m_Running = false;
        m_Position = -1;
        Helper::ShowErrorBox(e, this);
        if (m_Cancel) {
            SayCutByTheEnd();
            done(Rejected);
        }
        return;
    }
    m_Running = false;
    m_Position = -1;
    if (m_Cancel) {
        SayCutByTheEnd();
        done(Rejected);
        return;
    }
    // The points of archived days were left as stored: the operator learns it before the
    // dialog goes, and what to do to have them recalculated.
    if (alg.ArchivedLeft() > 0) Helper::ShowMessage(Alg::CRecalcDataAlg::ArchivedLeftText(alg.ArchivedLeft()), this);
    done(Accepted);
}

void TfrmRecalcDataDlg::Button2Click() {
    m_Cancel = true;
    // During a run the dialog closes when the run has returned.
    if (!m_Running) {
        SayCutByTheEnd();
        done(Rejected);
    }
}

// Whichever dialog or command opened this one, the setting that asked for the recalculation goes
// with it at the program's end (the caller's transaction is not committed).
void TfrmRecalcDataDlg::SayCutByTheEnd() {
    if (!SystemHelper::EndBegun() || std::exchange(m_EndSaid, true)) return;
    SystemHelper::SayNotKept("TfrmRecalcDataDlg", "пересчёта данных");
}

void TfrmRecalcDataDlg::reject() {
    Button2Click();
}

void TfrmRecalcDataDlg::OnRecalcStep(int position, const std::string& step, int total) {
    (void)step;
    gSteps->setVisible(position < total);
    if (!m_Throttle.Due(position, total, position == 0, Maint::Ticks(m_Ticks))) return;
    gSteps->setMaximum(total);
    gSteps->setValue(position);
    QApplication::processEvents();
}

void TfrmRecalcDataDlg::OnRecalcPoint(int position, int total, const Device::CDeviceData* point, bool* abort) {
    m_Position = position;
    m_Total = total;
    if (point) m_PointTime = point->Time();
    if (m_PointHook) m_PointHook(position);
    // The program's end stops the run at its next point, as the break button does: events are
    // taken only between steps, and the points left would otherwise run on to the end.
    if (SystemHelper::EndBegun()) m_Cancel = true;
    *abort = m_Cancel;
}

void TfrmRecalcDataDlg::ShowPanel(QLabel* panel) {
    if (panel->isVisibleTo(this)) return;
    panel->show();
    setFixedHeight(height() + panel->height());
}

void TfrmRecalcDataDlg::tmStatTimer() {
    if (m_Position < 0) {
        pnlStat->hide();
        return;
    }
    pnlStat->setText(QStringLiteral("     Изменение точки данных %1/%2 за %3")
                         .arg(m_Position)
                         .arg(m_Total)
                         .arg(Maint::DateTimeText(m_PointTime)));
    const System::TDateTime now = Now();
    if (std::trunc(m_FirstProgressTime.Val) == 0) m_FirstProgressTime = now;
    QString end = QStringLiteral("неизвестно");
    if (m_Position != 0)
        end = Maint::DateTimeText(m_FirstProgressTime.Val + m_Total * (now.Val - m_FirstProgressTime.Val) / m_Position);
    pnlEnd->setText(QStringLiteral("     Ориентировочное время завершения: %1").arg(end));
    ShowPanel(pnlEnd);
    if (!pnlStat->isVisibleTo(this)) {
        // pnlStat hides between runs without giving its height back.
        if (pnlStat->property("shown").toBool())
            pnlStat->show();
        else {
            pnlStat->setProperty("shown", true);
            ShowPanel(pnlStat);
        }
    }
    if (!pnlStart->isVisibleTo(this)) {
        pnlStart->setText(QStringLiteral("     Время запуска: %1").arg(Maint::DateTimeText(m_StartTime)));
        ShowPanel(pnlStart);
    }
}
