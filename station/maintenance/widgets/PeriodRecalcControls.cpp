/*
 * Creates and arranges the controls for choosing a period and starting a recalculation, for
 * dialogs that inherit them. BuildPeriodControls must run first: the two row builders and
 * SetPeriodPickers use the pointers it fills, which are null until then. The buttons are not
 * connected here, so their clicks are left to the inheriting dialog.
 */
#include "station/maintenance/widgets/PeriodRecalcControls.h"

#include "station/maintenance/widgets/FormParts.h"

#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>

namespace Maint {

void CPeriodRecalcControls::BuildPeriodControls(QDialog* dialog, const QString& notice) {
    Label1 = Named(new QLabel(notice, dialog), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Период с"), dialog), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("по"), dialog), "Label3");
    for (QLabel* label : {Label2, Label3}) {
        label->setContentsMargins(0, 0, 6, 0);
        // Taken after the margins are set, because the size hint includes them; the labels then
        // cannot be squeezed below their text.
        label->setMinimumWidth(label->sizeHint().width());
    }
    dtFromDate = DatePicker(dialog, "dtFromDate");
    dtFromTime = TimePicker(dialog, "dtFromTime");
    dtToDate = DatePicker(dialog, "dtToDate");
    dtToTime = TimePicker(dialog, "dtToTime");
    gSteps = Gauge(dialog, "gSteps");
    QSizePolicy keep = gSteps->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    gSteps->setSizePolicy(keep);
    gSteps->hide();
    btnRecalc = Named(new QPushButton(QStringLiteral("Пересчитать"), dialog), "btnRecalc");
    // Enter in the dialog presses this button.
    btnRecalc->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), dialog), "Button2");
}

// The returned layout has no parent yet; the caller must add it to the dialog's layout, which then
// owns it.
QHBoxLayout* CPeriodRecalcControls::PeriodRow() const {
    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, dtFromDate, dtFromTime, Label3, dtToDate, dtToTime})
        period->addWidget(w);
    // The stretch takes the spare width, so the pickers stay together at the left.
    period->addStretch(1);
    return period;
}

QHBoxLayout* CPeriodRecalcControls::ButtonRow() const {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRecalc);
    buttons->addWidget(Button2);
    return buttons;
}

void CPeriodRecalcControls::SetPeriodPickers(const System::TDateTime& from, const System::TDateTime& to) {
    SetPickers(dtFromDate, dtFromTime, from);
    SetPickers(dtToDate, dtToTime, to);
}

}  // namespace Maint
