#pragma once
// TfrmTaskOptionsDlg: the name and validity of one car task. The zone comes from the map and
// is shown read-only; every field but the name and the validity passes through unchanged.
#include "domain/tasks/CarTask.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class TfrmTaskOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTaskOptionsDlg(QWidget* owner = nullptr);

    void SetTask(const Car::CCarTask& task);
    Car::CCarTask Task() const;

    QLabel* Label1 = nullptr;
    QLineEdit* edtName = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtFromDate = nullptr;
    QTimeEdit* dtFromTime = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* dtToDate = nullptr;
    QTimeEdit* dtToTime = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtP1 = nullptr;
    QLineEdit* edtP2 = nullptr;
    QLineEdit* edtP3 = nullptr;
    QLineEdit* edtP4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    Car::CCarTask m_Task{-1};
};
