#pragma once
// TfrmReimportDataDlg: after a car's time scheme changed, imports the car's stored data of a
// period again from the database (Alg::CInputDataAlg::ReImportFromDB) with a gauge, after a
// journal entry (400). Use: TfrmReimportDataDlg dlg(owner); dlg.SetCarId(id); dlg.exec():
// 1 after the re-import, 2 on "Отмена" (nothing written). An error is shown; the dialog stays.
#include "station/maintenance/ImportObserverAdapter.h"
#include "station/maintenance/widgets/FormParts.h"
#include "station/maintenance/widgets/PeriodRecalcControls.h"

#include <QDialog>

#include <string>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace Torvel {
class CTorvelDoc;
}

class TfrmReimportDataDlg : public QDialog, public Maint::CPeriodRecalcControls {
    Q_OBJECT
public:
    explicit TfrmReimportDataDlg(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);

    void SetCarId(int carId) { m_CarId = carId; }
    void OnImportNotify(int position, const std::string& step, int total, bool* abort);
    void btnRecalcClick();
    // "Пересчёт данных для %s за период с %s по %s".
    static std::string JournalText(const std::string& carFullName, const System::TDateTime& from,
                                   const System::TDateTime& to);

protected:
    void reject() override;

private:
    int m_CarId = 0;
    Alg::CImportObserverAdapter<TfrmReimportDataDlg> m_Observer;
    bool m_Running = false;
    Maint::CProgressThrottle m_Throttle;
};
