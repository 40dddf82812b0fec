#pragma once
// TfrmSortOptionsDlg: up to four columns of the stop list with their directions, kept distinct.
#include <QDialog>

#include <vector>

class QComboBox;
class QPushButton;

class TfrmSortOptionsDlg : public QDialog {
public:
    explicit TfrmSortOptionsDlg(QWidget* owner);

    // Lists of any length other than four leave the boxes as they are.
    void SetOrder(const std::vector<int>& cols, const std::vector<bool>& dests);
    std::vector<int> Columns() const;
    std::vector<bool> Directions() const;
    // Gives every other box showing the changed box's column the smallest column still free.
    void MakeDistinct(int changed);
    void cbSortCol1Change(QComboBox* sender);

    QComboBox* cbSortCol1 = nullptr;
    QComboBox* cbSortDest1 = nullptr;
    QComboBox* cbSortCol2 = nullptr;
    QComboBox* cbSortDest2 = nullptr;
    QComboBox* cbSortCol3 = nullptr;
    QComboBox* cbSortDest3 = nullptr;
    QComboBox* cbSortCol4 = nullptr;
    QComboBox* cbSortDest4 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* Button2 = nullptr;

private:
    QComboBox* m_Cols[4] = {};
    QComboBox* m_Dests[4] = {};
    bool m_Distincting = false;
};
