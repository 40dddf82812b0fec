#pragma once
// TfrmExportDataDlg: choice of cars and a period, exported into a new export database file
// (Alg::CExchangeDataAlg) with progress and a stop. The choice is kept in the user's settings
// (section "frmExportDataDlg"). The export is written to a new file beside the chosen one and
// takes its name only when complete, so a failed or stopped export keeps an existing file.
//
// Use: TfrmExportDataDlg dlg(owner); dlg.exec(): 1 after a successful export; a failure or a
// stop is shown and the dialog stays open.
#include "domain/carfilter/CarIdSet.h"
#include "platform/system/DateTime.h"
#include "station/maintenance/ImportObserverAdapter.h"

#include <QDialog>

#include <functional>
#include <list>
#include <string>

class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace Torvel {
class CTorvelDoc;
}

class TfrmExportDataDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportDataDlg(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);

    void OnImportNotify(int position, const std::string& step, int total, bool* abort);
    void btnExportClick();
    void btnCancelClick();
    void lvCarsChange(QTreeWidgetItem* item);

    System::TDateTime FromDate() const;
    System::TDateTime ToDate() const;
    // The Data of the checked items in list order (what the export gets).
    std::list<int> CheckedCars() const;
    const Car::CCarIdSet& SelCars() const { return m_SelCars; }
    // The car's item, or null.
    QTreeWidgetItem* ItemOf(int data) const;

    // Seams: the save dialog (empty: cancelled); the export itself (tests make it fail).
    void SetFileChooser(std::function<std::string()> chooser) { m_ChooseFile = std::move(chooser); }
    void SetForcedWrites(bool on) { m_ForcedWrites = on; }

    QFrame* pnlOptions = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtFromDate = nullptr;
    QTimeEdit* dtFromTime = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* dtToDate = nullptr;
    QTimeEdit* dtToTime = nullptr;
    QTreeWidget* lvCars = nullptr;
    QFrame* pnlStat = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblCar = nullptr;
    QLabel* lblExtended = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnExport = nullptr;

protected:
    void reject() override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillCars();
    void SaveParams();
    void LoadParams();
    bool IsCheckChange(bool checked, int data) const;
    void AddItem(const QString& caption, const QString& note, bool checked, int data);
    void Export(const std::string& file);

    Car::CCarIdSet m_SelCars;
    bool m_Closing = false;
    Alg::CImportObserverAdapter<TfrmExportDataDlg> m_Observer;
    bool m_Cancel = false;

    Torvel::CTorvelDoc* m_Doc;
    bool m_Running = false;
    bool m_ForcedWrites = true;
    std::function<std::string()> m_ChooseFile;
};
