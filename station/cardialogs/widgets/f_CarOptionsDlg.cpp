/*
 * Edits one car: its name and note, its trackers and the parameter groups for fuel, filters, GPS
 * stops, data loading and map. SetCar fills the form and records in m_Shown what the controls
 * display; on OK each Save method compares the controls with that record, journals the differences
 * and stores them. Trackers, the time scheme, engine and hour-meter settings and an inserted map
 * are written at once, before OK, and flags remember this so that exec and reject can deal with a
 * cancelled dialog. Name and note go back to the caller through Car().
 */
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/cardialogs/CarJournal.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "station/document/dialogs/f_DischargesOptionsDlg.h"
#include "station/document/dialogs/f_EngineModeParamsDlg.h"
#include "station/document/dialogs/f_MotoHoursParamsDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "foundation/Helper/PickerDates.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Tolerance for comparing stored doubles, so that rounding noise is not taken for an edit by the
// operator.
const double kEps = 1e-12;

// For handlers that write before OK is pressed. Each of them commits this transaction itself,
// while the Save methods run by OK open none here.
DB::CTransactionPtr WriteTransaction() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    return connection->WriteTransaction();
}

void Journal(int type, const std::string& text) {
    Log::CLogMgr::Instance().WriteUserAction(type, text);
}

// The default text of a number: shortest general form, the user's decimal separator.
QString NumberText(double value) {
    QString text = QString::fromStdString(Helper::FormatFloat("", value));
    return text.replace('.', QLocale().decimalPoint());
}

bool ReadNumber(const QString& text, double& value) {
    return Helper::ReadUserNumber(text, value, true);
}

// The range is set before any value is loaded, and QSpinBox clamps to it. A stored value outside
// the range is therefore displayed as the nearest limit, which is one reason why the Save methods
// compare with the displayed value and not with the stored one.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int step = 1) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

// A QTimeEdit holds a time of day, so an interval of 24 hours or more cannot be shown in it. As
// with the spin boxes, the stored interval survives as long as the picker is left alone.
QTimeEdit* TimePicker(QWidget* parent, const char* name) {
    auto* t = new QTimeEdit(parent);
    t->setObjectName(name);
    t->setDisplayFormat("HH:mm:ss");
    return t;
}

// Room between a caption and its field: twice the style's spacing, so the longest caption of a
// column does not touch the field beside it.
int CaptionGap(const QWidget* w) {
    return 2 * w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
}

