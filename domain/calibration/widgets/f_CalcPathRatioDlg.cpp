/*
 * Turns a control run into a tracker coefficient: the user gives a period and a known figure, and
 * the dialog divides the figure by the pulses stored in that period. SetKind chooses the captions,
 * the error text and, through m_Kind, the pulse column that btnCalcClick asks for, so it and
 * SetCarId belong before the first calculation. OK starts disabled and is enabled only by a
 * calculation that found pulses. Ratio reads the number back from edtK's text, so the caller gets
 * the rounded value on display.
 */
#include "domain/calibration/widgets/f_CalcPathRatioDlg.h"

#include "domain/calibration/PulseRatio.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/widgets/Language.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Wait cursor for a scope, restored also when an error leaves it.
class CWaitCursor {
public:
    CWaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the new cursor take effect now: the query that follows blocks this thread, and no
        // events are handled until it returns.
        QApplication::processEvents();
    }
    ~CWaitCursor()
    {
        // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The
        // destructor supplies it on the early return for "no pulses" as well.
        QApplication::restoreOverrideCursor();
        QApplication::processEvents();
    }
};

// Adds the two parts, which works because TDateTime counts days and holds the time of day as a
// fraction: 18:00 adds 0.75. Milliseconds are passed on too, so an end of 23:59:59.999 is not cut
// to the whole second.
System::TDateTime Combine(const QDate& d, const QTime& t)
{
    return Helper::EncodeDate(d.year(), d.month(), d.day()) +
           Helper::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

}  // namespace

