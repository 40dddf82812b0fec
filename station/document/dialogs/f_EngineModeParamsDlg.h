#pragma once
// TfrmEngineModeParamsDlg: where a car's engine state comes from (engine mode, threshold and
// ignition points of its filter parameters); every other field passes through.
#include "domain/filter/FilterParams.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmEngineModeParamsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEngineModeParamsDlg(QWidget* owner = nullptr);

    void SetParams(const Device::CFilterParams& params);
    Device::CFilterParams GetParams() const;

    void rbFromFuel2Click();

    QRadioButton* rbFromDevice = nullptr;
    QRadioButton* rbAlwaysOn = nullptr;
    QRadioButton* rbByPath = nullptr;
    QRadioButton* rbFromFuel2 = nullptr;
    QComboBox* cbEngineSource = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* seEngineLevel = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* seEngineCount = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    QButtonGroup* m_Group = nullptr;
    Device::CFilterParams m_Params;
};
