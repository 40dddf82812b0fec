/*
 * Lets the user edit a car filter. The constructor builds the controls, SetFilter copies a filter
 * into them, and Filter assembles a new one from what they show, throwing if a pattern is
 * malformed. OK calls Filter just as a check, then stores the typed patterns as history and closes
 * the dialog. m_Filter holds the filter last set and is the base of the result, so whatever has no
 * control here is carried over.
 */
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QTime>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

const char* const Section = "frmCarFilterOptionsDlg";
// A date value of zero counts as not set and becomes today without the time of day; the tolerance
// is there because the value is floating point.
System::TDateTime DayOrToday(System::TDateTime value) {
    return std::fabs(value.Val) < 1e-12 ? Helper::DatePart(Helper::Now()) : value;
}

QComboBox* HistoryCombo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Pressing Enter must not add the typed text to the list: the history changes only through
    // SaveHistory.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // An empty name marks a fixed caption that needs no object name.
    if (*name) label->setObjectName(name);
    return label;
}

QDateEdit* DatePicker(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("dd.MM.yyyy");
    Helper::UseRussianDates(edit);
    return edit;
}

// Ties a configuration key to one of the dialog's combo boxes. The member pointer lets one static
// table serve any instance of the dialog.
struct CHistoryItem {
    const char* Name;
    QComboBox* TfrmCarFilterOptionsDlg::*Box;
};
// Loading and saving both run over this table, so another box with a history needs just a row
// here. Renaming a key would orphan the values stored under it.
const CHistoryItem HistoryItems[] = {
    {"LastNames", &TfrmCarFilterOptionsDlg::cbName},
    {"LastDescripts", &TfrmCarFilterOptionsDlg::cbDescript},
    {"LastServers", &TfrmCarFilterOptionsDlg::cbServer},
};

}  // namespace

TfrmCarFilterOptionsDlg::TfrmCarFilterOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCarFilterOptionsDlg");
    setWindowTitle(QString::fromUtf8("Фильтр по машинам"));
    auto* layout = new QVBoxLayout(this);

    auto* server = new QGroupBox(this);
    auto* serverRow = new QHBoxLayout(server);
    serverRow->addWidget(Label(server, "", "Сервер"));
    cbServer = HistoryCombo(server, "cbServer");
    serverRow->addWidget(cbServer, 1);
    layout->addWidget(server);

    auto* names = new QGroupBox(this);
    auto* grid = new QGridLayout(names);
    grid->addWidget(Label(names, "", "кроме"), 0, 1);
    grid->addWidget(Label(names, "", "Название"), 1, 0);
    cbNotName = new QCheckBox(names);
    cbNotName->setObjectName("cbNotName");
    grid->addWidget(cbNotName, 1, 1);
    cbName = HistoryCombo(names, "cbName");
    grid->addWidget(cbName, 1, 2);
    cbLogic = new QComboBox(names);
    cbLogic->setObjectName("cbLogic");
    // The order of the items carries meaning: SetFilter and Filter take index 0 as AND and index 1
    // as OR.
    cbLogic->addItems({QString::fromUtf8("И"), QString::fromUtf8("ИЛИ")});
    cbLogic->setCurrentIndex(0);
    grid->addWidget(cbLogic, 2, 2, Qt::AlignLeft);
    grid->addWidget(Label(names, "", "Примечание"), 3, 0);
    cbNotDescript = new QCheckBox(names);
    cbNotDescript->setObjectName("cbNotDescript");
    grid->addWidget(cbNotDescript, 3, 1);
    cbDescript = HistoryCombo(names, "cbDescript");
    grid->addWidget(cbDescript, 3, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(names);

    auto* data = new QGroupBox(this);
    auto* dataGrid = new QGridLayout(data);
    cbDateActive = new QCheckBox(data);
    cbDateActive->setObjectName("cbDateActive");
    auto* activeRow = new QHBoxLayout;
    activeRow->addWidget(cbDateActive);
    lbDateActive = Label(data, "lbDateActive", "Данные по сменам");
    activeRow->addWidget(lbDateActive);
    cbMustExists = new QComboBox(data);
    cbMustExists->setObjectName("cbMustExists");
    // Here too the index is the value: 0 means the data must exist, 1 that it must be absent.
    cbMustExists->addItems({QString::fromUtf8("присутствуют"), QString::fromUtf8("отсутствуют")});
    activeRow->addWidget(cbMustExists);
    activeRow->addStretch();
    dataGrid->addLayout(activeRow, 0, 0, 1, 5);
    rbSubDate = new QRadioButton(data);
    rbSubDate->setObjectName("rbSubDate");
    rbSubDate->setChecked(true);
    dataGrid->addWidget(rbSubDate, 1, 0);
    lbSubDate2 = Label(data, "lbSubDate2", "за последние");
    dataGrid->addWidget(lbSubDate2, 1, 1);
    edtSubDate = new QSpinBox(data);
    edtSubDate->setObjectName("edtSubDate");
    // A spin box accepts 0 to 99 by default and would silently cut larger day counts taken from a
    // filter.
    edtSubDate->setRange(INT_MIN, INT_MAX);
    edtSubDate->setSingleStep(1);
    dataGrid->addWidget(edtSubDate, 1, 2);
    lbSubDate = Label(data, "lbSubDate", "дней");
    dataGrid->addWidget(lbSubDate, 1, 3);
    rbPeriod = new QRadioButton(data);
    rbPeriod->setObjectName("rbPeriod");
    dataGrid->addWidget(rbPeriod, 2, 0);
    lbPeriod2 = Label(data, "lbPeriod2", "c");
    dataGrid->addWidget(lbPeriod2, 2, 1, Qt::AlignRight);
    dtFrom = DatePicker(data, "dtFrom");
    dataGrid->addWidget(dtFrom, 2, 2);
    lbPeriod = Label(data, "lbPeriod", "по");
    dataGrid->addWidget(lbPeriod, 2, 3);
    dtTo = DatePicker(data, "dtTo");
    dataGrid->addWidget(dtTo, 2, 4);
    // The group is exclusive: checking one button clears the other, so there is one date mode at a
    // time.
    auto* modes = new QButtonGroup(this);
    modes->addButton(rbSubDate);
    modes->addButton(rbPeriod);
    layout->addWidget(data);
    // The date is read once, so both pickers get the same day even if midnight passes in between.
    const QDate today = Helper::DateOf(Helper::Now());
    dtFrom->setDate(today);
    dtTo->setDate(today);

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    layout->addLayout(Helper::ButtonRow({btnOk, btnCancel}));
    layout->addStretch();

    connect(btnOk, &QPushButton::clicked, this, &TfrmCarFilterOptionsDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled is also emitted when code changes the state, not just on a click, so the enabled
    // controls follow SetFilter as well.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(cbDateActive), static_cast<QAbstractButton*>(rbSubDate),
                               static_cast<QAbstractButton*>(rbPeriod)})
        connect(b, &QAbstractButton::toggled, this, &TfrmCarFilterOptionsDlg::cbDateActiveClick);

    resize(330, 333);
    // The history can be loaded only now, when all three combo boxes exist.
    LoadHistory();
    // The initial check states were set before the signals were connected, so the enabled states
    // have to be worked out by hand once.
    cbDateActiveClick();
    cbMustExists->setCurrentIndex(0);
}