QLabel* Caption(QWidget* parent, const char* text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

struct TfrmCarOptionsDlg::CShown {
    QString MinLeading;
    QTime LeadingInterval;
    bool LeadingRound = false;
    QString MinDischarge;
    QTime DischargeInterval;
    QString DischargeCosts;
    int TempError = 0;
    QTime FilterInterval;
    int PrevGPSTime = 0, PrevGPSCount = 0, NextGPSTime = 0, NextGPSCount = 0, MaxAccel = 0, PulseFuel = 0;
    int MaxSpeed = 0;
    bool FutureChecked = false;
    int FutureHours = 0;
    QTime StopTime;
    int StopRadius = 0;
};

// Builds an empty form; the dialog is of use only after SetCar, which supplies the car whose id
// all loading and storing needs.
TfrmCarOptionsDlg::TfrmCarOptionsDlg(QWidget* owner) : QDialog(owner), m_Shown(std::make_unique<CShown>()) {
    setObjectName("frmCarOptionsDlg");
    setWindowTitle("Машина");
    BuildForm();
}

// Defined here and not in the class, because the unique_ptr to CShown needs the complete type to
// delete it.
TfrmCarOptionsDlg::~TfrmCarOptionsDlg() = default;

void TfrmCarOptionsDlg::BuildForm() {
    lbName = Caption(this, "Название");
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    lbDescript = Caption(this, "Примечание");
    edtDescript = new QLineEdit(this);
    edtDescript->setObjectName("edtDescript");

    gbDevices = new QGroupBox("Считыватели", this);
    gbDevices->setObjectName("gbDevices");
    // Tracker commands need a car, so the group stays disabled until SetCar has filled the list.
    gbDevices->setEnabled(false);
    lvDevices = new QTreeWidget(gbDevices);
    lvDevices->setObjectName("lvDevices");
    lvDevices->setColumnCount(1);
    lvDevices->setHeaderHidden(true);
    lvDevices->setRootIsDecorated(false);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDevices->setMinimumHeight(70);
    // Creates a button, stores it in the given member and switches autoDefault off. Buttons in a
    // QDialog are autoDefault by themselves, and Enter would then press whichever of them has the
    // focus instead of OK.
    auto button = [](QWidget* parent, QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
    };
    button(gbDevices, btnAddDevice, "btnAddDevice", "Добавить");
    button(gbDevices, btnChangeDevice, "btnChangeDevice", "Параметры");
    button(gbDevices, btnRemoveDevice, "btnRemoveDevice", "Удалить");
    // Nothing is selected yet; lvDevicesSelectItem enables these two along with a selection.
    btnChangeDevice->setEnabled(false);
    btnRemoveDevice->setEnabled(false);
    {
        auto* l = new QHBoxLayout(gbDevices);
        l->addWidget(lvDevices, 1);
        auto* b = new QVBoxLayout;
        b->addWidget(btnAddDevice);
        b->addWidget(btnChangeDevice);
        b->addWidget(btnRemoveDevice);
        b->addStretch();
        l->addLayout(b);
    }

    gbLeading = new QGroupBox("Заправки", this);
    gbLeading->setObjectName("gbLeading");
    edtMinLeading = new QLineEdit(gbLeading);
    edtMinLeading->setObjectName("edtMinLeading");
    dtMinLeadingInterval = TimePicker(gbLeading, "dtMinLeadingInterval");
    cbLeadingRound = new QCheckBox("Округлять до 10 л", gbLeading);
    cbLeadingRound->setObjectName("cbLeadingRound");
    {
        auto* g = new QGridLayout(gbLeading);
        g->setHorizontalSpacing(CaptionGap(this));
        g->addWidget(Caption(gbLeading, "Порог заправки, л"), 0, 0);
        g->addWidget(edtMinLeading, 0, 1);
        g->addWidget(Caption(gbLeading, "Мин. интервал между заправками"), 1, 0);
        g->addWidget(dtMinLeadingInterval, 1, 1);
        g->addWidget(cbLeadingRound, 2, 0, 1, 2);
    }

    gbDischarge = new QGroupBox("Сливы", this);
    gbDischarge->setObjectName("gbDischarge");
    edtMinDischarge = new QLineEdit(gbDischarge);
    edtMinDischarge->setObjectName("edtMinDischarge");
    dtMinDischargeInterval = TimePicker(gbDischarge, "dtMinDischargeInterval");
    edtDischargeCosts = new QLineEdit(gbDischarge);
    edtDischargeCosts->setObjectName("edtDischargeCosts");
    button(gbDischarge, btnExtDishargesDlg, "btnExtDishargesDlg", "Расширенные...");
    {
        auto* g = new QGridLayout(gbDischarge);
        g->setHorizontalSpacing(CaptionGap(this));
        g->addWidget(Caption(gbDischarge, "Порог слива, л"), 0, 0);
        g->addWidget(edtMinDischarge, 0, 1);
        g->addWidget(Caption(gbDischarge, "Мин. интервал между сливами"), 1, 0);
        g->addWidget(dtMinDischargeInterval, 1, 1);
        g->addWidget(Caption(gbDischarge, "Расход на моточас, л"), 2, 0);
        g->addWidget(edtDischargeCosts, 2, 1);
        g->addWidget(btnExtDishargesDlg, 3, 1);
    }

    gbFilters = new QGroupBox("Фильтры", this);
    gbFilters->setObjectName("gbFilters");
    dtFilterInterval = TimePicker(gbFilters, "dtFilterInterval");
    // The lower limit is 3, so a smaller stored value is displayed as 3. It is replaced only when
    // the operator changes the box.
    seMaxAccel = Spin(gbFilters, "seMaxAccel", 3, 100000);
    sePulseFuelCount = Spin(gbFilters, "sePulseFuelCount", 0, 1000);
    seMaxSpeed = Spin(gbFilters, "seMaxSpeed", 0, 1000, 10);
    seTempError = Spin(gbFilters, "seTempError", 0, 1000, 10);
    cbStationary = new QCheckBox("Стационарная техника", gbFilters);
    cbStationary->setObjectName("cbStationary");
    cb2DutMode = new QCheckBox("2 датчика в 1 топливном баке", gbFilters);
    cb2DutMode->setObjectName("cb2DutMode");
    cbIgnoreDischarges = new QCheckBox("Игнор. сливы при расчёте расхода топлива", gbFilters);
    cbIgnoreDischarges->setObjectName("cbIgnoreDischarges");
    button(gbFilters, btnChangeEngineMode, "btnChangeEngineMode", "Двигатель...");
    btnChangeEngineMode->setToolTip("Изменить параметры двигателя...");
    button(gbFilters, btnMotoHours, "btnMotoHours", "Моточасы...");
    btnMotoHours->setToolTip("Изменить параметры счётчика моточасов...");
    {
        auto* g = new QGridLayout(gbFilters);
        g->setHorizontalSpacing(CaptionGap(this));
        // Row counter: the last widget placed in a row advances it with r++. The acceleration row,
        // for example, uses r for its caption and spin box and r++ for the unit label, so a widget
        // added to a row must come before the one that advances.
        int r = 0;
        g->addWidget(Caption(gbFilters, "Диапазон фильтрации"), r, 0);
        g->addWidget(dtFilterInterval, r++, 1);
        // These two read as one sentence around their spin boxes: the unit follows the number.
        g->addWidget(Caption(gbFilters, "Разгон с 0 до 100 км/ч за"), r, 0);
        g->addWidget(seMaxAccel, r, 1);
        g->addWidget(Caption(gbFilters, "секунд"), r++, 2);
        g->addWidget(Caption(gbFilters, "Фильтр всплесков топлива на "), r, 0);
        g->addWidget(sePulseFuelCount, r, 1);
        g->addWidget(Caption(gbFilters, "точек"), r++, 2);
        g->addWidget(Caption(gbFilters, "Максимальная допустимая скорость, км/ч"), r, 0);
        g->addWidget(seMaxSpeed, r++, 1);
        g->addWidget(Caption(gbFilters, "Максимальный температурный дрейф в конце периода, л"), r, 0);
        g->addWidget(seTempError, r++, 1);
        g->addWidget(cbStationary, r++, 0, 1, 3);
        g->addWidget(cb2DutMode, r++, 0, 1, 3);
        g->addWidget(cbIgnoreDischarges, r++, 0, 1, 3);
        auto* b = new QHBoxLayout;
        b->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));  // the grid's is not one value now
        b->addWidget(btnChangeEngineMode);
        b->addWidget(btnMotoHours);
        g->addLayout(b, r++, 0, 1, 3);
    }

    GroupBox1 = new QGroupBox("Подавление скачков координат GPS", this);
    GroupBox1->setObjectName("GroupBox1");
    sePrevGPSTime = Spin(GroupBox1, "sePrevGPSTime", 0, 300, 5);
    sePrevGPSCount = Spin(GroupBox1, "sePrevGPSCount", 0, 20);
    seNextGPSTime = Spin(GroupBox1, "seNextGPSTime", 0, 300, 5);
    seNextGPSCount = Spin(GroupBox1, "seNextGPSCount", 0, 20);
    {
        auto* g = new QGridLayout(GroupBox1);
        g->setHorizontalSpacing(CaptionGap(this));
        g->addWidget(Caption(GroupBox1, "За"), 0, 0);
        g->addWidget(sePrevGPSTime, 0, 1);
        g->addWidget(Caption(GroupBox1, "секунд до точки c движением должно быть не меньше "), 0, 2);
        g->addWidget(sePrevGPSCount, 0, 3);
        g->addWidget(Caption(GroupBox1, "точек с движением"), 0, 4);
        g->addWidget(Caption(GroupBox1, "или в следующие"), 1, 0);
        g->addWidget(seNextGPSTime, 1, 1);
        g->addWidget(Caption(GroupBox1, "секунд должно быть не меньше "), 1, 2);
        g->addWidget(seNextGPSCount, 1, 3);
        g->addWidget(Caption(GroupBox1, "точек с движением"), 1, 4);
    }

    gbInputData = new QGroupBox("Загрузка данных", this);
    gbInputData->setObjectName("gbInputData");
    // The box has no text of its own, because its sentence runs through two labels with the number
    // between them. The labels are greyed out together with the number by cbFutureHoursClick.
    cbFutureHours = new QCheckBox(gbInputData);
    cbFutureHours->setObjectName("cbFutureHours");
    lbFutureHours1 = Caption(gbInputData, "Не загружать данные, если дата GPS позже текущей на");
    lbFutureHours1->setObjectName("lbFutureHours1");
    seFutureHours = Spin(gbInputData, "seFutureHours", 1, 1000);
    lbFutureHours2 = Caption(gbInputData, "часа");
    lbFutureHours2->setObjectName("lbFutureHours2");
    button(gbInputData, btnTimeScheme, "btnTimeScheme", "Временная схема...");
    {
        auto* l = new QHBoxLayout(gbInputData);
        l->addWidget(cbFutureHours);
        l->addWidget(lbFutureHours1);
        l->addSpacing(CaptionGap(this) / 2);  // on top of the layout's own spacing
        l->addWidget(seFutureHours);
        l->addWidget(lbFutureHours2);
        l->addStretch();
        l->addWidget(btnTimeScheme);
    }

    gbGPS = new QGroupBox("GPS", this);
    gbGPS->setObjectName("gbGPS");
    dtStopoverMinTime = TimePicker(gbGPS, "dtStopoverMinTime");
    seStopoverRadius = Spin(gbGPS, "seStopoverRadius", 0, 1000, 5);
    cbGPSMaps = new QComboBox(gbGPS);
    cbGPSMaps->setObjectName("cbGPSMaps");
    cbGPSMaps->setMinimumWidth(160);
    button(gbGPS, btnInsertGPS, "btnInsertGPS", "---");
    btnInsertGPS->setToolTip("Загрузить карту GPS");
    {
        auto* g = new QGridLayout(gbGPS);
        g->setHorizontalSpacing(CaptionGap(this));
        g->addWidget(Caption(gbGPS, "Мин. длительность остановки"), 0, 0);
        g->addWidget(dtStopoverMinTime, 0, 1);
        g->addWidget(Caption(gbGPS, "Радиус остановки, м"), 1, 0);
        g->addWidget(seStopoverRadius, 1, 1);
        g->addWidget(Caption(gbGPS, "Карта"), 2, 0);
        auto* m = new QHBoxLayout;
        m->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));  // the grid's is not one value now
        m->addWidget(cbGPSMaps, 1);
        m->addWidget(btnInsertGPS);
        g->addLayout(m, 2, 1);
    }

    button(this, btnOk, "btnOk", "OK");
    // Enter presses OK from any field, as the other buttons have given up autoDefault.
    btnOk->setDefault(true);
    button(this, btnCancel, "btnCancel", "Отмена");

    auto* names = new QGridLayout;
    names->setHorizontalSpacing(CaptionGap(this));
    names->addWidget(lbName, 0, 0);
    names->addWidget(edtName, 0, 1);
    names->addWidget(lbDescript, 1, 0);
    names->addWidget(edtDescript, 1, 1);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(gbLeading);
    left->addWidget(gbDischarge);
    left->addWidget(gbGPS);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(gbFilters);
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    auto* main = new QVBoxLayout(this);
    main->addLayout(names);
    main->addWidget(gbDevices);
    main->addLayout(columns);
    main->addWidget(GroupBox1);
    main->addWidget(gbInputData);
    main->addLayout(Helper::ButtonRow({btnOk, btnCancel}));

    // Connected once all widgets exist, so building the form starts no handler. Filling it later
    // does emit signals: a selection in the tracker list or a toggle of cbFutureHours reaches its
    // handler during SetCar too.
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, &TfrmCarOptionsDlg::lvDevicesSelectItem);
    connect(btnAddDevice, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnAddDeviceClick);
    connect(btnChangeDevice, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnChangeDeviceClick);
    connect(btnRemoveDevice, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnRemoveDeviceClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCarOptionsDlg::reject);
    connect(btnExtDishargesDlg, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnExtDishargesDlgClick);
    connect(btnChangeEngineMode, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnChangeEngineModeClick);
    connect(btnMotoHours, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnMotoHoursClick);
    connect(btnTimeScheme, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnTimeSchemeClick);
    connect(btnInsertGPS, &QPushButton::clicked, this, &TfrmCarOptionsDlg::btnInsertGPSClick);
    connect(cbFutureHours, &QCheckBox::toggled, this, &TfrmCarOptionsDlg::cbFutureHoursClick);
}

