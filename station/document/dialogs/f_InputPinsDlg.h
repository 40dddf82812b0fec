#pragma once
// TfrmInputPinsDlg: which inputs of a tracker are connected (tracker parameter 1014, a bit mask;
// bits 0 to 6 have boxes, higher bits pass through).
#include <QDialog>

class QCheckBox;
class QPushButton;

class TfrmInputPinsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputPinsDlg(QWidget* owner = nullptr);

    void SetInputs(int mask);
    int Inputs() const;

    QCheckBox* cbFuel1 = nullptr;
    QCheckBox* cbFuel2 = nullptr;
    QCheckBox* cbTemperature = nullptr;
    QCheckBox* cbGPS = nullptr;
    QCheckBox* cbGasLeading = nullptr;
    QCheckBox* cbTach = nullptr;
    QCheckBox* cbFuelRate = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Button2 = nullptr;

private:
    QCheckBox* Box(int bit) const;

    int m_Inputs = -1;
};