TfrmCarFilterOptionsDlg::~TfrmCarFilterOptionsDlg() = default;

void TfrmCarFilterOptionsDlg::SetFilter(const Car::CCarFilter& filter) {
    m_Filter = filter;
    cbName->setEditText(QString::fromStdString(filter.NamePattern()));
    cbDescript->setEditText(QString::fromStdString(filter.DescriptPattern()));
    cbServer->setEditText(QString::fromStdString(filter.ServerPattern()));
    cbNotName->setChecked(filter.NotName());
    cbNotDescript->setChecked(filter.NotDescript());
    cbLogic->setCurrentIndex(filter.LogicAnd() ? 0 : 1);
    cbDateActive->setChecked(filter.DateActive());
    cbMustExists->setCurrentIndex(filter.MustExists() ? 0 : 1);
    // Unchecking the checked button of an exclusive group has no effect. When the mode changes to
    // a period, this line does nothing and checking rbPeriod below makes the switch.
    rbSubDate->setChecked(filter.IsSubDateMode());
    // The day count is shown without its sign: -7 appears as 7. INT_MIN has no positive
    // counterpart in an int, so std::abs would be undefined for it and the largest int is used
    // instead.
    edtSubDate->setValue(filter.SubDate() == INT_MIN ? INT_MAX : std::abs(filter.SubDate()));
    rbPeriod->setChecked(!filter.IsSubDateMode());
    dtFrom->setDate(Helper::DateOf(DayOrToday(filter.FromDate())));
    dtTo->setDate(Helper::DateOf(DayOrToday(filter.ToDate())));
    // toggled is not emitted for a box whose state stays the same, so the refresh is also called
    // directly.
    cbDateActiveClick();
}

