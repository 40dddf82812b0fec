#pragma once
// TfrmMotoHoursParamsDlg: where a car's moto-hour counter comes from (moto-hour mode and
// threshold of its filter parameters); every other field passes through.
#include "domain/filter/FilterParams.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmMotoHoursParamsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMotoHoursParamsDlg(QWidget* owner = nullptr);

    void SetParams(const Device::CFilterParams& params);
    Device::CFilterParams GetParams() const;

    // Enabling rule of the level, the list and OK.
    void rbFromInputClick();
    void cbSourceChange();

    QRadioButton* rbOff = nullptr;
    QRadioButton* rbFromEngine = nullptr;
    QRadioButton* rbFromInput = nullptr;
    QComboBox* cbSource = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* seLevel = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;

private:
    QButtonGroup* m_Group = nullptr;
    Device::CFilterParams m_Params;
};