// --- the car and its trackers ---

int TfrmCarOptionsDlg::Execute(QWidget* owner, ::Car::CCar& car) {
    // The caller's car is overwritten only after OK. The edited name and note are not stored by
    // this dialog, so the caller has to save the car it gets back.
    TfrmCarOptionsDlg dlg(owner);
    dlg.SetCar(car);
    if (dlg.exec() != QDialog::Accepted) return Helper::IDCANCEL;
    car = dlg.Car();
    return Helper::IDOK;
}

// Must run before the dialog is shown. m_Car is set first, because the tracker list and all
// parameter groups are looked up through it.
void TfrmCarOptionsDlg::SetCar(const ::Car::CCar& car) {
    m_Car = car;
    // Taken once, from the car as it was opened: journal lines keep naming the car this way even
    // after the operator has typed a new name into the form.
    m_CarName = m_Car.FullName();
    setWindowTitle(QString::fromStdString(fmt::format("Машина: {}", m_Car.Name())));
    edtName->setText(QString::fromStdString(m_Car.Name()));
    edtDescript->setText(QString::fromStdString(m_Car.Number()));
    // Zero asks for no preselection, so the tracker buttons start disabled.
    FillTorvels(0);
    gbDevices->setEnabled(true);
    LoadParams();
}

::Car::CCar TfrmCarOptionsDlg::Car() const {
    ::Car::CCar car = m_Car;
    // Works on a copy, leaving m_Car as it was loaded. The note field is kept in the car's Number,
    // the same pairing that SetCar uses when it fills the form.
    car.SetName(edtName->text().toStdString());
    car.SetNumber(edtDescript->text().toStdString());
    return car;
}

// Rebuilds the list from the car's trackers and selects the one with the given id. An id that is
// not in the list, such as 0 or -1, leaves the list without a selection made here.
void TfrmCarOptionsDlg::FillTorvels(int selectId) {
    {
        Helper::CUpdateGuard<QTreeWidget> update(lvDevices);
        lvDevices->clear();
        Torvel::CTorvelsRef* torvels = m_Car.Torvels();
        QTreeWidgetItem* selected = nullptr;
        // Held over the loading check, the possible Refresh and the whole walk, so the collection
        // cannot be reloaded by another holder of the lock while the iterator is in use. It is
        // released at the end of the block, before the buttons are updated.
        SystemHelper::CCSGuard guard(torvels->Lock());
        if (!torvels->IsLoaded()) torvels->Refresh();
        for (auto it = torvels->Begin(); it != torvels->End(); ++it) {
            auto* item = new QTreeWidgetItem(lvDevices);
            item->setText(0, QString::fromStdString(it->Name()));
            // Rows are tied to trackers by id and not by position; SelectedTorvel and the removal
            // handler read it back.
            item->setData(0, Qt::UserRole, it->Id());
            if (it->Id() == selectId) selected = item;
        }
        if (selected) {
            lvDevices->setCurrentItem(selected);
            selected->setSelected(true);
            lvDevices->scrollToItem(selected);
        }
    }
    // Called directly, so the buttons match the final list whatever signals the rebuild gave, also
    // when it ended up empty.
    lvDevicesSelectItem();
}

