/*
 * Lets the user pick a start and an end, each a date with an optional time of day, and keeps them
 * inside a range if one is set. An edit in a picker leads through ChangeDateEvent to ClampToRange,
 * which reads both ends with FromDate and ToDate, limits them and writes them back with SetPeriod.
 * A time box enables its time edit, and that enabled state decides whether the time counts. OK
 * checks the order of the two ends before the window closes.
 */
#include "station/document/dialogs/f_PeriodDlg.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Helper::Named;

namespace {

// These bounds stand in for the time of a side without one, and SetPeriod compares with them to
// see whether a box needs ticking. The end is the day's last millisecond, so the last day counts
// whole.
const QTime kDayStart(0, 0, 0, 0);
const QTime kDayEnd(23, 59, 59, 999);

}  // namespace

TfrmPeriodDlg::TfrmPeriodDlg(QWidget* owner, bool dateOnly, const QString& caption) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPeriodDlg"));
    setWindowTitle(QStringLiteral("Выберите интересующий период"));

    Label1 = Named(new QLabel(QStringLiteral("Начальная дата:"), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Конечная дата:"), this), "Label2");
    dtStartDate = Named(new QDateEdit(this), "dtStartDate");
    dtEndDate = Named(new QDateEdit(this), "dtEndDate");
    // Day and month names in the program's language, whatever the desktop's locale.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString longDate = russian.dateFormat(QLocale::LongFormat);
    for (QDateEdit* d : {dtStartDate, dtEndDate}) {
        d->setCalendarPopup(true);
        Helper::UseRussianDates(d);
        d->setDisplayFormat(longDate);
        // Sized by a long sample date in the widget's own font plus 40 pixels, so the width
        // follows the font in use.
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("понедельник, 30 сентября 2026 г.")) + 40);
    }
    chbxStartTime = Named(new QCheckBox(this), "chbxStartTime");
    chbxEndTime = Named(new QCheckBox(this), "chbxEndTime");
    dtStartTime = Named(new QTimeEdit(this), "dtStartTime");
    dtEndTime = Named(new QTimeEdit(this), "dtEndTime");
    for (QTimeEdit* t : {dtStartTime, dtEndTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    Button1 = Named(new QPushButton(QStringLiteral("&Сформировать"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("&Отмена"), this), "Button2");
    Button1->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 0, 2, 1, 2);
    grid->addWidget(dtStartDate, 1, 0, 1, 2);
    grid->addWidget(dtEndDate, 1, 2, 1, 2);
    grid->addWidget(chbxStartTime, 2, 0);
    grid->addWidget(dtStartTime, 2, 1);
    grid->addWidget(chbxEndTime, 2, 2);
    grid->addWidget(dtEndTime, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    QHBoxLayout* buttons = Helper::ButtonRow({Button1, Button2});
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));

    // The time edits need no call here: their boxes start unticked, so FormShow disables them.
    if (dateOnly) {
        chbxStartTime->setEnabled(false);
        chbxEndTime->setEnabled(false);
    }

    connect(chbxStartTime, &QCheckBox::toggled, this, &TfrmPeriodDlg::chbxStartTimeClick);
    connect(chbxEndTime, &QCheckBox::toggled, this, &TfrmPeriodDlg::chbxEndTimeClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmPeriodDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPeriodDlg::Button2Click);
    for (QDateEdit* d : {dtStartDate, dtEndDate})
        connect(d, &QDateEdit::dateChanged, this, &TfrmPeriodDlg::ChangeDateEvent);
    for (QTimeEdit* t : {dtStartTime, dtEndTime})
        connect(t, &QTimeEdit::timeChanged, this, &TfrmPeriodDlg::ChangeDateEvent);

    // Comes after the connections, yet the starting values do not reach ChangeDateEvent, because
    // FormCreate blocks the pickers' signals.
    FormCreate();
    setWindowTitle(caption);
}

