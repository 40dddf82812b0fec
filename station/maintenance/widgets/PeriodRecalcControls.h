#pragma once
// The notice, period pickers, gauge and "Пересчитать"/"Отмена" buttons of the dialogs that
// redo a car's data over a period after its settings changed (TfrmRecalcDataDlg,
// TfrmReimportDataDlg). The dialogs inherit the controls as their own members and lay out the
// two rows built here with whatever else they show.
#include "platform/system/DateTime.h"

#include <QString>

class QDateEdit;
class QDialog;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace Maint {

struct CPeriodRecalcControls {
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtFromDate = nullptr;
    QTimeEdit* dtFromTime = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* dtToDate = nullptr;
    QTimeEdit* dtToTime = nullptr;
    QProgressBar* gSteps = nullptr;
    QPushButton* btnRecalc = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    // Creates the controls on `dialog` with Label1 saying `notice`; the hidden gauge keeps its
    // place so the dialog does not jump when it shows.
    void BuildPeriodControls(QDialog* dialog, const QString& notice);
    // The period row (labels and pickers) and the right-aligned button row.
    QHBoxLayout* PeriodRow() const;
    QHBoxLayout* ButtonRow() const;
    void SetPeriodPickers(const System::TDateTime& from, const System::TDateTime& to);
};

}  // namespace Maint