// Returns a copy of the selected tracker, or a tracker with id 0 when nothing is selected or the
// id is no longer in the collection. Changes to the copy reach the collection only through
// UpdateItem.
Torvel::CTorvel TfrmCarOptionsDlg::SelectedTorvel() {
    const auto items = lvDevices->selectedItems();
    if (items.isEmpty()) return Torvel::CTorvel(0);
    const int id = items.first()->data(0, Qt::UserRole).toInt();
    Torvel::CTorvelsRef* torvels = m_Car.Torvels();
    auto it = torvels->Find(id);
    return it == torvels->End() ? Torvel::CTorvel(0) : *it;
}

void TfrmCarOptionsDlg::lvDevicesSelectItem() {
    const bool selected = !lvDevices->selectedItems().isEmpty();
    btnChangeDevice->setEnabled(selected);
    btnRemoveDevice->setEnabled(selected);
}

// The new tracker is inserted before its dialog opens, so the dialog edits an item that is already
// in the car's collection. OK journals it, writes the edited values over the inserted ones and
// commits; Cancel takes the item out of the collection again and does not commit.
void TfrmCarOptionsDlg::btnAddDeviceClick() {
    TfrmTorvelOptionsDlg dlg(this);
    DB::CTransactionPtr transaction = WriteTransaction();
    Torvel::CTorvel torvel(0);
    torvel.SetCarId(m_Car.Id());
    m_Car.Torvels()->InsertItem(torvel);
    dlg.SetTorvel(torvel);
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted) {
        const Torvel::CTorvel edited = dlg.Torvel();
        Journal(CarJournal::kTorvelAdded, CarJournal::TorvelAdded(edited.Name(), m_CarName));
        m_Car.Torvels()->UpdateItem(edited);
        FillTorvels(edited.Id());
        transaction->Commit();
        // Tells exec that something was written before OK. If the car dialog is then cancelled,
        // this work is part of what may be lost.
        m_TrackersStored = true;
    } else {
        m_Car.Torvels()->RemoveItem(torvel);
    }
}

// Lets the operator edit a copy of the selected tracker and compares it with the old one
// afterwards. The transaction is opened before the dialog, because the tracker dialog can store
// things itself while it is open, which it reports through HasStored.
void TfrmCarOptionsDlg::btnChangeDeviceClick() {
    TfrmTorvelOptionsDlg dlg(this);
    Torvel::CTorvel old = SelectedTorvel();
    old.FuelRatios(0).Count();
    old.FuelRatios(1).Count();
    DB::CTransactionPtr transaction = WriteTransaction();
    dlg.SetTorvel(old);
    if (CarDialogs::RunDialog(dlg) != QDialog::Accepted) return;
    Helper::CCursorGuard cursor;
    Torvel::CTorvel edited = dlg.Torvel();
    if (edited != old) {
        // Journalled while the transaction is open: the texts may look up the times of stored
        // measurement points, and StoredPointTime does that in the calling thread's transaction.
        LogTorvelChanges(old, edited);
        m_Car.Torvels()->UpdateItem(edited);
        auto ratioMoved = [](double a, double b) { return !Helper::IsEqual(a, b, kEps); };
        // Recalculation is offered when a calibration table or one of the four ratios has changed.
        // A new name alone does not lead to it. The opener runs after UpdateItem, so the new
        // values are already written, but before the commit.
        if (old.FuelRatios(0) != edited.FuelRatios(0) || old.FuelRatios(1) != edited.FuelRatios(1) ||
            ratioMoved(old.PathRatio(), edited.PathRatio()) || ratioMoved(old.GasRatio(), edited.GasRatio()) ||
            ratioMoved(old.TachRatio(), edited.TachRatio()) || ratioMoved(old.FuelRateRatio(), edited.FuelRateRatio()))
            CarDialogs::Openers().RecalcData(this, edited.Id());
    }
    // Runs for an unchanged tracker as well, since the tracker dialog may have stored something on
    // its own and that has to be committed too.
    FillTorvels(edited.Id());
    transaction->Commit();
    if (edited != old || dlg.HasStored()) m_TrackersStored = true;
}

// Asks first and opens the transaction only after the answer, so no transaction stays open while
// the question is on screen.
void TfrmCarOptionsDlg::btnRemoveDeviceClick() {
    const Torvel::CTorvel torvel = SelectedTorvel();
    if (!Helper::ConfirmDeletion(fmt::format("Вы уверены, что хотите удалить {}?", torvel.Name()), torvel.Name(), this,
                                 Helper::MB_ICONWARNING))
        return;
    DB::CTransactionPtr transaction = WriteTransaction();
    Journal(CarJournal::kTorvelRemoved, CarJournal::TorvelRemoved(torvel.Name(), m_CarName));
    m_Car.Torvels()->RemoveItem(torvel);
    // The neighbour of the removed row: the next one, else the one before; -1 when none.
    int next = -1;
    // The widget still shows the removed tracker here, which is what makes its neighbours
    // findable; the search must stay ahead of FillTorvels. With rows 5, 8, 9, removing 8 selects 9
    // and removing 9 selects 8. Removing the single row of a list leaves -1, which matches no
    // tracker.
    for (int i = 0; i < lvDevices->topLevelItemCount(); ++i) {
        if (lvDevices->topLevelItem(i)->data(0, Qt::UserRole).toInt() != torvel.Id()) continue;
        if (i + 1 < lvDevices->topLevelItemCount())
            next = lvDevices->topLevelItem(i + 1)->data(0, Qt::UserRole).toInt();
        else if (i > 0)
            next = lvDevices->topLevelItem(i - 1)->data(0, Qt::UserRole).toInt();
        break;
    }
    FillTorvels(next);
    transaction->Commit();
    m_TrackersStored = true;
}

void TfrmCarOptionsDlg::LogTorvelChanges(const Torvel::CTorvel& oldTorvel, const Torvel::CTorvel& newTorvel) {
    Journal(CarJournal::kTorvelChanged, CarJournal::TorvelChanges(oldTorvel, newTorvel, m_CarName));
}

// --- OK and Cancel ---

