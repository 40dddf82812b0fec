/*
 * Fills, checks and prints one travel sheet in a modal dialog. SetTravelSheet spreads a sheet over
 * the fields, and GetTravelSheet builds one back from them for OK, for Print and for the opener.
 * The chosen route lives in m_TravelId, set from a sheet or picked through TfrmTravelsDlg, while
 * edtTravel shows just its name. Values the dialog has no field for travel inside m_Sheet.
 */
#include "station/refdialogs/sites/f_TravelSheetDlg.h"

#include "domain/travels/TravelsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/ReportRunner.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>


// The dialog opens on a period of today from 00:00:00 to the last millisecond of the day, with no
// route chosen, so OK refuses until one is picked or a sheet is set.
TfrmTravelSheetDlg::TfrmTravelSheetDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTravelSheetDlg");
    m_Sheet.SetCarId(0);  // the travel sheets view gives a new sheet its car
    setWindowTitle("Новый путевой лист");
    edtTravel = new QLineEdit(this);
    edtTravel->setObjectName("edtTravel");
    // Typing a name here could not choose a route, since the id in m_TravelId is what gets stored;
    // the field is therefore filled by code alone.
    edtTravel->setReadOnly(true);
    edtTravel->setEnabled(false);
    btnSelectTravel = new QPushButton("выбрать...", this);
    btnSelectTravel->setObjectName("btnSelectTravel");
    btnSelectTravel->setAutoDefault(false);
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    auto dateEdit = [&](const char* name) {
        auto* e = new QDateEdit(this);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd.MM.yyyy");
        Helper::UseRussianDates(e);
        return e;
    };
    auto timeEdit = [&](const char* name) {
        auto* e = new QTimeEdit(this);
        e->setObjectName(name);
        e->setDisplayFormat("HH:mm:ss");
        return e;
    };
    dtFromDate = dateEdit("dtFromDate");
    dtFromTime = timeEdit("dtFromTime");
    dtToDate = dateEdit("dtToDate");
    dtToTime = timeEdit("dtToTime");
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    Button3 = new QPushButton("Отмена", this);
    Button3->setObjectName("Button3");
    btnPrint = new QPushButton("Печать", this);
    btnPrint->setObjectName("btnPrint");
    // No default and no cancel button: Enter and Escape leave the dialog open.
    for (QPushButton* b : {btnOk, Button3, btnPrint}) b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Маршрут", this), 0, 0);
    grid->addWidget(edtTravel, 0, 1, 1, 4);
    grid->addWidget(btnSelectTravel, 0, 5);
    grid->addWidget(new QLabel("Примечание", this), 1, 0);
    grid->addWidget(edtName, 1, 1, 1, 5);
    grid->addWidget(new QLabel("Период действия с", this), 2, 0);
    grid->addWidget(dtFromDate, 2, 1);
    grid->addWidget(dtFromTime, 2, 2);
    grid->addWidget(new QLabel("по", this), 2, 3);
    grid->addWidget(dtToDate, 2, 4);
    grid->addWidget(dtToTime, 2, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrint);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(485, 178);

    const QDate today = QDate::currentDate();
    dtFromDate->setDate(today);
    dtFromTime->setTime(QTime(0, 0, 0));
    dtToDate->setDate(today);
    // The milliseconds are not displayed, but they make the default period reach the very end of
    // the day.
    dtToTime->setTime(QTime(23, 59, 59, 999));

    connect(btnOk, &QPushButton::clicked, this, [this] { RefDialogs::Guarded(this, [this] { btnOkClick(); }); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSelectTravel, &QPushButton::clicked, this,
            [this] { RefDialogs::Guarded(this, [this] { btnSelectTravelClick(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { RefDialogs::Guarded(this, [this] { btnPrintClick(); }); });
}

// Accepting the event here keeps it from QDialog, whose own handling would reject on Escape and
// click a default button on Enter. Other keys go on to the base class.
void TfrmTravelSheetDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmTravelSheetDlg::SetTravelSheet(const TravelSheet::CTravelSheet& sheet) {
    // The whole sheet is kept, not just the shown parts, so that GetTravelSheet returns the rest,
    // such as the car, unchanged.
    m_Sheet = sheet;
    edtName->setText(QString::fromStdString(sheet.Name()));
    dtFromDate->setDate(Helper::DateOf(sheet.FromDate()));
    dtFromTime->setTime(Helper::TimeOf(sheet.FromDate()));
    dtToDate->setDate(Helper::DateOf(sheet.ToDate()));
    dtToTime->setTime(Helper::TimeOf(sheet.ToDate()));
    m_TravelId = sheet.TravelId();
    Travel::CTravelsRef all(-1);
    const Travel::CTravel travel = all.ById(m_TravelId);
    // An id of -1 means no route, and an empty route can carry that id too, so equal ids alone do
    // not prove that a route was found.
    if (travel.Id() == m_TravelId && m_TravelId != -1) edtTravel->setText(QString::fromStdString(travel.Name()));
}

// Starts from a copy of m_Sheet and overwrites the name, period and route with what the fields
// show. It checks nothing: a sheet without a route comes back with route id -1, so callers that
// need a valid one must test it, as btnOkClick does.
TravelSheet::CTravelSheet TfrmTravelSheetDlg::GetTravelSheet() const {
    TravelSheet::CTravelSheet sheet = m_Sheet;
    sheet.SetName(edtName->text().toStdString());
    // Each bound is joined from two editors: the date 05.03.2020 and the time 08:30:00 give one
    // moment, 05.03.2020 08:30:00.
    sheet.SetPeriod(Helper::JoinDateTime(dtFromDate->date(), dtFromTime->time()), Helper::JoinDateTime(dtToDate->date(), dtToTime->time()));
    sheet.SetTravelId(m_TravelId);
    return sheet;
}

// A failed check shows its message and returns without accept, so the dialog stays open with the
// input intact. The route is checked before the period.
void TfrmTravelSheetDlg::btnOkClick() {
    if (m_TravelId == -1) {
        Helper::MessageBox("Не выбран маршрут", "", Helper::MB_OK, this);
        return;
    }
    const TravelSheet::CTravelSheet sheet = GetTravelSheet();
    // Equal bounds pass. From 10.05 00:00:00 to 10.05 23:59:59 is accepted, while from 10.05 to
    // 09.05 is refused.
    if (sheet.FromDate() > sheet.ToDate()) {
        Helper::MessageBox("Неверно задан период действия путевого листа", "", Helper::MB_OK, this);
        return;
    }
    accept();
}

// Every early return comes before the first assignment, so a cancelled picker, an empty selection
// or a folder leaves the earlier route in place.
void TfrmTravelSheetDlg::btnSelectTravelClick() {
    TfrmTravelsDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || !dialog.IsItemSelected()) return;
    const Travel::CTravel travel = dialog.SelectedTravel();
    if (travel.IsDirectory()) {
        Helper::MessageBox("Должен быть выбран конкретный маршрут, а не каталог", "", Helper::MB_OK, this);
        return;
    }
    m_TravelId = travel.Id();
    // A note the user has already typed is kept; the route's name is just a first suggestion for
    // an empty one.
    if (edtName->text().isEmpty()) edtName->setText(QString::fromStdString(travel.Name()));
    edtTravel->setText(QString::fromStdString(travel.Name()));
}

void TfrmTravelSheetDlg::btnPrintClick() {
    // Prints the fields as they stand, without the checks OK makes. The report gets a pointer to
    // this local copy, which must not be used after Execute returns; report 508 runs
    // synchronously, so the copy outlives it.
    TravelSheet::CTravelSheet sheet = GetTravelSheet();
    RefDialogs::ReportRunner()->Execute(TravelSheetReportId, true, &sheet);
}
