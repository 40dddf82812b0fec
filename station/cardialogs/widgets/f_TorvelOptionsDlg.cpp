/*
 * Edits one tracker on a working copy, m_Torvel. SetTorvel fills the controls from the copy, and
 * Torvel() lays the controls' values over it, so the owner, the export and the sub-dialogs that
 * take a tracker get what is typed at that moment. The connected inputs, the emulation and the
 * hardware settings go back into the copy on their OK, a calculated ratio goes into its field, and
 * the tank tables are edited in the copy directly. m_Stored records work already written to the
 * database, which exec() looks at when the dialog ends without OK. btnOkClick checks the input and
 * closes the dialog but stores nothing.
 */
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"

#include "domain/calibration/widgets/f_CalcPathRatioDlg.h"
#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "domain/cars/CarsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/cardialogs/widgets/f_TR102EmulParams.h"
#include "station/cardialogs/widgets/f_TorvelDevParamsDlg.h"
#include "station/cardialogs/widgets/f_TorvelStatsDlg.h"
#include "station/document/dialogs/f_InputPinsDlg.h"
#include "station/refdialogs/excel/TorvelWorkbook.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {
// Workbooks are written as .xlsx; both .xlsx and the older binary .xls are read.
const char* const kWorkbookFilter = "Файлы Excel (*.xlsx);;Все файлы (*)";
const char* const kOpenWorkbookFilter = "Файлы Excel (*.xls *.xlsx);;Все файлы (*)";
// Added to the tracker's name to propose a file name, for saving and for loading alike.
const char* const kWorkbookExt = ".xlsx";
}