std::string TfrmCarOptionsDlg::InvalidNumberField() const {
    // Returns the caption of the first field that cannot be read, or an empty string when all can.
    // Text the operator has not touched is not parsed, so a stored value as displayed cannot block
    // OK.
    double v = 0;
    if (edtMinLeading->text() != m_Shown->MinLeading && !ReadNumber(edtMinLeading->text(), v))
        return "Порог заправки, л";
    std::string bad;
    // A throwaway copy: ReadDischargeParams is used here only for its verdict, and the values it
    // reads are dropped.
    Alg::CDischargeParams p = m_EditedDischargeParams;
    if (!ReadDischargeParams(p, &bad)) return bad;
    return {};
}

// All number fields are checked before the first Save method runs, so a typing error cannot leave
// some groups stored and others not. The dialog stays open for a correction.
void TfrmCarOptionsDlg::btnOkClick() {
    const std::string bad = InvalidNumberField();
    if (!bad.empty()) {
        Helper::ShowMessage(fmt::format("Неверно введено число в поле \"{}\"", bad), this);
        return;
    }
    {
        // Both guards live in this inner block, so the cursor and the configuration bracket are
        // released before accept closes the dialog. The Save calls all fall inside the one
        // bracket.
        Helper::CCursorGuard cursor;
        Config::CConfigUpdateGuard bracket(Config::CConfigMgr::Instance());
        SaveLeadingParams();
        SaveDischargeParams();
        SaveFilterParams();
        SaveInputDataParams();
        SaveMap();
        SaveStopoverParams();
        SaveCalcStatsParams();
    }
    accept();
}

// What was stored in the caller's transaction goes with its rollback: at the program's end (the
// dialog left open over a finished recalculation, say) that is not the operator's choice. Seen
// once the loop has returned: the end may cancel the dialog while a handler of it still stores
// (the refresh it causes takes events), and that handler has finished by now.
int TfrmCarOptionsDlg::exec() {
    const int result = QDialog::exec();
    // The flags stand for trackers or the time scheme, engine or hour-meter settings, and an
    // inserted map. Settings that wait for OK need no mention, because a cancelled dialog has not
    // written them.
    if (result != Accepted && (m_TrackersStored || m_StoredAtOnce || m_MapInserted))
        SystemHelper::SayNotKept("TfrmCarOptionsDlg", "правки машины " + m_CarName);
    return result;
}

// Reached by the Cancel button and, through QDialog, by Escape and by closing the window. It
// undoes no database work itself; it clears what the caches took from writes that the caller is
// about to roll back.
void TfrmCarOptionsDlg::reject() {
    // Copied into locals because the delayed call below may run after this dialog is destroyed.
    // For the same reason that call is tied to the application object and not to the dialog, whose
    // destruction would cancel it.
    const int carId = m_Car.Id();
    const bool mapInserted = m_MapInserted;
    // Cleared now and once more in the delayed call: whoever reads the maps between here and the
    // rollback may load the list again with the inserted map still in it.
    if (mapInserted) GPS::CMapsRef::Instance().Clear();
    if (m_StoredAtOnce || mapInserted) {
        // Runs once the caller's handler (and with it the rollback) is done: the values written
        // at once leave the cache, and whoever showed them reads the stored ones again.
        QTimer::singleShot(0, QCoreApplication::instance(), [carId, mapInserted] {
            Config::CConfigMgr& config = Config::CConfigMgr::Instance();
            config.ForgetCarParams(carId);
            if (mapInserted) GPS::CMapsRef::Instance().Clear();
            // Comes last, so that listeners who read again on this notice find the caches already
            // emptied.
            config.NotifyChanged();
        });
    }
    QDialog::reject();
}

// --- the parameter groups ---

void TfrmCarOptionsDlg::LoadParams() {
    // Fills each group in the same way: read the parameters into the member, set the controls,
    // then record in m_Shown what they display. The members keep the exact stored values, which
    // are later the starting point for saving and the old side of the journal lines.
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    const int car = m_Car.Id();
    m_LeadingParams.MergeParams(config.CarParams(car, Alg::CLeadingParams::BaseConfig));
    edtMinLeading->setText(NumberText(m_LeadingParams.m_Threshold));
    dtMinLeadingInterval->setTime(Helper::TimeOf(m_LeadingParams.m_MinInterval));
    // The box knows two states, while the step is a number. A stored step of 5 is displayed as
    // unticked and stays 5 while the box is left alone; ticking the box stores 10, and unticking
    // it stores 1.
    cbLeadingRound->setChecked(Helper::IsEqual(m_LeadingParams.m_RoundStep, 10.0, kEps));
    // Read back from the controls and not from the parameters, since the controls may have rounded
    // or clamped the value.
    m_Shown->MinLeading = edtMinLeading->text();
    m_Shown->LeadingInterval = dtMinLeadingInterval->time();
    m_Shown->LeadingRound = cbLeadingRound->isChecked();

    m_DischargeParams.MergeParams(config.CarParams(car, Alg::CDischargeParams::BaseConfig));
    ShowDischargeParams(m_DischargeParams);

    m_FilterParams.MergeParams(config.CarParams(car, Device::CFilterParams::BaseConfig));
    ShowFilterParams();

    m_InputDataParams.MergeParams(config.CarParams(car, Alg::CInputDataParams::kBase));
    // One number holds both the limit and its switch: the sign says whether the check is on. 24 is
    // displayed as ticked with 24, -24 as unticked with 24 still in the box. Zero counts as on and
    // is displayed as 1, the lowest value the box accepts.
    seFutureHours->setValue(std::abs(m_InputDataParams.m_Hours));
    cbFutureHours->setChecked(m_InputDataParams.m_Hours >= 0);
    // QCheckBox emits toggled only on a change. A new box is unticked, so loading an unticked
    // state emits nothing, and the labels and number would stay enabled without this call.
    cbFutureHoursClick();
    m_Shown->FutureChecked = cbFutureHours->isChecked();
    m_Shown->FutureHours = seFutureHours->value();

    // The member keeps the full double while the box holds a whole number: 90.5 is displayed as
    // 90, and m_Shown takes the 90.
    m_MaxSpeed = config.MaxSpeed(car);
    seMaxSpeed->setValue(static_cast<int>(m_MaxSpeed));
    m_Shown->MaxSpeed = seMaxSpeed->value();
    // A tick shows a bool exactly, so the flags need no entry in m_Shown; saving compares the
    // boxes with these members directly.
    m_Stationary = config.IsStationary(car);
    cbStationary->setChecked(m_Stationary);
    // Stored for all users and taken as false when absent. SaveFilterParams writes the same key
    // for the same user id, and the two must stay in step.
    m_TwoDut = config.CarParamAsBool(car, 40, false, Config::CConfigMgr::AllUsersId);
    cb2DutMode->setChecked(m_TwoDut);
    FillMaps();
    LoadStopoverParams();
    LoadCalcStatsParams();
}

