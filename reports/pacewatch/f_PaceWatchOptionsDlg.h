/*
 * Declares a Qt dialog whose getters read its widgets directly, so the choices can be fetched
 * after exec returns, for as long as the object lives.
 */
#pragma once
// TfrmPaceWatchOptionsDlg: whole days, the cars (all checked at first), overspeed-only and the
// graph pages of the speed report.
#include "platform/system/DateTime.h"

#include <QDialog>

#include <vector>

// Forward declarations are enough here because the class holds only pointers to these widgets.
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;

class TfrmPaceWatchOptionsDlg : public QDialog {
public:
    explicit TfrmPaceWatchOptionsDlg(QWidget* owner);

    void SetPeriod(double from, double to);
    double FromDate() const;
    double ToDate() const;
    bool OverspeedOnly() const;
    bool PrintGraphs() const;
    std::vector<int> SelectedCars() const;
    void FillCars();
    void btnSelectAllClick();
    void btnInvertAllClick();

    // The widgets are children of the dialog and are deleted with it, so these pointers must not
    // be deleted separately.
    QLabel* Label1 = nullptr;
    QDateEdit* dtFrom = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtTo = nullptr;
    QCheckBox* cbOverspeed = nullptr;
    QCheckBox* cbPrintGraphs = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnInvertAll = nullptr;
    QTreeWidget* lvCars = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