// Builds the form in a fixed order: the controls first, then the layouts that place them, then the
// connections. It ends with UpdateControls so that the enabled state matches the still unchecked
// tanker mode.
TfrmTorvelOptionsDlg::TfrmTorvelOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTorvelOptionsDlg");
    setWindowTitle("Торвел");
    // These helpers take the member pointer by reference, so one call both creates the widget and
    // fills the member that the rest of the class uses.
    auto label = [this](QLabel*& l, const char* name, const char* text) {
        l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
    };
    auto edit = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(name);
    };
    // The kind is captured by value because the lambda outlives the constructor: 0 is the path
    // ratio, 1 the fuel ratio, 2 the tachometer ratio, as btnCalcRatioClick reads them.
    auto calc = [this](QToolButton*& b, const char* name, const char* hint, int kind) {
        b = new QToolButton(this);
        b->setObjectName(name);
        b->setText("...");
        b->setToolTip(QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, [this, kind] { btnCalcRatioClick(kind); });
    };
    auto button = [this](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // open a sub-dialog; with this off, Enter goes to btnOk, made the default below.
        b->setAutoDefault(false);
    };
    label(Label1, "Label1", "Название");
    edit(edtName, "edtName");
    // Shown only until SetTorvel puts the tracker's own name here.
    edtName->setText("Торвел");
    label(Label2, "Label2", "Идентификатор");
    edit(edtId, "edtId");
    label(lbPathRatio, "lbPathRatio", "Коэффициент перевода пробега");
    edit(edtPathRatio, "edtPathRatio");
    calc(btnCalcRatio, "btnCalcRatio", "Расчитать коэффициент перевода пробега", 0);
    label(Label3, "Label3", "Коэффициент перевода топлива");
    edit(edtGasRatio, "edtGasRatio");
    calc(btnCalcGasRatio, "btnCalcGasRatio", "Расчитать коэффициент перевода топлива бензозаправщика", 1);
    label(Label4, "Label4", "Коэффициент перевода тахометра");
    edit(edtTachRatio, "edtTachRatio");
    calc(btnCalcTachRatio, "btnCalcTachRatio", "", 2);
    label(Label5, "Label5", "Коэффициент ДРТ (имп/л)");
    edit(edtFuelRateRatio, "edtFuelRateRatio");
    cbGasStation = new QCheckBox("Режим бензозаправщика", this);
    cbGasStation->setObjectName("cbGasStation");
    // clicked is sent for the user's action but not for setChecked, which is why SetTorvel has to
    // call UpdateControls itself.
    connect(cbGasStation, &QCheckBox::clicked, this, &TfrmTorvelOptionsDlg::cbGasStationClick);
    button(btnTR102Emul, "btnTR102Emul", "Эмуляция TR102...");
    button(btnStats, "btnStats", "Статистика...");
    button(btnPins, "btnPins", "Подключенные входы...");
    button(btnTorvelOptions, "btnTorvelOptions", "Аппаратные настройки Торвела...");
    button(btnShowNormDlg, "btnShowNormDlg", "Нормировка бака 1...");
    button(btnShowNormDlg2, "btnShowNormDlg2", "Нормировка бака 2...");
    button(btnExport, "btnExport", "Сохранить...");
    button(btnImport, "btnImport", "Восстановить...");
    button(btnOk, "btnOk", "OK");
    btnOk->setDefault(true);
    button(Button2, "Button2", "Отмена");

    auto* grid = new QGridLayout;
    // Twice the style's spacing, so the longest caption does not touch its field.
    grid->setHorizontalSpacing(2 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    // The last widget placed in a row advances the counter with row++, so a new field is inserted
    // by adding its lines in place, without renumbering the others.
    int row = 0;
    grid->addWidget(Label1, row, 0);
    grid->addWidget(edtName, row++, 1, 1, 2);
    grid->addWidget(Label2, row, 0);
    grid->addWidget(edtId, row++, 1, 1, 2);
    grid->addWidget(lbPathRatio, row, 0);
    grid->addWidget(edtPathRatio, row, 1);
    grid->addWidget(btnCalcRatio, row++, 2);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(edtGasRatio, row, 1);
    grid->addWidget(btnCalcGasRatio, row++, 2);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(edtTachRatio, row, 1);
    grid->addWidget(btnCalcTachRatio, row++, 2);
    grid->addWidget(Label5, row, 0);
    grid->addWidget(edtFuelRateRatio, row++, 1);
    grid->addWidget(cbGasStation, row++, 0, 1, 3);
    auto* side = new QGridLayout;
    side->addWidget(btnTR102Emul, 0, 0);
    side->addWidget(btnStats, 0, 1);
    side->addWidget(btnPins, 1, 0);
    side->addWidget(btnTorvelOptions, 1, 1);
    side->addWidget(btnShowNormDlg, 2, 0);
    side->addWidget(btnShowNormDlg2, 2, 1);
    side->addWidget(btnExport, 3, 0);
    side->addWidget(btnImport, 3, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(side);
    main->addLayout(Helper::ButtonRow({btnOk, Button2}));
    // The size hint is complete only once all the layouts are filled, so this has to follow them.
    // The width is at least 460 pixels, and the user cannot resize the dialog.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));

    connect(btnOk, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnOkClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnShowNormDlg, &QPushButton::clicked, this, [this] { btnShowNormDlgClick(0); });
    connect(btnShowNormDlg2, &QPushButton::clicked, this, [this] { btnShowNormDlgClick(1); });
    connect(btnStats, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnStatsClick);
    connect(btnPins, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnPinsClick);
    connect(btnTR102Emul, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnTR102EmulClick);
    connect(btnTorvelOptions, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnTorvelOptionsClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmTorvelOptionsDlg::btnImportClick);
    UpdateControls();
}

TfrmTorvelOptionsDlg::~TfrmTorvelOptionsDlg() = default;

// Gives up to nine decimals and drops trailing zeros: with a comma as the separator 1.25 becomes
// "1,25" and one third becomes "0,333333333". Torvel() compares against this text to see whether a
// field was touched, so a change of format here affects that test too.
QString TfrmTorvelOptionsDlg::FormatRatio(double value) {
    const QString sep = QLocale().decimalPoint();
    return QString::fromStdString(
        Helper::FormatFloat("0.#########", value, sep.isEmpty() ? '.' : sep.at(0).toLatin1()));
}

// Returns false when the text is no number; callers use the value only after true.
bool TfrmTorvelOptionsDlg::ReadRatio(const QString& text, double& value) {
    return Helper::ReadUserNumber(text, value, true);
}

// Replaces the working copy and reloads every control from it, so whatever was typed before is
// lost. Called by the owner before the dialog is shown and again after an import.
void TfrmTorvelOptionsDlg::SetTorvel(const Torvel::CTorvel& torvel) {
    m_Torvel = torvel;
    edtName->setText(QString::fromStdString(m_Torvel.Name()));
    edtId->setText(QString::fromStdString(m_Torvel.Identifier()));
    edtPathRatio->setText(FormatRatio(m_Torvel.PathRatio()));
    edtGasRatio->setText(FormatRatio(m_Torvel.GasRatio()));
    edtTachRatio->setText(FormatRatio(m_Torvel.TachRatio()));
    // The title takes the name as loaded and does not follow typing in the name field.
    setWindowTitle(QString::fromStdString(fmt::format("Торвел: {}", m_Torvel.Name())));
    cbGasStation->setChecked(m_Torvel.IsGasStation());
    edtFuelRateRatio->setText(FormatRatio(m_Torvel.FuelRateRatio()));
    UpdateControls();
}

// Starts from the working copy, so what has no control here, such as the inputs and the tank
// tables, is carried over unchanged. It leaves m_Torvel itself as it was and can be called at any
// time, also before the input has been checked.
Torvel::CTorvel TfrmTorvelOptionsDlg::Torvel() const {
    Torvel::CTorvel t = m_Torvel;
    t.SetName(edtName->text().toStdString());
    t.SetIdentifier(edtId->text().toStdString());
    // An untouched coefficient keeps its stored text: the nine decimals shown would round it.
    auto take = [](QLineEdit* edit, double stored, auto set) {
        // For a stored 0.12345678912 the field shows "0,123456789"; while that text stands, set is
        // not called and the copy keeps all eleven decimals.
        if (edit->text() == FormatRatio(stored)) return true;
        double v = 0;
        // False stops the && chain below: with a bad fuel ratio the path ratio is already taken,
        // while the tachometer and fuel rate fields are not read.
        if (!ReadRatio(edit->text(), v)) return false;
        set(v);
        return true;
    };
    take(edtPathRatio, m_Torvel.PathRatio(), [&](double v) { t.SetPathRatio(v); }) &&
        take(edtGasRatio, m_Torvel.GasRatio(), [&](double v) { t.SetGasRatio(v); }) &&
        take(edtTachRatio, m_Torvel.TachRatio(), [&](double v) { t.SetTachRatio(v); }) &&
        take(edtFuelRateRatio, m_Torvel.FuelRateRatio(), [&](double v) { t.SetFuelRateRatio(v); });
    // Only a changed mode is written: an absent parameter already means "off".
    if (cbGasStation->isChecked() != m_Torvel.IsGasStation()) {
        // The mode has separate calls for on and off, and only the one matching the new state is
        // made.
        if (cbGasStation->isChecked())
            t.SetGasStationOn();
        else
            t.SetGasStationOff();
    }
    return t;
}

void TfrmTorvelOptionsDlg::UpdateControls() {
    // Only typing is blocked: the text of the disabled field is still read by Torvel() and checked
    // by btnOkClick.
    edtGasRatio->setEnabled(cbGasStation->isChecked());
}

void TfrmTorvelOptionsDlg::cbGasStationClick() {
    UpdateControls();
}

// Looks through the trackers of all cars, not only this one's. The result always contains the
// brackets from the format, so an empty string can only mean that nobody else has the identifier.
std::string TfrmTorvelOptionsDlg::IdentifierOwner(const std::string& identifier) const {
    // Trackers without an identifier do not clash with each other, so several may leave it blank.
    if (identifier.empty()) return {};
    Torvel::CTorvelsRef all(-1);
    // A wildcard in the text only widens the query; the comparison below is exact.
    all.SetIdentifierFilter(identifier);
    for (auto it = all.Begin(); it != all.End(); ++it) {
        // The tracker being edited is skipped by its id; otherwise its own stored record would
        // block OK.
        if (it->Id() == m_Torvel.Id() || it->Identifier() != identifier) continue;
        Car::CCarsRef cars(it->CarId());
        std::string car = cars.ById(it->CarId()).FullName();
        // A car without a name is given by its number: car 17 with a tracker named "A" yields "17
        // (A)".
        return fmt::format("{} ({})", car.empty() ? std::to_string(it->CarId()) : car, it->Name());
    }
    return {};
}

// Checks the four ratios from top to bottom, then the identifier. The first failure shows its
// message, puts the focus into that field and leaves the dialog open.
void TfrmTorvelOptionsDlg::btnOkClick() {
    const struct {
        QLineEdit* edit;
        const char* message;
    } fields[] = {{edtPathRatio, "Неверно введён коэффициент перевода пробега"},
                  {edtGasRatio, "Неверно введён коэффициент перевода топлива"},
                  {edtTachRatio, "Неверно введён коэффициент перевода тахометра"},
                  {edtFuelRateRatio, "Неверно введён коэффициент ДРТ"}};
    for (const auto& f : fields) {
        double v = 0;
        if (!ReadRatio(f.edit->text(), v)) {
            Helper::ShowMessage(f.message, this);
            f.edit->setFocus();
            return;
        }
    }
    // The import finds a tracker by its identifier: a second tracker with it would take the
    // other car's data.
    const std::string identifier = edtId->text().toStdString();
    // Done after the ratios because it queries the database, while they are checked from the text
    // alone.
    const std::string owner = IdentifierOwner(identifier);
    if (!owner.empty()) {
        Helper::ShowMessage(fmt::format("Идентификатор {} уже задан Торвелу машины {}", identifier, owner), this);
        edtId->setFocus();
        return;
    }
    // The owner now calls Torvel(); every ratio was found readable above, so its conversion runs
    // through to the last one.
    accept();
}

// Opens the calibration table of one tank, 0 or 1. The write transaction begins before the dialog
// runs, so that what the dialog applies falls inside it.
void TfrmTorvelOptionsDlg::btnShowNormDlgClick(int tank) {
    DB::CTransactionPtr transaction;
    {
        // The inner block lets go of the connection pointer before the dialog's loop starts; only
        // the transaction is held while the user works.
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        transaction = connection->WriteTransaction();
    }
    TfrmFuelRatioDlg dlg(this);
    // A pointer into m_Torvel, so edits land in the working copy with nothing to take back
    // afterwards; m_Torvel must not be replaced while the dialog is open.
    dlg.SetFuelRatios(&m_Torvel.FuelRatios(tank));
    CarDialogs::RunDialog(dlg);
    // The dialog edited the working tracker's own table; an applied one is already stored.
    transaction->Commit();
    // Set only for an applied table, since otherwise there is no stored work for exec() to report.
    if (dlg.IsApplied()) m_Stored = true;
}

// The result goes into the field as text and reaches the tracker through Torvel() like a typed
// value, so it is rounded to nine decimals.
void TfrmTorvelOptionsDlg::btnCalcRatioClick(int kind) {
    // The fuel ratio's field is disabled outside tanker mode, so its button does nothing then.
    if (kind == 1 && !cbGasStation->isChecked()) return;
    TfrmCalcPathRatioDlg dlg(this);
    dlg.SetCarId(m_Torvel.CarId());
    dlg.SetKind(static_cast<unsigned char>(kind));
    if (CarDialogs::RunDialog(dlg) != QDialog::Accepted) return;
    const QString text = FormatRatio(dlg.Ratio());
    (kind == 0 ? edtPathRatio : kind == 1 ? edtGasRatio : edtTachRatio)->setText(text);
}

void TfrmTorvelOptionsDlg::btnStatsClick() {
    TfrmTorvelStatsDlg dlg(this);
    dlg.SetDeviceId(m_Torvel.Id());
    CarDialogs::RunDialog(dlg);
}

void TfrmTorvelOptionsDlg::btnPinsClick() {
    TfrmInputPinsDlg dlg(this);
    // The pins travel as a plain bit mask; the casts between signed and unsigned leave the bits as
    // they are.
    dlg.SetInputs(static_cast<int>(m_Torvel.Inputs().RawPins));
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted)
        m_Torvel.SetInputs(Torvel::CInputs(static_cast<std::uint32_t>(dlg.Inputs())));
}

