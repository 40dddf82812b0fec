#pragma once
// TfrmTorvelOptionsDlg: one tracker of a car: name, identifier, four coefficients, fuel-tanker
// mode; opens its calibration tables, coefficient calculation, link statistics, connected
// inputs, TR-102 emulation and remote parameters, and saves or restores its parameters as a
// workbook. Works on a copy: the owner takes Torvel() after OK and stores it itself. Only an
// applied calibration table (and a loaded firmware image) is written at once, inside the
// calling thread's transaction, so the owner's rollback takes it back.
#include "domain/trackers/Torvel.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmTorvelOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTorvelOptionsDlg(QWidget* owner = nullptr);
    ~TfrmTorvelOptionsDlg() override;

    void SetTorvel(const Torvel::CTorvel& torvel);
    // The working tracker with the controls' values; a coefficient that is not a number ends
    // the conversion there (it and the later ones keep the working tracker's values).
    Torvel::CTorvel Torvel() const;
    void UpdateControls();

    void btnOkClick();
    void btnShowNormDlgClick(int tank);
    void btnCalcRatioClick(int kind);
    void cbGasStationClick();
    void btnStatsClick();
    void btnPinsClick();
    void btnTR102EmulClick();
    void btnTorvelOptionsClick();
    void btnExportClick();
    void btnImportClick();
    // Work this dialog stored in its caller's transaction before its OK (a tank table applied, a
    // workbook loaded): the caller's rollback takes it back with the rest.
    bool HasStored() const { return m_Stored; }
    // Left without OK at the program's end over work it stored: says the change is not kept.
    int exec() override;

    // "0.#########" with the user's decimal separator; reading takes the user's form or a point.
    static QString FormatRatio(double value);
    static bool ReadRatio(const QString& text, double& value);

    QLabel* Label1 = nullptr;
    QLineEdit* edtName = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtId = nullptr;
    QLabel* lbPathRatio = nullptr;
    QLineEdit* edtPathRatio = nullptr;
    QToolButton* btnCalcRatio = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtGasRatio = nullptr;
    QToolButton* btnCalcGasRatio = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtTachRatio = nullptr;
    QToolButton* btnCalcTachRatio = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtFuelRateRatio = nullptr;
    QCheckBox* cbGasStation = nullptr;
    QPushButton* btnTR102Emul = nullptr;
    QPushButton* btnStats = nullptr;
    QPushButton* btnPins = nullptr;
    QPushButton* btnTorvelOptions = nullptr;
    QPushButton* btnShowNormDlg = nullptr;
    QPushButton* btnShowNormDlg2 = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;

private:
    // The name of the other tracker's car when another tracker has this identifier, else empty.
    std::string IdentifierOwner(const std::string& identifier) const;

    Torvel::CTorvel m_Torvel{0};
    std::string m_ExportFile;
    std::string m_ImportFile;
    bool m_Stored = false;
};
