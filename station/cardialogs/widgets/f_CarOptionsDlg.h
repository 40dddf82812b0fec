#pragma once
// TfrmCarOptionsDlg: one car: name, number, its trackers (add, change, remove) and its
// fill-up, drain, filter, data-loading, map, stop and statistics parameters, every change
// journaled. Runs inside the caller's write transaction and never commits: the caller
// (new-car and change-car actions) commits after OK and rolls back otherwise; every write of
// the dialog and its sub-dialogs takes a nested handle of that transaction.
//
//   TfrmCarOptionsDlg dlg(owner); dlg.SetCar(car);
//   if (dlg.exec() == QDialog::Accepted) { store dlg.Car(); commit; } else { roll back; }
//
// After a rejected showing (Cancel or the close box) the dialog forgets, once the caller's
// handler has returned, the configuration cache of the car and the map list, and tells the
// configuration observers again, so that nothing shows the rolled-back values.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/LeadingParams.h"
#include "calccore/import/InputDataParams.h"
#include "domain/cars/Car.h"
#include "domain/filter/FilterParams.h"
#include "domain/trackers/Torvel.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmTorvelOptionsDlg;

class TfrmCarOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCarOptionsDlg(QWidget* owner = nullptr);
    ~TfrmCarOptionsDlg() override;

    // The whole showing for the main window's car actions (run inside their transaction):
    // on OK `car` becomes the edited car; returns 1 (OK) or 2 (Cancel).
    static int Execute(QWidget* owner, Car::CCar& car);

    void SetCar(const Car::CCar& car);
    Car::CCar Car() const;
    void FillTorvels(int selectId);
    Torvel::CTorvel SelectedTorvel();

    void lvDevicesSelectItem();
    void btnAddDeviceClick();
    void btnChangeDeviceClick();
    void btnRemoveDeviceClick();
    void btnOkClick();
    void reject() override;
    // Left without OK at the program's end over work it stored: says the change is not kept.
    int exec() override;

    void btnExtDishargesDlgClick();
    void btnChangeEngineModeClick();
    void btnMotoHoursClick();
    void btnTimeSchemeClick();
    void btnInsertGPSClick();
    void cbFutureHoursClick();

    QLabel* lbName = nullptr;
    QLineEdit* edtName = nullptr;
    QLabel* lbDescript = nullptr;
    QLineEdit* edtDescript = nullptr;
    QGroupBox* gbDevices = nullptr;
    QTreeWidget* lvDevices = nullptr;
    QPushButton* btnAddDevice = nullptr;
    QPushButton* btnChangeDevice = nullptr;
    QPushButton* btnRemoveDevice = nullptr;

    QGroupBox* gbLeading = nullptr;
    QLineEdit* edtMinLeading = nullptr;
    QTimeEdit* dtMinLeadingInterval = nullptr;
    QCheckBox* cbLeadingRound = nullptr;

    QGroupBox* gbDischarge = nullptr;
    QLineEdit* edtMinDischarge = nullptr;
    QTimeEdit* dtMinDischargeInterval = nullptr;
    QLineEdit* edtDischargeCosts = nullptr;
    QSpinBox* seTempError = nullptr;
    QPushButton* btnExtDishargesDlg = nullptr;

    QGroupBox* gbFilters = nullptr;
    QTimeEdit* dtFilterInterval = nullptr;
    QSpinBox* seMaxAccel = nullptr;
    QSpinBox* sePulseFuelCount = nullptr;
    QSpinBox* seMaxSpeed = nullptr;
    QCheckBox* cbStationary = nullptr;
    QCheckBox* cb2DutMode = nullptr;
    QCheckBox* cbIgnoreDischarges = nullptr;
    QPushButton* btnChangeEngineMode = nullptr;
    QPushButton* btnMotoHours = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QSpinBox* sePrevGPSTime = nullptr;
    QSpinBox* sePrevGPSCount = nullptr;
    QSpinBox* seNextGPSTime = nullptr;
    QSpinBox* seNextGPSCount = nullptr;

    QGroupBox* gbInputData = nullptr;
    QCheckBox* cbFutureHours = nullptr;
    QLabel* lbFutureHours1 = nullptr;
    QSpinBox* seFutureHours = nullptr;
    QLabel* lbFutureHours2 = nullptr;
    QPushButton* btnTimeScheme = nullptr;

    QGroupBox* gbGPS = nullptr;
    QTimeEdit* dtStopoverMinTime = nullptr;
    QSpinBox* seStopoverRadius = nullptr;
    QComboBox* cbGPSMaps = nullptr;
    QPushButton* btnInsertGPS = nullptr;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildForm();
    void LoadParams();
    void ShowDischargeParams(const Alg::CDischargeParams& params);
    // The drain controls over m_EditedDischargeParams; false (with the field's caption) when a
    // number field is no number.
    bool ReadDischargeParams(Alg::CDischargeParams& params, std::string* badField) const;
    Alg::CDischargeParams EditedDischargeParams() const;
    void ShowFilterParams();
    void FillMaps();
    void LoadStopoverParams();
    void LoadCalcStatsParams();
    // The caption of the first fill-up or drain number that cannot be read; empty when none.
    std::string InvalidNumberField() const;
    void SaveLeadingParams();
    void SaveDischargeParams();
    void SaveFilterParams();
    void SaveInputDataParams();
    void SaveMap();
    void SaveStopoverParams();
    void SaveCalcStatsParams();
    void LogTorvelChanges(const Torvel::CTorvel& oldTorvel, const Torvel::CTorvel& newTorvel);
    void StoreFilterAtOnce(const Device::CFilterParams& params);
    // Edits the filter parameters in a TDlg; on OK journals the lines `changes` finds and stores
    // the parameters at once.
    using TFilterChanges = std::vector<std::string> (*)(const Device::CFilterParams&, const Device::CFilterParams&,
                                                        const std::string&);
    template <class TDlg>
    void EditFilterAtOnce(TFilterChanges changes);
    // What the controls showed when the car was set: an untouched control keeps the stored value.
    struct CShown;

    ::Car::CCar m_Car{-1};
    std::string m_CarName;  // the display name as loaded: the journal lines of this dialog use it
    Alg::CLeadingParams m_LeadingParams;
    Alg::CDischargeParams m_DischargeParams;
    Alg::CDischargeParams m_EditedDischargeParams;
    Device::CFilterParams m_FilterParams;
    Alg::CInputDataParams m_InputDataParams;
    double m_MaxSpeed = 180;
    std::vector<int> m_MapIds;
    Alg::CStopoverParams m_StopoverParams;
    Alg::CCalcStatsParams m_CalcStatsParams;
    bool m_MapInserted = false;
    bool m_Stationary = false;
    bool m_TwoDut = false;
    bool m_StoredAtOnce = false;  // car parameters written before OK (engine, moto hours, map)
    bool m_TrackersStored = false;  // trackers or the time scheme stored before OK
    std::unique_ptr<CShown> m_Shown;
};
