/*
 * Re-imports one car's stored data for a picked period inside btnRecalcClick, with progress coming
 * back through m_Observer to OnImportNotify, which pumps events so that the window stays alive.
 * m_Running spans the run: it turns away a second press and keeps reject() from closing the dialog
 * while btnRecalcClick is still on the stack. SetCarId has to be called first, as the car id
 * starts at 0. Success closes the dialog with accept(), while a System::Exception is shown and
 * leaves it open for another try.
 */
#include "station/maintenance/widgets/f_ReimportDataDlg.h"

#include "station/maintenance/RecalcDataAlg.h"

#include "calccore/import/InputDataAlg.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/Format.h"
#include "foundation/Log/LogMgr.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"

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
    BuildPeriodControls(this, QStringLiteral("Внимание, временная схема изменилась.\n"
                                             "Чтобы выполнить пересчёт данных выберите нужный период для пересчёта\n"
                                             "и нажмите на кнопку Пересчитать\n"
                                             "Если пересчёт данных производить не надо, нажмите на кнопку Отмена"));

    auto* root = new QVBoxLayout(this);
    root->addWidget(Label1);
    root->addLayout(PeriodRow());
    root->addWidget(gSteps);
    root->addLayout(ButtonRow());
    setFixedSize(sizeHint());

    Torvel::CTorvelDoc& document = doc ? *doc : Torvel::CTorvelDoc::Instance();
    SetPeriodPickers(document.FromDate(), document.ToDate());
    connect(btnRecalc, &QPushButton::clicked, this, &TfrmReimportDataDlg::btnRecalcClick);
    connect(Button2, &QPushButton::clicked, this, &TfrmReimportDataDlg::reject);
}

std::string TfrmReimportDataDlg::JournalText(const std::string& carFullName, const System::TDateTime& from,
                                             const System::TDateTime& to) {
    // In these format strings nn stands for minutes, because mm is already the month.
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
    // Both ways out below must set this back to false. Left true, it would make reject() ignore
    // every close and this method return at once.
    m_Running = true;
    int archivedLeft = 0;
    try {
        Alg::CInputDataAlg alg(false);
        Car::CCarsRef cars(-999);
        // Written before the work starts, so the journal keeps the attempt even when the re-import
        // then fails. An exception from the car lookup or the journal ends the run before any data
        // is touched.
        Log::CLogMgr::Instance().WriteUserAction(400, JournalText(cars.ById(m_CarId).FullName(), from, to));
        alg.ReImportFromDB(m_CarId, from, to, &m_Observer);
        archivedLeft = alg.ArchivedLeft();
    } catch (const System::Exception& e) {
        m_Running = false;
        Helper::ShowErrorBox(e, this);
        return;
    }
    m_Running = false;
    // The archived days of the period keep their series as they were cut.
    if (archivedLeft > 0) Helper::ShowMessage(Alg::CRecalcDataAlg::ArchivedLeftText(archivedLeft), this);
    accept();
}

void TfrmReimportDataDlg::OnImportNotify(int position, const std::string& step, int total, bool* abort) {
    (void)step;
    (void)abort;
    // The gauge hides itself at the end: 99 of 100 shows it, 100 of 100 hides it. This stands
    // before the throttle so that a skipped repaint cannot leave it on screen.
    gSteps->setVisible(position < total);
    if (!m_Throttle.Due(position, total, position == 0, Maint::Ticks({}))) return;
    // The maximum goes first, because QProgressBar ignores a value outside its range: with an old
    // maximum of 100, position 150 of 300 would be lost.
    gSteps->setMaximum(total);
    gSteps->setValue(position);
    QApplication::processEvents();
}
