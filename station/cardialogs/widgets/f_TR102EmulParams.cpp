/*
 * Edits the TR-102 emulation settings of one tracker. SetTorvel keeps a copy of the tracker and
 * fills the controls from it; after OK the caller takes the result from Torvel(), which lays the
 * controls over that copy. The last sent data is kept as the id of a data point but edited as a
 * date and time, so both directions query CDataSession by tracker and car: id to time on load,
 * time to id on reading back.
 */
#include "station/cardialogs/widgets/f_TR102EmulParams.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Day zero of TDateTime. As the picker's minimum it still lets the value 0, used here for "no last
// point", be shown and read back.
const QDate kZeroDate(1899, 12, 30);
}

TfrmTR102EmulParams::TfrmTR102EmulParams(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTR102EmulParams");
    setWindowTitle("Эмуляция TR-102");
    cbTR102Enable = new QCheckBox("Включить эмуляцию TR102", this);
    cbTR102Enable->setObjectName("cbTR102Enable");
    Label1 = new QLabel("Сервер TR102", this);
    Label1->setObjectName("Label1");
    edtTR102Server = new QLineEdit(this);
    edtTR102Server->setObjectName("edtTR102Server");
    Label2 = new QLabel("Порт TR102", this);
    Label2->setObjectName("Label2");
    seTR102Port = new QSpinBox(this);
    seTR102Port->setObjectName("seTR102Port");
    seTR102Port->setRange(0, 65535);
    Label3 = new QLabel("Период передачи", this);
    Label3->setObjectName("Label3");
    sePeriod = new QSpinBox(this);
    sePeriod->setObjectName("sePeriod");
    sePeriod->setRange(0, 86400);
    Label4 = new QLabel("IMEI", this);
    Label4->setObjectName("Label4");
    meIMEI = new QLineEdit(this);
    meIMEI->setObjectName("meIMEI");
    // The mask takes digits only and counts as complete at 14; the fifteenth, the check digit, is
    // kept in edtCRC.
    meIMEI->setInputMask("99999999999999;_");
    meIMEI->setMaxLength(14);
    edtCRC = new QLineEdit(this);
    edtCRC->setObjectName("edtCRC");
    edtCRC->setReadOnly(true);
    edtCRC->setEnabled(false);
    edtCRC->setMaximumWidth(30);
    Label5 = new QLabel("Последние переданные данные", this);
    Label5->setObjectName("Label5");
    dtLastDataDate = new QDateEdit(this);
    dtLastDataDate->setObjectName("dtLastDataDate");
    dtLastDataDate->setCalendarPopup(true);
    dtLastDataDate->setDisplayFormat("dd.MM.yyyy");
    Helper::UseRussianDates(dtLastDataDate);
    dtLastDataDate->setMinimumDate(kZeroDate);
    dtLastDataTime = new QTimeEdit(this);
    dtLastDataTime->setObjectName("dtLastDataTime");
    dtLastDataTime->setDisplayFormat("HH:mm:ss");
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Отмена", this);
    btnCancel->setObjectName("btnCancel");
    // Keeps Cancel from taking over as the default button when focused, so Enter stays with OK.
    btnCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(cbTR102Enable, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(edtTR102Server, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(seTR102Port, 2, 1, 1, 2);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(sePeriod, 3, 1, 1, 2);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(meIMEI, 4, 1);
    grid->addWidget(edtCRC, 4, 2);
    grid->addWidget(Label5, 5, 0, 1, 3);
    auto* moment = new QHBoxLayout;
    moment->addWidget(dtLastDataDate);
    moment->addWidget(dtLastDataTime);
    grid->addLayout(moment, 6, 0, 1, 3);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(Helper::ButtonRow({btnOK, btnCancel}));
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));

    // The signal also fires on setText, so loading a tracker runs meIMEIChange too.
    connect(meIMEI, &QLineEdit::textChanged, this, &TfrmTR102EmulParams::meIMEIChange);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTR102EmulParams::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTR102EmulParams::~TfrmTR102EmulParams() = default;

void TfrmTR102EmulParams::SetMoment(const System::TDateTime& value) {
    dtLastDataDate->setDate(Helper::DateOf(value));
    dtLastDataTime->setTime(Helper::TimeOf(value));
}

System::TDateTime TfrmTR102EmulParams::Moment() const {
    return Helper::JoinDateTime(dtLastDataDate->date(), dtLastDataTime->time());
}

void TfrmTR102EmulParams::SetTorvel(const Torvel::CTorvel& torvel) {
    m_Torvel = torvel;
    const Torvel::CTR102Emul e = m_Torvel.TR102Emul();
    cbTR102Enable->setChecked(e.Enabled);
    edtTR102Server->setText(QString::fromStdString(e.Server));
    seTR102Port->setValue(e.Port);
    sePeriod->setValue(e.Period);
    const QString imei = QString::fromStdString(e.IMEI);
    // Splits off the last character: of 15 digits, 14 go to the mask and one to edtCRC. edtCRC
    // must be filled second, because setText here triggers meIMEIChange, which writes a computed
    // digit there; the stored one then replaces it.
    meIMEI->setText(imei.left(imei.size() - 1));
    edtCRC->setText(imei.right(1));
    // Stays 0 when no point was sent or the stored id finds none; the pickers then stand at the
    // zero date.
    System::TDateTime t = 0.0;
    if (e.LastData != 0) {
        Device::CDataSession series(0);
        series.SetDeviceId(m_Torvel.Id());
        series.SetCarId(m_Torvel.CarId());
        series.SetDataId(e.LastData);
        if (series.Count() > 0) t = series.Begin()->Time();
    }
    SetMoment(t);
}

// The IMEI is checked whether or not emulation is switched on.
void TfrmTR102EmulParams::btnOKClick() {
    // The mask asks for all 14 digits: a shorter IMEI would be stored and then read back as the
    // default one in its place.
    if (!meIMEI->hasAcceptableInput()) {
        Helper::ShowError("Введите IMEI полностью: 14 цифр, контрольная цифра вычисляется сама", this);
        meIMEI->setFocus();
        return;
    }
    accept();
}

void TfrmTR102EmulParams::meIMEIChange() {
    edtCRC->setText(QString::number(Torvel::ImeiCheckDigit(meIMEI->text().toStdString())));
}

// Not a plain getter: it queries the data and may show a message, so call it once per accepted
// dialog. m_Torvel stays unchanged, and settings without a control here keep their values.
Torvel::CTorvel TfrmTR102EmulParams::Torvel() const {
    Helper::CCursorGuard cursor;
    Torvel::CTorvel result = m_Torvel;
    Torvel::CTR102Emul e = result.TR102Emul();
    e.Enabled = cbTR102Enable->isChecked();
    e.Server = edtTR102Server->text().toStdString();
    e.Port = seTR102Port->value();
    e.Period = sePeriod->value();
    e.IMEI = meIMEI->text().toStdString() + edtCRC->text().toStdString();
    const System::TDateTime t = Moment();
    Device::CDataSession series(0);
    series.SetDeviceId(result.Id());
    series.SetCarId(result.CarId());
    // A period of zero length matches only a point at exactly t, so an untouched moment finds its
    // point again.
    series.SetPeriod(t, t);
    bool found = false;
    // A zero moment skips the exact search and goes straight to the fallback below.
    if (!Helper::IsEqualDateTime(t, 0) && series.Count() > 0) {
        e.LastData = series.Begin()->Id();
        found = true;
    }
    if (!found) {
        Helper::ShowMessage(
            "Время последней переданной точки будет сдвинуто к ближайшей полученной в прошлом точке "
            "Торвела");
        series.SetPeriod(0, 0);
        // Takes one point before t. With points at 10:00 and 10:05 and 10:03 entered, the exact
        // search fails and the 10:00 point is used.
        series.LoadPrevPoints(t, 1);
        // With no earlier point the id becomes 0, which SetTorvel reads as nothing sent yet.
        e.LastData = series.Count() > 0 ? series.Begin()->Id() : 0;
    }
    result.SetTR102Emul(e);
    return result;
}
