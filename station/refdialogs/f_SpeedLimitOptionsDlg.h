#pragma once
// TfrmSpeedLimitOptionsDlg: the description, maximum speed and corridor width of one
// speed-limit line; its points and bounding box pass through unchanged.
#include "domain/speedlimits/SpeedLimitLine.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmSpeedLimitOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpeedLimitOptionsDlg(QWidget* owner = nullptr);

    void SetLine(const SpeedLimit::CSpeedLimitLine& line);
    // The width is capped as the line caps it (at most 5000 m).
    SpeedLimit::CSpeedLimitLine Line() const;

    QLabel* Label1 = nullptr;
    QLineEdit* edtDescript = nullptr;
    QLabel* Label2 = nullptr;
    QSpinBox* seMaxSpeed = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* seWidth = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    SpeedLimit::CSpeedLimitLine m_Line;
};