TfrmCalcPathRatioDlg::TfrmCalcPathRatioDlg(QWidget* owner) : QDialog(owner)
{
    // Returns the pointer with its own type, so a widget is created, named and stored in its
    // member in one expression.
    auto make = [this](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    Label1 = make(new QLabel("Период с", this), "Label1");
    dtFromDate = make(new QDateEdit(QDate::currentDate(), this), "dtFromDate");
    dtFromTime = make(new QTimeEdit(QTime(0, 0, 0, 0), this), "dtFromTime");
    Label2 = make(new QLabel("по", this), "Label2");
    dtToDate = make(new QDateEdit(QDate::currentDate(), this), "dtToDate");
    // The query includes both ends of the period, so with midnight as the start these initial
    // values span the whole of today.
    dtToTime = make(new QTimeEdit(QTime(23, 59, 59, 999), this), "dtToTime");
    lbPath = make(new QLabel(this), "lbPath");
    edtPath = make(new QLineEdit("0", this), "edtPath");
    Label4 = make(new QLabel("Кол-во импульсов", this), "Label4");
    edtImpuls = make(new QLineEdit(this), "edtImpuls");
    edtImpuls->setReadOnly(true);
    Label5 = make(new QLabel("Коэффициент", this), "Label5");
    edtK = make(new QLineEdit(this), "edtK");
    edtK->setReadOnly(true);
    btnCalc = make(new QPushButton("Рассчитать", this), "btnCalc");
    // Enter in an input field therefore calculates and does not close the dialog.
    btnCalc->setDefault(true);
    btnOk = make(new QPushButton("OK", this), "btnOk");
    btnOk->setEnabled(false);
    Button3 = make(new QPushButton("Отмена", this), "Button3");
    for (QDateEdit* d : {dtFromDate, dtToDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        Helper::UseRussianDates(d);
    }
    for (QTimeEdit* t : {dtFromTime, dtToTime})
        t->setDisplayFormat("HH:mm:ss");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(dtFromDate, 0, 1);
    grid->addWidget(dtFromTime, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(dtToDate, 1, 1);
    grid->addWidget(dtToTime, 1, 2);
    grid->addWidget(lbPath, 2, 0);
    grid->addWidget(edtPath, 2, 1, 1, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(edtImpuls, 3, 1, 1, 2);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(edtK, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCalc);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(Button3);
    grid->addLayout(buttons, 5, 0, 1, 3);
    // Ties the window to the layout's size hint: the user cannot resize it, and it follows the
    // label when SetKind changes the text.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnCalc, &QPushButton::clicked, this, [this] {
        // Errors must not travel through the event loop: show them here.
        try {
            btnCalcClick();
        } catch (const std::exception& e) {
            ShowMessage(QString::fromUtf8(e.what()));
        }
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    // Gives the title, the label and the error text values that agree with the initial m_Kind. It
    // has to come after lbPath is created, since SetKind writes to it.
    SetKind(0);
}

TfrmCalcPathRatioDlg::~TfrmCalcPathRatioDlg() = default;

void TfrmCalcPathRatioDlg::ShowMessage(const QString& text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

// An unknown kind keeps the previous captions but is still stored. btnCalcClick then finds no
// column for it, leaves the pulse count at 0 and reports that no pulses were found.
void TfrmCalcPathRatioDlg::SetKind(unsigned char kind)
{
    switch (kind) {
    case 0:
        setWindowTitle("Расчёт коэффициента пробега");
        lbPath->setText("Пробег, км");
        m_ErrorText = "Неверно введён пробег";
        break;
    case 1:
        setWindowTitle("Расчёт коэффициента заправки");
        lbPath->setText("Заправка, л");
        m_ErrorText = "Неверна введена заправка";
        break;
    case 2:
        setWindowTitle("Расчёт коэффициента тахометра");
        lbPath->setText("Обороты двигателя, ед./мин");
        m_ErrorText = "Неверно введены обороты";
        break;
    default:
        break;
    }
    m_Kind = kind;
}

double TfrmCalcPathRatioDlg::CalcRatio(System::TDateTime from, System::TDateTime to, double figure,
                                       Device::TPulseColumn column, double& pulses)
{
    return Device::CalcRatioByPulses(m_CarId, from, to, figure, column, pulses);
}

// Gives 0 when the text is not a number, as after a calculation without pulses, which clears edtK.
double TfrmCalcPathRatioDlg::Ratio() const
{
    return QLocale().toDouble(edtK->text());
}

// Database errors pass through this method; the button's handler turns them into a message, while
// a direct caller has to catch them itself.
void TfrmCalcPathRatioDlg::btnCalcClick()
{
    double figure = 0;
    if (!Helper::ReadUserNumber(edtPath->text(), figure)) {
        ShowMessage(m_ErrorText);
        return;
    }
    CWaitCursor wait;
    const System::TDateTime from = Combine(dtFromDate->date(), dtFromTime->time());
    const System::TDateTime to = Combine(dtToDate->date(), dtToTime->time());
    double pulses = 0;
    double ratio = 0;
    switch (m_Kind) {
    case 0:
        // Kilometres become metres here, so the coefficient is metres per pulse: 12 km over 24000
        // pulses gives 12000 / 24000 = 0.5. The other two kinds pass the figure as entered.
        ratio = CalcRatio(from, to, figure * 1000, Device::TPulseColumn::RawPath, pulses);
        break;
    case 1:
        ratio = CalcRatio(from, to, figure, Device::TPulseColumn::RawGasLeading, pulses);
        break;
    case 2:
        ratio = CalcRatio(from, to, figure, Device::TPulseColumn::RawTachPulses, pulses);
        break;
    default:
        break;
    }
    // A count, as the general form writes it: no thousands groups.
    edtImpuls->setText(QString::fromStdString(Helper::UserNumber("", pulses)));
    // No pulses give no coefficient: a 0 must not be taken as the tracker's ratio.
    if (Helper::IsEqual(pulses, 0.0, static_cast<double>(1e-12f))) {
        // Takes back an earlier success: otherwise the ratio of the previous period would stay on
        // display and OK would still accept it.
        edtK->clear();
        btnOk->setEnabled(false);
        ShowMessage("За указанный период импульсы не найдены");
        return;
    }
    // At most nine decimals are kept, and Ratio returns just these: 1000 / 3000 is handed on as
    // 0.333333333.
    edtK->setText(QString::fromStdString(Helper::UserNumber("0.#########", ratio)));
    btnOk->setEnabled(true);
}
