#pragma once
// TfrmGraphsReportOptionsDlg: the series whose first point lies in the period, with the graphs
// each gets (fuel level, speed, moto-hours); ticks are remembered while the dialog lives.
// Only series of the cars the user may see are listed.
#include "platform/system/DateTime.h"

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmGraphsReportOptionsDlg : public QDialog {
public:
    struct CSessionDetail {
        int Id = 0;
        // The series' car, tracker and archive state: a series known by its id alone reads
        // neither the car's filter settings nor its tank mode.
        int CarId = -1;
        int DeviceId = 0;
        bool Arc = false;
        std::string CarName;
        bool Level = true;
        bool Speed = true;
        bool Engine = true;
        double FirstDate = 0;
        double LastDate = 0;
    };

    explicit TfrmGraphsReportOptionsDlg(QWidget* owner);

    void SetPeriod(double from, double to);
    double PeriodFrom() const;
    double PeriodTo() const;
    std::vector<CSessionDetail> CollectSessions() const;

    void dtDateChange();
    void edtCarFilterChange();
    void cbActionChange(QComboBox* sender);
    void sgDataCheckBoxClick(int column, int row);

    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QLineEdit* edtCarFilter = nullptr;
    QComboBox* cbLevel = nullptr;
    QComboBox* cbSpeed = nullptr;
    QComboBox* cbEngine = nullptr;
    QTableWidget* sgData = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void FillSessionGrid();
    void RebuildMap();
    bool RowMatches(int row) const;
    QComboBox* ComboOfColumn(int column) const;
    std::map<int, CSessionDetail> m_Sessions;
    bool m_Filling = false;
};
