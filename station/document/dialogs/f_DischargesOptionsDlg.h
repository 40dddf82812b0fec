#pragma once
// TfrmDischargesOptionsDlg: the extended drain-detection settings of a car. Works on a copy of
// the parameters; the caller stores what Params returns after OK.
#include "calccore/algorithms/LeadingParams.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class TfrmDischargesOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDischargesOptionsDlg(QWidget* owner = nullptr);

    void SetParams(const Alg::CDischargeParams& params);
    // The copy with the controls' values; when a number field cannot be read the copy comes
    // back unchanged as a whole (OK does not close in that case).
    Alg::CDischargeParams Params() const;
    // The caption of the first number field that is not a number; empty when all are.
    std::string InvalidField() const;

    void Button1Click();

    QLabel* lblMinDischarge = nullptr;
    QLineEdit* edtMinDischarge = nullptr;
    QLabel* lblMinDischargeInterval = nullptr;
    QTimeEdit* dtMinDischargeInterval = nullptr;
    QLabel* lblDischargeCosts = nullptr;
    QLineEdit* edtDischargeCosts = nullptr;
    QGroupBox* gbHeuristic = nullptr;
    QCheckBox* cbMaxSpeed = nullptr;
    QLineEdit* edtMaxSpeed = nullptr;
    QLabel* lblKmh = nullptr;
    QCheckBox* cbCheckSourcePulse = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    Alg::CDischargeParams m_Params;
};
