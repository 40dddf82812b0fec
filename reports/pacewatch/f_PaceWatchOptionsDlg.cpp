/*
 * Lets the user choose whole days, cars and two output switches for the speed report. The
 * constructor creates and connects the widgets and then fills the car list; the period comes later
 * through SetPeriod. Accepting copies nothing: the getters read the widgets when called, so the
 * caller must read them while the dialog still exists. Each list row carries its car's id, so the
 * selection does not depend on the displayed name.
 */
#include "reports/pacewatch/f_PaceWatchOptionsDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Returns the widget it was given, with its own type, so that a widget can be created, named and
// stored in one expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}
}  // namespace

TfrmPaceWatchOptionsDlg::TfrmPaceWatchOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmPaceWatchOptionsDlg");
    setWindowTitle("Отчёт по скорости");
    resize(549, 385);
    Label1 = Named(new QLabel("Период с", this), "Label1");
    dtFrom = Named(new QDateEdit(QDate::currentDate(), this), "dtFrom");
    Label2 = Named(new QLabel("по", this), "Label2");
    dtTo = Named(new QDateEdit(QDate::currentDate(), this), "dtTo");
    // Both date fields get the same format and calendar setup, so they cannot drift apart.
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd.MM.yyyy");
        Helper::UseRussianDates(d);
    }
    cbOverspeed = Named(new QCheckBox("Выводить только превышение допустимой скорости", this), "cbOverspeed");
    cbPrintGraphs = Named(new QCheckBox("Печатать графики скорости", this), "cbPrintGraphs");
    btnSelectAll = Named(new QPushButton("Отметить всё", this), "btnSelectAll");
    btnInvertAll = Named(new QPushButton("Инвертировать отмеченное", this), "btnInvertAll");
    lvCars = Named(new QTreeWidget(this), "lvCars");
    lvCars->setHeaderHidden(true);
    lvCars->setRootIsDecorated(false);
    lvCars->setSelectionBehavior(QAbstractItemView::SelectRows);
    Button1 = Named(new QPushButton("Сформировать", this), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton("Отмена", this), "Button2");

    auto* top = new QGridLayout;
    auto* dates = new QHBoxLayout;
    dates->addWidget(Label1);
    dates->addWidget(dtFrom);
    dates->addWidget(Label2);
    dates->addWidget(dtTo);
    dates->addStretch();
    top->addLayout(dates, 0, 0, 1, 2);
    top->addWidget(cbOverspeed, 1, 0);
    top->addWidget(btnSelectAll, 1, 1);
    top->addWidget(cbPrintGraphs, 2, 0);
    top->addWidget(btnInvertAll, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    // Constructed with the dialog as parent, this becomes its layout. The parentless top and
    // bottom layouts pass into its ownership when they are added.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvCars, 1);
    layout->addLayout(bottom);
    // The results of accept and reject are what exec returns; the report runs only on Accepted.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSelectAll, &QPushButton::clicked, this, &TfrmPaceWatchOptionsDlg::btnSelectAllClick);
    connect(btnInvertAll, &QPushButton::clicked, this, &TfrmPaceWatchOptionsDlg::btnInvertAllClick);
    // Needs lvCars, so it must come after the widgets are created.
    FillCars();
}

// The list is emptied first, so a repeated call does not double the cars, but it also resets the
// user's ticks: each row starts checked again.
void TfrmPaceWatchOptionsDlg::FillCars() {
    lvCars->clear();
    Car::CUserCarsRef cars(-1);
    cars.Refresh();
    for (auto it = cars.Begin(); it != cars.End(); ++it) {
        auto* item = new QTreeWidgetItem(lvCars, {QString::fromStdString(it->FullName())});
        item->setCheckState(0, Qt::Checked);
        // SelectedCars reads the id back from the same column and role.
        item->setData(0, Qt::UserRole, it->Id());
    }
    lvCars->resizeColumnToContents(0);
    QApplication::processEvents();
}

// Only the days survive. A period from 10:30 on the 5th to 14:00 on the 6th comes back from the
// getters as 00:00 on the 5th to 23:59:59.999 on the 6th.
void TfrmPaceWatchOptionsDlg::SetPeriod(double from, double to) {
    dtFrom->setDate(Helper::DateOf(from));
    dtTo->setDate(Helper::DateOf(to));
}

double TfrmPaceWatchOptionsDlg::FromDate() const {
    return Helper::JoinDateTime(dtFrom->date(), QTime(0, 0));
}

// The last millisecond of the day is used so that the chosen end day is covered in full.
double TfrmPaceWatchOptionsDlg::ToDate() const {
    return Helper::JoinDateTime(dtTo->date(), QTime(23, 59, 59, 999));
}

bool TfrmPaceWatchOptionsDlg::OverspeedOnly() const {
    return cbOverspeed->isChecked();
}

bool TfrmPaceWatchOptionsDlg::PrintGraphs() const {
    return cbPrintGraphs->isChecked();
}

// Ids come in list order. With nothing checked the vector is empty, and the report then adds no
// car.
std::vector<int> TfrmPaceWatchOptionsDlg::SelectedCars() const {
    std::vector<int> ids;
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i)
        if (lvCars->topLevelItem(i)->checkState(0) == Qt::Checked)
            ids.push_back(lvCars->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ids;
}

void TfrmPaceWatchOptionsDlg::btnSelectAllClick() {
    Helper::CCursorGuard cursor;
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i) lvCars->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

// Rows are only ever checked or unchecked, so a second click restores the earlier selection.
void TfrmPaceWatchOptionsDlg::btnInvertAllClick() {
    Helper::CCursorGuard cursor;
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvCars->topLevelItem(i);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}