// Serves both the first load and the result of the extended dialog. It makes params the new base
// for later edits in m_EditedDischargeParams but leaves m_DischargeParams, the stored state,
// alone. That difference is how SaveDischargeParams notices changes that were made in the extended
// dialog and are not visible in this form.
void TfrmCarOptionsDlg::ShowDischargeParams(const Alg::CDischargeParams& params) {
    edtMinDischarge->setText(NumberText(params.m_Threshold));
    dtMinDischargeInterval->setTime(Helper::TimeOf(params.m_MinInterval));
    edtDischargeCosts->setText(NumberText(params.m_EngineHourCost));
    seTempError->setValue(params.m_MaxTempError);
    m_EditedDischargeParams = params;
    // Recorded again on each call, so that the values just accepted from the extended dialog count
    // as untouched and their exact numbers are kept.
    m_Shown->MinDischarge = edtMinDischarge->text();
    m_Shown->DischargeInterval = dtMinDischargeInterval->time();
    m_Shown->DischargeCosts = edtDischargeCosts->text();
    m_Shown->TempError = seTempError->value();
}

// The caller passes p filled with the base values, and only controls that differ from m_Shown
// overwrite them. Reading stops at the first unreadable number with false; fields read before it
// are then already in p. badField may be null when the caller does not need the caption.
bool TfrmCarOptionsDlg::ReadDischargeParams(Alg::CDischargeParams& p, std::string* badField) const {
    double v = 0;
    if (edtMinDischarge->text() != m_Shown->MinDischarge) {
        if (!ReadNumber(edtMinDischarge->text(), v)) {
            if (badField) *badField = "Порог слива, л";
            return false;
        }
        p.m_Threshold = v;
    }
    if (dtMinDischargeInterval->time() != m_Shown->DischargeInterval)
        p.m_MinInterval = Helper::TimeOfDay(dtMinDischargeInterval->time());
    if (edtDischargeCosts->text() != m_Shown->DischargeCosts) {
        if (!ReadNumber(edtDischargeCosts->text(), v)) {
            if (badField) *badField = "Расход на моточас, л";
            return false;
        }
        p.m_EngineHourCost = v;
    }
    if (seTempError->value() != m_Shown->TempError) p.m_MaxTempError = seTempError->value();
    return true;
}

// Base values plus what the operator has changed since. The verdict is ignored: an unreadable
// number leaves the base value in place. On the way through OK that case is already excluded by
// InvalidNumberField, but the extended dialog can be opened while a field holds bad text.
Alg::CDischargeParams TfrmCarOptionsDlg::EditedDischargeParams() const {
    Alg::CDischargeParams p = m_EditedDischargeParams;
    ReadDischargeParams(p, nullptr);
    return p;
}

// Shows the filter keys that have controls on this form. The keys edited by the engine and
// hour-meter dialogs stay in m_FilterParams without being displayed here.
void TfrmCarOptionsDlg::ShowFilterParams() {
    dtFilterInterval->setTime(Helper::TimeOf(m_FilterParams.m_MaxTimeInterval));
    sePrevGPSTime->setValue(m_FilterParams.m_PrevGPSTime);
    sePrevGPSCount->setValue(m_FilterParams.m_PrevGPSCount);
    seNextGPSTime->setValue(m_FilterParams.m_NextGPSTime);
    seNextGPSCount->setValue(m_FilterParams.m_NextGPSCount);
    seMaxAccel->setValue(m_FilterParams.m_MinAccelTime);
    // Zero and all negative values are displayed as 0. A stored -3 therefore looks like 0 and
    // stays -3 unless the operator sets another number.
    sePulseFuelCount->setValue(m_FilterParams.m_SpikePoints > 0 ? m_FilterParams.m_SpikePoints : 0);
    m_Shown->FilterInterval = dtFilterInterval->time();
    m_Shown->PrevGPSTime = sePrevGPSTime->value();
    m_Shown->PrevGPSCount = sePrevGPSCount->value();
    m_Shown->NextGPSTime = seNextGPSTime->value();
    m_Shown->NextGPSCount = seNextGPSCount->value();
    m_Shown->MaxAccel = seMaxAccel->value();
    m_Shown->PulseFuel = sePulseFuelCount->value();
}

// Fills the map box and selects the car's map. It runs at load time and again after a map has been
// inserted, so it starts by emptying both the box and m_MapIds.
void TfrmCarOptionsDlg::FillMaps() {
    cbGPSMaps->clear();
    m_MapIds.clear();
    GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
    const int mapId = Config::CConfigMgr::Instance().CarMapId(m_Car.Id(), Config::CConfigMgr::AllUsersId);
    // -1 leaves the box without a choice when the car has no map or its map is not in the list.
    int selected = -1;
    SystemHelper::CCSGuard guard(maps.Lock());
    if (!maps.IsLoaded()) maps.Refresh();
    for (auto it = maps.Begin(); it != maps.End(); ++it) {
        // Skipped before either list grows, so that the entry at position i of the box belongs to
        // m_MapIds[i]. SaveMap depends on this match.
        if (!*it) continue;
        cbGPSMaps->addItem(QString::fromStdString((*it)->Name()));
        m_MapIds.push_back(it->Id());
        if (it->Id() == mapId) selected = cbGPSMaps->count() - 1;
    }
    cbGPSMaps->setCurrentIndex(selected);
}

void TfrmCarOptionsDlg::LoadStopoverParams() {
    m_StopoverParams.MergeParams(
        Config::CConfigMgr::Instance().CarParams(m_Car.Id(), Alg::CStopoverParams::BaseConfig));
    dtStopoverMinTime->setTime(Helper::TimeOf(m_StopoverParams.m_MinDuration));
    // The cast cuts off the fraction. SaveStopoverParams keeps the exact radius as long as the box
    // is not changed.
    seStopoverRadius->setValue(static_cast<int>(m_StopoverParams.m_Radius));
    m_Shown->StopTime = dtStopoverMinTime->time();
    m_Shown->StopRadius = seStopoverRadius->value();
}

void TfrmCarOptionsDlg::LoadCalcStatsParams() {
    m_CalcStatsParams.MergeParams(
        Config::CConfigMgr::Instance().CarParams(m_Car.Id(), Alg::CCalcStatsParams::BaseConfig));
    // Compared with the loaded parameters on saving, so it has no entry in m_Shown.
    cbIgnoreDischarges->setChecked(m_CalcStatsParams.m_IgnoreDischarges);
}