void TfrmPeriodDlg::FormCreate()
{
    const QSignalBlocker b1(dtStartDate), b2(dtEndDate), b3(dtStartTime), b4(dtEndTime);
    dtStartDate->setDate(QDate::currentDate());
    dtEndDate->setDate(QDate::currentDate());
    dtStartTime->setTime(kDayStart);
    dtEndTime->setTime(kDayEnd);
    FormShow();
}

void TfrmPeriodDlg::FormShow()
{
    chbxStartTimeClick();
    chbxEndTimeClick();
}

void TfrmPeriodDlg::showEvent(QShowEvent* event)
{
    // Brings the time edits back in line with their boxes before the window appears.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmPeriodDlg::chbxStartTimeClick() { dtStartTime->setEnabled(chbxStartTime->isChecked()); }

void TfrmPeriodDlg::chbxEndTimeClick() { dtEndTime->setEnabled(chbxEndTime->isChecked()); }

void TfrmPeriodDlg::SetPickers(const System::TDateTime& from, const System::TDateTime& to)
{
    // Programmatic changes are not the user's: they must not clamp again.
    const QSignalBlocker b1(dtStartDate), b2(dtEndDate), b3(dtStartTime), b4(dtEndTime);
    dtStartDate->setDate(Helper::DateOf(from));
    dtStartTime->setTime(Helper::TimeOf(from));
    dtEndDate->setDate(Helper::DateOf(to));
    dtEndTime->setTime(Helper::TimeOf(to));
}

void TfrmPeriodDlg::SetPeriod(const System::TDateTime& from, const System::TDateTime& to)
{
    SetPickers(from, to);
    // The boxes' signals are left unblocked on purpose of the result: ticking must enable the time
    // edit, or FromDate would go on returning the day bound.
    if (Helper::TimeOf(from) != kDayStart)
        chbxStartTime->setChecked(true);
    if (Helper::TimeOf(to) != kDayEnd)
        chbxEndTime->setChecked(true);
}

// Clamps the present entries at once. SetPeriod itself does not clamp, so a period set after the
// range stays as given until a picker changes.
void TfrmPeriodDlg::SetRange(const System::TDateTime& min, const System::TDateTime& max)
{
    m_Min = min;
    m_Max = max;
    ClampToRange();
}

System::TDateTime TfrmPeriodDlg::FromDate()
{
    const QTime t = dtStartTime->isEnabled() ? Helper::ShownTime(dtStartTime) : kDayStart;
    return Helper::JoinDateTime(dtStartDate->date(), t);
}

System::TDateTime TfrmPeriodDlg::ToDate()
{
    const QTime t = dtEndTime->isEnabled() ? dtEndTime->time() : kDayEnd;
    return Helper::JoinDateTime(dtEndDate->date(), t);
}

// Each end is limited on its own, so a start later than the end can remain; Button1Click catches
// that. With a minimum of 10 May 08:30, a start of 9 May without a time becomes 10 May 08:30, and
// SetPeriod ticks the start box because 08:30 is not the day bound.
void TfrmPeriodDlg::ClampToRange()
{
    // The bounds are floating-point numbers, so zero is tested with a tolerance.
    if (std::fabs(m_Min.Val) < 1e-12 || std::fabs(m_Max.Val) < 1e-12)
        return;
    double start = FromDate();
    double end = ToDate();
    start = std::max(std::min(start, m_Max.Val), m_Min.Val);
    end = std::min(std::max(end, m_Min.Val), m_Max.Val);
    SetPeriod(start, end);
}

void TfrmPeriodDlg::ChangeDateEvent() { ClampToRange(); }

// Equal ends are accepted. A reversed period shows the message and leaves the window open with the
// entries unchanged.
void TfrmPeriodDlg::Button1Click()
{
    const System::TDateTime from = FromDate();
    const System::TDateTime to = ToDate();
    if (from.Val > to.Val) {
        Helper::ShowMessage("Начальная дата не может быть позже конечной даты!\n\rПовторите ввод. ", this);
        return;
    }
    done(QDialog::Accepted);
}

void TfrmPeriodDlg::Button2Click() { done(QDialog::Rejected); }