// Works on a copy of m_Filter and checks all patterns before the first setter, so a bad pattern
// throws without changing the dialog's stored filter.
Car::CCarFilter TfrmCarFilterOptionsDlg::Filter() const {
    Car::CCarFilter filter = m_Filter;
    const std::string name = cbName->currentText().toStdString();
    const std::string descript = cbDescript->currentText().toStdString();
    const std::string server = cbServer->currentText().toStdString();
    // The filter's setters accept any text (a bad one then passes no car): refuse it here.
    for (const std::string* pattern : {&name, &descript, &server})
        if (!Car::IsValidWildcard(*pattern)) throw System::Exception("Ошибка в выражении фильтра");
    filter.SetNamePattern(name);
    filter.SetDescriptPattern(descript);
    filter.SetServerPattern(server);
    filter.SetNotName(cbNotName->isChecked());
    filter.SetNotDescript(cbNotDescript->isChecked());
    filter.SetLogicAnd(cbLogic->currentIndex() == 0);
    if (rbPeriod->isChecked()) {
        // Both days count in full: with the same date in both pickers the period runs from
        // 00:00:00.000 to 23:59:59.999 of that day. In the other mode the period already in
        // m_Filter is kept.
        filter.SetPeriod(Helper::JoinDateTime(dtFrom->date(), QTime(0, 0)),
                         Helper::JoinDateTime(dtTo->date(), QTime(23, 59, 59, 999)));
        filter.SetDateMode(1);
    }
    // The day count is stored in either mode, so a number typed before switching to a period is
    // not lost.
    filter.SetSubDate(edtSubDate->value());
    if (rbSubDate->isChecked()) filter.SetDateMode(2);
    filter.SetMustExists(cbMustExists->currentIndex() == 0);
    filter.SetDateActive(cbDateActive->isChecked());
    return filter;
}

void TfrmCarFilterOptionsDlg::LoadHistory() {
    Config::CStationConfig config(Config::StationConfigRoot);
    for (const CHistoryItem& item : HistoryItems) {
        QComboBox* box = this->*item.Box;
        // Clearing an editable combo box wipes its text, and the first item added becomes the
        // current one. The text is therefore saved here and put back after the list is filled.
        const QString text = box->currentText();
        box->clear();
        for (const std::string& value : config.ReadItem(Section, "", item.Name).Values)
            box->addItem(QString::fromStdString(value));
        box->setEditText(text);
    }
}

// Writes the current text first and the older entries after it, without repeating it: with A, B, C
// in the list and B typed, the stored order is B, A, C.
void TfrmCarFilterOptionsDlg::SaveHistory() {
    Config::CStationConfig config(Config::StationConfigRoot);
    for (const CHistoryItem& item : HistoryItems) {
        QComboBox* box = this->*item.Box;
        Config::CConfigItem stored{"", item.Name, {}};
        const QString text = box->currentText();
        // An empty pattern is valid but is not worth an entry in the history.
        if (!text.isEmpty()) stored.Values.push_back(text.toStdString());
        // At most 29 older entries are looked at, so together with the typed one the stored list
        // cannot grow beyond 30.
        for (int i = 0; i < box->count() && i < 29; ++i)
            if (box->itemText(i) != text) stored.Values.push_back(box->itemText(i).toStdString());
        config.WriteItem(Section, stored);
    }
}

// Filter is called for its exception alone. A malformed pattern skips both the saving and accept,
// so it never enters the history and the dialog stays open for correction.
void TfrmCarFilterOptionsDlg::btnOkClick() {
    try {
        (void)Filter();
        SaveHistory();
        accept();
    } catch (const std::exception&) {
        Helper::MessageBox("Ошибка в выражении фильтра", windowTitle().toStdString(),
                           Helper::MB_OK | Helper::MB_ICONERROR, this);
    }
}

// Enables controls in two levels: the date check box governs the whole group, and the chosen mode
// governs its own fields. With dates on and the period chosen, the pickers are enabled and the day
// count is disabled; with dates off, all of them are disabled.
void TfrmCarFilterOptionsDlg::cbDateActiveClick() {
    const bool active = cbDateActive->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lbDateActive), static_cast<QWidget*>(cbMustExists),
                       static_cast<QWidget*>(rbSubDate), static_cast<QWidget*>(rbPeriod)})
        w->setEnabled(active);
    for (QWidget* w :
         {static_cast<QWidget*>(lbSubDate2), static_cast<QWidget*>(edtSubDate), static_cast<QWidget*>(lbSubDate)})
        w->setEnabled(active && rbSubDate->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(lbPeriod2), static_cast<QWidget*>(dtFrom), static_cast<QWidget*>(lbPeriod),
                       static_cast<QWidget*>(dtTo)})
        w->setEnabled(active && rbPeriod->isChecked());
}
