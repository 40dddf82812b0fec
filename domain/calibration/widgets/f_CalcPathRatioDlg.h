#pragma once
// TfrmCalcPathRatioDlg: computes a tracker coefficient (mileage, fill-up counter, tachometer)
// from a control run: a known figure divided by the pulses the car stored in a period. Stores
// nothing; the caller reads Ratio after OK.
#include "domain/calibration/PulseRatio.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class TfrmCalcPathRatioDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalcPathRatioDlg(QWidget* owner = nullptr);
    ~TfrmCalcPathRatioDlg() override;

    void SetCarId(int carId) { m_CarId = carId; }
    // 0 mileage, 1 fill-up counter, 2 tachometer.
    void SetKind(unsigned char kind);
    // edtK's text as a number.
    double Ratio() const;

    void btnCalcClick();

    QLabel* Label1 = nullptr;
    QDateEdit* dtFromDate = nullptr;
    QTimeEdit* dtFromTime = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtToDate = nullptr;
    QTimeEdit* dtToTime = nullptr;
    QLabel* lbPath = nullptr;
    QLineEdit* edtPath = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtImpuls = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtK = nullptr;
    QPushButton* btnCalc = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button3 = nullptr;

protected:
    // Shows a message to the user; tests replace it.
    virtual void ShowMessage(const QString& text);
    // The pulse sum and ratio of the car in the period (the database query); tests replace it.
    virtual double CalcRatio(System::TDateTime from, System::TDateTime to, double figure,
                             Device::TPulseColumn column, double& pulses);

private:
    int m_CarId = 0;
    unsigned char m_Kind = 0;
    QString m_ErrorText;
};
