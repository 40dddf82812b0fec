#pragma once
// TfrmTravelSheetDlg "Новый путевой лист": a travel sheet's text, route and period; checks the
// route and the period on OK and prints the sheet through report 508. Writes nothing itself.
#include "domain/travelsheets/TravelSheet.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class TfrmTravelSheetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TravelSheetReportId = 508;

    explicit TfrmTravelSheetDlg(QWidget* owner);

    void SetTravelSheet(const TravelSheet::CTravelSheet& sheet);
    // The car of a sheet not stored yet: Print reports the sheet on it as the dialog shows it.
    void SetCarId(int carId) { m_Sheet.SetCarId(carId); }
    TravelSheet::CTravelSheet GetTravelSheet() const;
    int TravelId() const { return m_TravelId; }

    QLineEdit* edtTravel;
    QPushButton* btnSelectTravel;
    QLineEdit* edtName;
    QDateEdit* dtFromDate;
    QTimeEdit* dtFromTime;
    QDateEdit* dtToDate;
    QTimeEdit* dtToTime;
    QPushButton* btnOk;
    QPushButton* Button3;
    QPushButton* btnPrint;

    void btnOkClick();
    void btnSelectTravelClick();
    void btnPrintClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TravelSheet::CTravelSheet m_Sheet;
    int m_TravelId = -1;
};
