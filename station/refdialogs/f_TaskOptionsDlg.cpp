/*
 * Lets the operator edit the name and the validity period of one car task, with its corner points
 * shown for reference. SetTask keeps a copy of the task and spreads it over the fields; Task
 * builds the edited task from that copy and the fields. Each end of the period is split into a
 * date and a time for its two editors and joined again on the way out. The dialog stores nothing
 * itself: its buttons only close it with accept or reject.
 */
#include "station/refdialogs/f_TaskOptionsDlg.h"

#include "domain/sites/GpsPoint.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using Helper::Named;

TfrmTaskOptionsDlg::TfrmTaskOptionsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTaskOptionsDlg"));
    setWindowTitle(QStringLiteral("Задание машине"));
    Label1 = Named(new QLabel(QStringLiteral("Название"), this), "Label1");
    edtName = Named(new QLineEdit(this), "edtName");
    Label2 = Named(new QLabel(QStringLiteral("Действительно с"), this), "Label2");
    dtFromDate = Named(new QDateEdit(this), "dtFromDate");
    dtFromTime = Named(new QTimeEdit(this), "dtFromTime");
    Label3 = Named(new QLabel(QStringLiteral("по"), this), "Label3");
    dtToDate = Named(new QDateEdit(this), "dtToDate");
    dtToTime = Named(new QTimeEdit(this), "dtToTime");
    for (QDateEdit* d : {dtFromDate, dtToDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        Helper::UseRussianDates(d);
    }
    for (QTimeEdit* t : {dtFromTime, dtToTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Label4 = Named(new QLabel(QStringLiteral("Координаты узловых точек:"), this), "Label4");
    edtP1 = Named(new QLineEdit(this), "edtP1");
    edtP2 = Named(new QLineEdit(this), "edtP2");
    edtP3 = Named(new QLineEdit(this), "edtP3");
    edtP4 = Named(new QLineEdit(this), "edtP4");
    for (QLineEdit* e : {edtP1, edtP2, edtP3, edtP4}) {
        // Task() does not read these fields back, so text typed here would be lost.
        e->setEnabled(false);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMinimumWidth(210);
    }
    Button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    // Enter pressed in an edit field then acts as OK.
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edtName, 0, 1, 1, 4);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(dtFromDate, 1, 1);
    grid->addWidget(dtFromTime, 1, 2);
    grid->addWidget(Label3, 1, 3, Qt::AlignRight);
    // The end date and time share one grid cell, which keeps the row within the five columns that
    // the spans of edtName and Label4 count on.
    auto* to = new QHBoxLayout;
    to->addWidget(dtToDate);
    to->addWidget(dtToTime);
    grid->addLayout(to, 1, 4);
    grid->addWidget(Label4, 2, 0, 1, 5);
    auto* corners = new QGridLayout;
    corners->addWidget(edtP1, 0, 0);
    corners->addWidget(edtP2, 0, 1);
    corners->addWidget(edtP3, 1, 0);
    corners->addWidget(edtP4, 1, 1);
    QHBoxLayout* buttons = Helper::ButtonRow({Button1, Button2});
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(corners);
    root->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// A repeated call overwrites whatever was typed, since every field is set again from the new task.
void TfrmTaskOptionsDlg::SetTask(const Car::CCarTask& task)
{
    m_Task = task;
    edtName->setText(QString::fromStdString(m_Task.Name()));
    dtFromDate->setDate(Helper::DateOf(m_Task.ValidFrom()));
    dtFromTime->setTime(Helper::TimeOf(m_Task.ValidFrom()));
    dtToDate->setDate(Helper::DateOf(m_Task.ValidTo()));
    dtToTime->setTime(Helper::TimeOf(m_Task.ValidTo()));
    QLineEdit* const corners[] = {edtP1, edtP2, edtP3, edtP4};
    const auto& lat = m_Task.Latitudes();
    const auto& lon = m_Task.Longitudes();
    // The two lists are paired by index, and a corner missing from either one clears its field:
    // with 4 latitudes and 3 longitudes the fourth field becomes empty, so no text of an earlier
    // task stays there.
    for (std::size_t k = 0; k < 4; ++k)
        corners[k]->setText(k < lat.size() && k < lon.size()
                                ? QString::fromStdString(GPS::PT(lat[k], lon[k]).ToString())
                                : QString());
}

// Works on a copy of m_Task, so the call changes nothing in the dialog and can be repeated. If
// SetTask was not called, the base is the m_Task constructed with -1.
Car::CCarTask TfrmTaskOptionsDlg::Task() const
{
    Car::CCarTask task = m_Task;
    task.SetName(edtName->text().toStdString());
    task.SetValidFrom(Helper::JoinDateTime(dtFromDate->date(), dtFromTime->time()));
    task.SetValidTo(Helper::JoinDateTime(dtToDate->date(), dtToTime->time()));
    return task;
}
