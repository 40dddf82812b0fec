#pragma once
// TfrmPeriodDlg: the choice of a period (start and end dates, each with an optional time of day),
// optionally kept inside an allowed range. The caller sets the caption, SetPeriod, SetRange,
// runs it and reads FromDate and ToDate after OK.
#include "platform/system/DateTime.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

class TfrmPeriodDlg : public QDialog {
    Q_OBJECT
public:
    TfrmPeriodDlg(QWidget* owner, bool dateOnly, const QString& caption);

    // Never unticks a time box; ticks one whose time of day is not the day bound.
    void SetPeriod(const System::TDateTime& from, const System::TDateTime& to);
    // The dates and times into the pickers only: the time boxes stay as they are, so an
    // unticked box still gives its day's bound.
    void SetPickers(const System::TDateTime& from, const System::TDateTime& to);
    // A zero minimum or maximum means no range.
    void SetRange(const System::TDateTime& min, const System::TDateTime& max);
    // The start (00:00:00.000 without a start time) and the end (23:59:59.999 without an end
    // time); both also write their date back into the date pickers.
    System::TDateTime FromDate();
    System::TDateTime ToDate();

    void FormCreate();
    void FormShow();
    void chbxStartTimeClick();
    void chbxEndTimeClick();
    void Button1Click();
    void Button2Click();
    void ChangeDateEvent();

    QLabel* Label1 = nullptr;
    QDateEdit* dtStartDate = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtEndDate = nullptr;
    QCheckBox* chbxStartTime = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QCheckBox* chbxEndTime = nullptr;
    QTimeEdit* dtEndTime = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ClampToRange();

    System::TDateTime m_Min = 0;
    System::TDateTime m_Max = 0;
};
