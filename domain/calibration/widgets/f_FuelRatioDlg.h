#pragma once
// TfrmFuelRatioDlg: the modal editor of one tank's calibration table of one tracker. Apply and
// OK check the rows, journal the change and store the table; the caller then copies the stored
// table (FuelRatios) into its tracker when IsApplied.
#include "domain/calibration/FuelRatiosRef.h"

#include <QDialog>

#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmFuelRatioDlg : public QDialog {
    Q_OBJECT
public:
    // Pixels of a title bar besides its caption: the icon, three buttons and the margins.
    static const int kTitleBarExtras;
    explicit TfrmFuelRatioDlg(QWidget* owner = nullptr);
    ~TfrmFuelRatioDlg() override;

    // Attaches the caller's table (not owned) and shows it.
    void SetFuelRatios(Device::CFuelRatiosRef* fuelRatios);
    bool IsApplied() const { return m_Applied; }
    // A copy of the attached table as stored.
    Device::CFuelRatiosRef FuelRatios() const;

    // Checks and stores the rows; false when the rows were refused (a message was shown).
    // Database errors are raised; nothing is stored or journaled then.
    bool Apply();
    // The rows' check: fewer than three rows pass; otherwise no repeated litres or readings,
    // and readings that only rise or only fall with the litres.
    bool CheckTable(const Device::CFuelRatiosRef::TPoints& points);

    QTableWidget* sgTable = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnApply = nullptr;
    QAction* actInsert = nullptr;
    QAction* actDel = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    // Shows a warning to the user; tests replace it.
    virtual void ShowMessage(const QString& text);

private:
    friend class CFuelRatioCellDelegate;
    void FillGrid();
    void ResetGridRowHeights();
    void actInsertExecute();
    void actDelExecute();
    void btnOkClick();
    void btnApplyClick();
    // Validation of an edited cell; false refuses the text.
    bool sgTableCellValidate(const QString& text);
    // The rows of the grid; false (after a message) when a row is incomplete or unreadable.
    bool ReadRows(Device::CFuelRatiosRef::TPoints& points);
    bool ApplyShowingErrors();

    Device::CFuelRatiosRef* m_FuelRatios = nullptr;
    bool m_Applied = false;
};
