#pragma once
// TfrmTravelReportOptionsDlg: the period and the two sites of the trip count; the sites are
// remembered ("frmSitesDlg", item "Sites"), and "Сформировать" needs two different sites.
#include "domain/sites/Site.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class TfrmTravelReportOptionsDlg : public QDialog {
public:
    TfrmTravelReportOptionsDlg(QWidget* owner, bool dateOnly);

    void FormCreate();
    void SetPeriod(double from, double to);
    double FromDate() const { return m_From; }
    double ToDate() const { return m_To; }
    std::vector<Site::CSite> Sites() const { return {Site1, Site2, Site1}; }
    void UpdateControls();
    void btnSelectSiteClick(QPushButton* sender);
    void btnDoReportClick();
    void SaveSettings();
    void RestoreSettings();
    void ShowSite(QLineEdit* edit, const Site::CSite& site);
    // Sets a site as the sites dialog would (tests and the picker).
    void SetSite(int index, const Site::CSite& site);

    static constexpr const char* kSection = "frmSitesDlg";

    Site::CSite Site1, Site2;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* dtStartDate = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtEndDate = nullptr;
    QCheckBox* chbxStartTime = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QCheckBox* chbxEndTime = nullptr;
    QTimeEdit* dtEndTime = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtSite1 = nullptr;
    QPushButton* btnSelectSite = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtSite2 = nullptr;
    QPushButton* btnSelSite2 = nullptr;
    QPushButton* btnDoReport = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    double m_From = 0, m_To = 0;
};