// Greys out the sentence and its number but leaves the number's value alone, so that it can be
// stored along with the switched-off state.
void TfrmCarOptionsDlg::cbFutureHoursClick() {
    const bool on = cbFutureHours->isChecked();
    lbFutureHours1->setEnabled(on);
    lbFutureHours2->setEnabled(on);
    seFutureHours->setEnabled(on);
}

void TfrmCarOptionsDlg::SaveLeadingParams() {
    // Starts from the stored parameters, so that those without a control on this form are written
    // back unchanged.
    Alg::CLeadingParams p = m_LeadingParams;
    double v = 0;
    // An untouched control keeps the stored value: the text, picker and box show it rounded.
    if (edtMinLeading->text() != m_Shown->MinLeading && ReadNumber(edtMinLeading->text(), v)) p.m_Threshold = v;
    if (dtMinLeadingInterval->time() != m_Shown->LeadingInterval)
        p.m_MinInterval = Helper::TimeOfDay(dtMinLeadingInterval->time());
    if (cbLeadingRound->isChecked() != m_Shown->LeadingRound) p.m_RoundStep = cbLeadingRound->isChecked() ? 10.0 : 1.0;
    // The journal's own comparison decides about storing too, so a line and a write go together or
    // are both left out.
    if (!CarJournal::LeadingChanged(m_LeadingParams, p)) return;
    Journal(CarJournal::kLeading, CarJournal::Leading(m_LeadingParams, p, m_CarName));
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Alg::CLeadingParams::BaseConfig, p.Params(), nullptr);
    // Replaced last, because the journal line above needs the old values next to the new ones.
    m_LeadingParams = p;
}

void TfrmCarOptionsDlg::SaveDischargeParams() {
    // Includes what was accepted in the extended dialog as well as the fields on this form. The
    // comparison runs against m_DischargeParams, which still holds the values from loading.
    const Alg::CDischargeParams p = EditedDischargeParams();
    if (!CarJournal::DischargeChanged(m_DischargeParams, p)) return;
    Journal(CarJournal::kDischarge, CarJournal::Discharge(m_DischargeParams, p, m_CarName));
    m_DischargeParams = p;
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Alg::CDischargeParams::BaseConfig, p.Params(), nullptr);
}

void TfrmCarOptionsDlg::SaveFilterParams() {
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // m_FilterParams already includes engine and hour-meter settings stored while the dialog was
    // open, so this write carries them along and does not put old values back.
    Device::CFilterParams p = m_FilterParams;
    if (dtFilterInterval->time() != m_Shown->FilterInterval) p.m_MaxTimeInterval = Helper::TimeOfDay(dtFilterInterval->time());
    // Copies a box into its key only when it differs from what was displayed, which protects
    // stored values outside the range of the box.
    auto take = [](QSpinBox* spin, int shown, int& key) {
        if (spin->value() != shown) key = spin->value();
    };
    take(sePulseFuelCount, m_Shown->PulseFuel, p.m_SpikePoints);
    take(sePrevGPSTime, m_Shown->PrevGPSTime, p.m_PrevGPSTime);
    take(sePrevGPSCount, m_Shown->PrevGPSCount, p.m_PrevGPSCount);
    take(seNextGPSTime, m_Shown->NextGPSTime, p.m_NextGPSTime);
    take(seNextGPSCount, m_Shown->NextGPSCount, p.m_NextGPSCount);
    take(seMaxAccel, m_Shown->MaxAccel, p.m_MinAccelTime);
    // Gives one line for each changed key and none when nothing has changed. It must run before
    // m_FilterParams is replaced, since that is its old side.
    for (const std::string& line : CarJournal::Filter(m_FilterParams, p, m_CarName)) Journal(CarJournal::kFilter, line);
    if (p != m_FilterParams) {
        m_FilterParams = p;
        config.SetCarParams(m_Car.Id(), Device::CFilterParams::BaseConfig, p.Params(), nullptr);
    }
    // Compared with the displayed number first: a stored 90.5 displayed as 90 would otherwise be
    // overwritten with 90 by an OK that changed nothing.
    if (seMaxSpeed->value() != m_Shown->MaxSpeed && !Helper::IsEqual(seMaxSpeed->value(), m_MaxSpeed, kEps)) {
        Journal(CarJournal::kFilter, CarJournal::MaxSpeed(m_MaxSpeed, seMaxSpeed->value(), m_CarName));
        m_MaxSpeed = seMaxSpeed->value();
        config.SetMaxSpeed(m_Car.Id(), m_MaxSpeed);
    }
    // This flag and the next follow the same order: journal with the old value, update the member,
    // store.
    if (cbStationary->isChecked() != m_Stationary) {
        Journal(CarJournal::kFilter, CarJournal::Stationary(m_Stationary, cbStationary->isChecked(), m_CarName));
        m_Stationary = cbStationary->isChecked();
        config.SetStationary(m_Car.Id(), m_Stationary);
    }
    if (cb2DutMode->isChecked() != m_TwoDut) {
        Journal(CarJournal::kFilter, CarJournal::TwoDut(m_TwoDut, cb2DutMode->isChecked(), m_CarName));
        m_TwoDut = cb2DutMode->isChecked();
        config.SetCarParamAsBool(m_Car.Id(), 40, m_TwoDut, Config::CConfigMgr::AllUsersId);
    }
}

void TfrmCarOptionsDlg::SaveInputDataParams() {
    // An untouched pair is left alone even where the display differs from the stored number, as
    // with a stored 0 displayed as 1.
    if (cbFutureHours->isChecked() == m_Shown->FutureChecked && seFutureHours->value() == m_Shown->FutureHours) return;
    // Unticking keeps the number under a minus sign: 24 becomes -24, and ticking the box again at
    // the next opening gives 24 back.
    const int hours = cbFutureHours->isChecked() ? std::abs(seFutureHours->value()) : -std::abs(seFutureHours->value());
    if (hours == m_InputDataParams.m_Hours) return;
    Journal(CarJournal::kInputData, CarJournal::InputData(m_InputDataParams.m_Hours, hours, m_CarName));
    m_InputDataParams.m_Hours = hours;
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Alg::CInputDataParams::kBase, m_InputDataParams.Params(),
                                                nullptr);
}

void TfrmCarOptionsDlg::SaveMap() {
    const int index = cbGPSMaps->currentIndex();
    // No choice in the box, or an index beyond m_MapIds, is stored as map id 0.
    const int id = index >= 0 && index < static_cast<int>(m_MapIds.size()) ? m_MapIds[index] : 0;
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    // Written on each OK without a test for change and without a journal line. The id goes to two
    // users' settings, all users and user 0; FillMaps reads the first of them back.
    config.SetCarMapId(m_Car.Id(), id, Config::CConfigMgr::AllUsersId);
    config.SetCarMapId(m_Car.Id(), id, 0);
}

