#include "station/maintenance/widgets/f_ReimportDataDlg.h"

#include "calccore/import/InputDataAlg.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/Format.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/System/Exception.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/document/TorvelDoc.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using Maint::Named;

TfrmReimportDataDlg::TfrmReimportDataDlg(QWidget* owner, Torvel::CTorvelDoc* doc) : QDialog(owner), m_Observer(this) {
    setObjectName(QStringLiteral("frmReimportDataDlg"));
    setWindowTitle(QStringLiteral("Пересчёт данных"));
    Label1 = Named(new QLabel(QStringLiteral("Внимание, временная схема изменилась.\n"
                                             "Чтобы выполнить пересчёт данных выберите нужный период для пересчёта\n"
                                             "и нажмите на кнопку Пересчитать\n"
                                             "Если пересчёт данных производить не надо, нажмите на кнопку Отмена"),
                              this),
                   "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Период с"), this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("по"), this), "Label3");
    for (QLabel* label : {Label2, Label3}) {
        label->setContentsMargins(0, 0, 6, 0);
        label->setMinimumWidth(label->sizeHint().width());
    }
    dtFromDate = Maint::DatePicker(this, "dtFromDate");
    dtFromTime = Maint::TimePicker(this, "dtFromTime");
    dtToDate = Maint::DatePicker(this, "dtToDate");
    dtToTime = Maint::TimePicker(this, "dtToTime");
    gSteps = Named(new QProgressBar(this), "gSteps");
    gSteps->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: blue; }"));
    QSizePolicy keep = gSteps->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    gSteps->setSizePolicy(keep);
    gSteps->hide();
    btnRecalc = Named(new QPushButton(QStringLiteral("Пересчитать"), this), "btnRecalc");
    btnRecalc->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");

    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, dtFromDate, dtFromTime, Label3, dtToDate, dtToTime})
        period->addWidget(w);
    period->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRecalc);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(Label1);
    root->addLayout(period);
    root->addWidget(gSteps);
    root->addLayout(buttons);
    setFixedSize(sizeHint());

    Torvel::CTorvelDoc& document = doc ? *doc : Torvel::CTorvelDoc::Instance();
    Maint::SetPickers(dtFromDate, dtFromTime, document.FromDate());
    Maint::SetPickers(dtToDate, dtToTime, document.ToDate());
    connect(btnRecalc, &QPushButton::clicked, this, &TfrmReimportDataDlg::btnRecalcClick);
    connect(Button2, &QPushButton::clicked, this, &TfrmReimportDataDlg::reject);
}

std::string TfrmReimportDataDlg::JournalText(const std::string& carFullName, const System::TDateTime& from,
                                             const System::TDateTime& to) {
    return "Пересчёт данных для " + carFullName + " за период с " + Helper::FormatDateTime("dd.mm.yy hh:nn:ss", from) +
           " по " + Helper::FormatDateTime("dd.mm.yy hh:nn:ss", to);
}

void TfrmReimportDataDlg::reject() {
    // The re-import cannot be stopped; the dialog closes when it has ended.
    if (!m_Running) QDialog::reject();
}

void TfrmReimportDataDlg::btnRecalcClick() {
    if (m_Running) return;
    const System::TDateTime from = Maint::PickedMoment(dtFromDate, dtFromTime);
    const System::TDateTime to = Maint::PickedMoment(dtToDate, dtToTime);
    m_Running = true;
    try {
        Alg::CInputDataAlg alg(false);
        Car::CCarsRef cars(-999);
        Log::CLogMgr::Instance().WriteUserAction(400, JournalText(cars.ById(m_CarId).FullName(), from, to));
        alg.ReImportFromDB(m_CarId, from, to, &m_Observer);
    } catch (const System::Exception& e) {
        m_Running = false;
        Helper::ShowError(e.what(), this);
        return;
    }
    m_Running = false;
    accept();
}

void TfrmReimportDataDlg::OnImportNotify(int position, const std::string& step, int total, bool* abort) {
    (void)step;
    (void)abort;
    gSteps->setVisible(position < total);
    if (!m_Throttle.Due(position, total, position == 0, Maint::Ticks({}))) return;
    gSteps->setMaximum(total);
    gSteps->setValue(position);
    QApplication::processEvents();
}