void TfrmTorvelOptionsDlg::btnTR102EmulClick() {
    Helper::CCursorGuard cursor;
    TfrmTR102EmulParams dlg(this);
    // Passes the typed values along, not just the stored ones. The controls need no reload
    // afterwards: they still hold the text just read, and the next Torvel() lays it over the
    // returned tracker again.
    dlg.SetTorvel(Torvel());
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted) m_Torvel = dlg.Torvel();
}

void TfrmTorvelOptionsDlg::btnTorvelOptionsClick() {
    Helper::CCursorGuard cursor;
    TfrmTorvelDevParamsDlg dlg(this);
    dlg.SetTorvel(Torvel());
    if (CarDialogs::RunDialog(dlg) == QDialog::Accepted) {
        m_Torvel = dlg.Torvel();
        // Set at every OK of the hardware settings, whether or not a value was changed there.
        m_Torvel.SetParamAsBool(Torvel::kParamRemoteChanged, true, false);
    }
}

void TfrmTorvelOptionsDlg::btnExportClick() {
    Torvel::CTorvel t = Torvel();
    // The path is kept for the life of the dialog, so a second save proposes the file chosen
    // before.
    if (m_ExportFile.empty()) m_ExportFile = t.Name() + kWorkbookExt;
    if (!CarDialogs::AskFile(this, true, "Сохранить", kWorkbookFilter, m_ExportFile)) return;
    Excel::SaveTorvelParams(t, m_ExportFile);
}

void TfrmTorvelOptionsDlg::btnImportClick() {
    Torvel::CTorvel t = Torvel();
    if (m_ImportFile.empty()) m_ImportFile = t.Name() + kWorkbookExt;
    if (!CarDialogs::AskFile(this, false, "Восстановить", kOpenWorkbookFilter, m_ImportFile)) return;
    Excel::LoadTorvelParams(m_ImportFile, t);
    // Loading a workbook already stores its parameters, so leaving without OK must be reported
    // just as for an applied tank table.
    m_Stored = true;
    SetTorvel(t);
}

// Seen once the loop has returned, when a handler of the dialog that stored has finished.
int TfrmTorvelOptionsDlg::exec() {
    const int result = QDialog::exec();
    // m_Stored is never set back, so one stored change is enough for any later exit without OK.
    // After OK the owner goes on with the work, and there is nothing to say.
    if (result != Accepted && m_Stored)
        SystemHelper::SayNotKept("TfrmTorvelOptionsDlg", "правки Торвела " + m_Torvel.Name());
    return result;
}