void TfrmCarOptionsDlg::SaveStopoverParams() {
    Alg::CStopoverParams p = m_StopoverParams;
    // Duration and radius each get a journal line of their own but share one parameter group, so
    // the group is written once after both have been looked at.
    bool changed = false;
    if (dtStopoverMinTime->time() != m_Shown->StopTime) {
        const System::TDateTime t = Helper::TimeOfDay(dtStopoverMinTime->time());
        if (!Helper::IsEqual(t.Val, p.m_MinDuration.Val, kEps)) {
            Journal(CarJournal::kStopOrStats, CarJournal::StopDuration(p.m_MinDuration, t, m_CarName));
            p.m_MinDuration = t;
            changed = true;
        }
    }
    // With a stored radius of 12.7 displayed as 12, leaving the box alone ends here. Setting it to
    // 15 journals 12.7 against 15 and stores 15.
    if (seStopoverRadius->value() != m_Shown->StopRadius &&
        !Helper::IsEqual(seStopoverRadius->value(), p.m_Radius, kEps)) {
        Journal(CarJournal::kStopOrStats, CarJournal::StopRadius(p.m_Radius, seStopoverRadius->value(), m_CarName));
        p.m_Radius = seStopoverRadius->value();
        changed = true;
    }
    if (!changed) return;
    // The member is replaced after the journal lines, which take their old values from p before
    // each assignment.
    m_StopoverParams = p;
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Alg::CStopoverParams::BaseConfig, p.Params(), nullptr);
}

void TfrmCarOptionsDlg::SaveCalcStatsParams() {
    Alg::CCalcStatsParams p = m_CalcStatsParams;
    p.m_IgnoreDischarges = cbIgnoreDischarges->isChecked();
    // Stored on each OK; only the journal line below depends on a change.
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Alg::CCalcStatsParams::BaseConfig, p.Params(), nullptr);
    if (p.m_IgnoreDischarges != m_CalcStatsParams.m_IgnoreDischarges)
        Journal(CarJournal::kStopOrStats,
                CarJournal::IgnoreDischarges(m_CalcStatsParams.m_IgnoreDischarges, p.m_IgnoreDischarges, m_CarName));
    m_CalcStatsParams = p;
}

// --- sub-dialogs ---

void TfrmCarOptionsDlg::btnExtDishargesDlgClick() {
    // The sub-dialog starts from what this form shows at the moment, including edits not yet
    // stored. Its result goes back into the form and waits for OK, unlike the engine and
    // hour-meter settings, which are stored at once.
    TfrmDischargesOptionsDlg dlg(this);
    dlg.SetParams(EditedDischargeParams());
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted) ShowDischargeParams(dlg.Params());
}

// Writes the whole filter group before OK is pressed. m_FilterParams moves along, so that
// SaveFilterParams later compares with what is really stored and does not journal these keys
// again. The flag makes reject drop the car's cached parameters if the dialog is cancelled.
void TfrmCarOptionsDlg::StoreFilterAtOnce(const Device::CFilterParams& params) {
    if (params == m_FilterParams) return;
    m_FilterParams = params;
    m_StoredAtOnce = true;
    Config::CConfigMgr::Instance().SetCarParams(m_Car.Id(), Device::CFilterParams::BaseConfig, params.Params(),
                                                nullptr);
}

// Common path of the engine and hour-meter dialogs; TDlg needs SetParams and GetParams, and
// changes supplies the journal lines for the keys that dialog edits. The sub-dialog gets
// m_FilterParams, so filter edits still waiting in this form's controls are not passed to it; they
// stay in the controls until OK.
template <class TDlg>
void TfrmCarOptionsDlg::EditFilterAtOnce(TFilterChanges changes) {
    TDlg dlg(this);
    dlg.SetParams(m_FilterParams);
    if (CarDialogs::RunDialog(dlg) != QDialog::Accepted) return;
    const Device::CFilterParams p = dlg.GetParams();
    // Has to come before StoreFilterAtOnce, which overwrites m_FilterParams, the old side of the
    // comparison.
    for (const std::string& line : changes(m_FilterParams, p, m_CarName)) Journal(CarJournal::kFilter, line);
    StoreFilterAtOnce(p);
}

void TfrmCarOptionsDlg::btnChangeEngineModeClick() {
    EditFilterAtOnce<TfrmEngineModeParamsDlg>(&CarJournal::EngineMode);
}

void TfrmCarOptionsDlg::btnMotoHoursClick() {
    EditFilterAtOnce<TfrmMotoHoursParamsDlg>(&CarJournal::MotoHours);
}

// The transaction covers the whole life of the sub-dialog, so whatever it writes in it is
// committed on OK or rolled back on Cancel as one piece.
void TfrmCarOptionsDlg::btnTimeSchemeClick() {
    DB::CTransactionPtr transaction = WriteTransaction();
    TfrmTimeSchemeDlg dlg(this);
    TimeScheme::CTimeScheme scheme(m_Car.Id());
    dlg.SetTimeScheme(&scheme);
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted) {
        // A changed scheme leads to the re-import dialog, which is opened while the transaction
        // has not been committed yet.
        if (dlg.IsModified()) CarDialogs::Openers().ReimportData(this, m_Car.Id());
        transaction->Commit();
        // The flag covers the time scheme as well as trackers: for exec it means that something
        // was written before OK.
        if (dlg.IsModified()) m_TrackersStored = true;
    } else {
        transaction->Rollback();
    }
}

// Loads a map from a file and assigns it to the car at once, without waiting for OK. Cancelling
// the file dialog changes nothing.
void TfrmCarOptionsDlg::btnInsertGPSClick() {
    std::string fileName;
    if (!CarDialogs::AskFile(this, false, "Загрузить карту GPS из файла", GPS::kMapFileFilters, fileName,
                             GPS::kAllMapsFilter))
        return;
    Helper::CCursorGuard cursor;
    const int id = GPS::CMapsRef::Instance().InsertFromFile(fileName);
    // Set straight after the insertion, so that reject clears the map list even if a later step
    // here throws.
    m_MapInserted = true;
    // Stored before the refill, because FillMaps reads the car's map id from the configuration to
    // decide which entry to select.
    Config::CConfigMgr::Instance().SetCarMapId(m_Car.Id(), id, Config::CConfigMgr::AllUsersId);
    FillMaps();
}
