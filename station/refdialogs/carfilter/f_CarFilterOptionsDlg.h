#pragma once
// TfrmCarFilterOptionsDlg: the modal dialog "Фильтр по машинам" that edits one Car::CCarFilter.
// It neither stores nor applies the filter; it keeps the last typed patterns as drop-down
// history in the user's settings (section "frmCarFilterOptionsDlg"), written on OK only.
#include "domain/carfilter/CarFilter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmCarFilterOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCarFilterOptionsDlg(QWidget* owner = nullptr);
    ~TfrmCarFilterOptionsDlg() override;

    void SetFilter(const Car::CCarFilter& filter);
    // The filter as the controls describe it, starting from the one given. Raises
    // System::Exception "Ошибка в выражении фильтра" when a pattern cannot be compiled.
    Car::CCarFilter Filter() const;

    void LoadHistory();
    void SaveHistory();

    // Handlers.
    void btnOkClick();
    void cbDateActiveClick();

    QComboBox* cbServer = nullptr;
    QCheckBox* cbNotName = nullptr;
    QComboBox* cbName = nullptr;
    QComboBox* cbLogic = nullptr;
    QCheckBox* cbNotDescript = nullptr;
    QComboBox* cbDescript = nullptr;
    QCheckBox* cbDateActive = nullptr;
    QLabel* lbDateActive = nullptr;
    QComboBox* cbMustExists = nullptr;
    QRadioButton* rbSubDate = nullptr;
    QLabel* lbSubDate2 = nullptr;
    QSpinBox* edtSubDate = nullptr;
    QLabel* lbSubDate = nullptr;
    QRadioButton* rbPeriod = nullptr;
    QLabel* lbPeriod2 = nullptr;
    QDateEdit* dtFrom = nullptr;
    QLabel* lbPeriod = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    Car::CCarFilter m_Filter;
};
