#pragma once
// TfrmTR102EmulParams: the TR-102 emulation settings of one tracker (parameters 1020 to 1025):
// on or off, server, port, period, IMEI with its check digit, and the last point sent, chosen
// as a moment and turned into the id of the car's point at or before it. Works on a copy; the
// caller takes Torvel() after OK.
#include "domain/trackers/Torvel.h"
#include "platform/system/DateTime.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

class TfrmTR102EmulParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTR102EmulParams(QWidget* owner = nullptr);
    ~TfrmTR102EmulParams() override;

    void SetTorvel(const Torvel::CTorvel& torvel);
    // Looks up the point of the chosen moment (a message when the moment is moved back to an
    // earlier point); database errors reach the caller.
    Torvel::CTorvel Torvel() const;
    void meIMEIChange();
    // Closes with OK only when the IMEI holds all its 14 digits; otherwise says so.
    void btnOKClick();

    // Days since 30.12.1899 <-> the two pickers.
    void SetMoment(const System::TDateTime& value);
    System::TDateTime Moment() const;

    QLabel* Label1 = nullptr;
    QCheckBox* cbTR102Enable = nullptr;
    QLineEdit* edtTR102Server = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* seTR102Port = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* sePeriod = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* meIMEI = nullptr;
    QLineEdit* edtCRC = nullptr;
    QLabel* Label5 = nullptr;
    QDateEdit* dtLastDataDate = nullptr;
    QTimeEdit* dtLastDataTime = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    Torvel::CTorvel m_Torvel{0};
};
