#pragma once
// TfrmStopoversOptionsDlg: the options of the stop list (period, cars, sites, minimum stop,
// hiding, sort order). "Сформировать отчёт" computes the rows inside the dialog, which closes
// with Accepted only after a complete run; every closing saves the choices.
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "domain/sites/SitesRef.h"
#include "platform/system/DateTime.h"
#include "foundation/geocanvas/GPSView.h"
#include "reports/haltroster/f_StopoversReport.h"

#include <QDialog>

namespace Helper {
class CForegroundWork;
}

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace GPS {
class PT;
}

class TfrmStopoversOptionsDlg : public QDialog {
public:
    // One row of the stop list: car, period of the stop, duration, address; with each text's
    // code-page key for sorting, made once.
    class CReportItem {
    public:
        CReportItem() = default;
        CReportItem(std::string car, std::string start, std::string time, std::string address);
        const std::string& Text(int column) const { return m_Texts[column]; }
        const std::string& Key(int column) const { return m_Keys[column]; }

    private:
        std::string m_Texts[4];
        std::string m_Keys[4];
    };

    class CReportTraits {
    public:
        CReportTraits(std::vector<int> cols, std::vector<bool> dests);
        bool operator()(const CReportItem& a, const CReportItem& b) const;

    private:
        std::vector<int> m_Cols;
        std::vector<bool> m_Dests;
    };

    explicit TfrmStopoversOptionsDlg(QWidget* owner);
    ~TfrmStopoversOptionsDlg() override;

    // While the rows compute, a cancel (Esc, the window's close, the program's end) stops them
    // first; the dialog closes once they have stopped.
    void reject() override;

    // --- computation ---
    void btnDoReportClick();
    void btnBreakClick() { m_Break = true; }
    // The computation stops at its next step: "Прервать", or the program's end.
    bool Stopped() const;
    void BuildStopList(int carId, System::TDateTime from, System::TDateTime to, const std::set<int>& sites,
                       bool hideEmpty);
    System::TDateTime PeriodStart() const;
    System::TDateTime PeriodEnd() const;
    std::set<int> CheckedCars() const;
    std::set<int> CheckedSites();
    static std::string StopDurationText(const Alg::CStopover& stop);
    // The address of a stop at `point` from the sites found there (SitesAtPoint's order):
    // the checked ones' names, and the distance to the last when the point is outside it.
    static std::string AddressText(const Site::CSitesList& found, const std::set<int>& checked,
                                   const GPS::PT& point);
    void ShowProgress(const std::string& text);
    void ShowInfo(const std::string& text);
    TfrmStopoversReport::CReportInfo MakeReportInfo() const;

    // --- sorting ---
    void btnSortOptionsClick();
    void SortRows();

    // --- form ---
    void LoadData();
    void RestoreSettings();
    void SaveSettings();
    void FillSitesTree(QTreeWidgetItem* parent, const std::set<int>& checked);
    void UpdateUI();
    void SetSubtreeChecked(QTreeWidgetItem* node, bool checked);
    void FormActivate();
    void rbSelCarClick();
    void btnSelAllSitesClick(QPushButton* sender);
    void tvSitesItemChanged(QTreeWidgetItem* node);

    static constexpr const char* kSettingsSection = "rptHaltRoster\\Params";

    QLabel* Label1 = nullptr;
    QDateEdit* dtStartDate = nullptr;
    QCheckBox* cbStartTime = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtEndDate = nullptr;
    QCheckBox* cbEndTime = nullptr;
    QTimeEdit* dtEndTime = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* rbSelCar = nullptr;
    QRadioButton* rbAllCars = nullptr;
    QRadioButton* rbCarList = nullptr;
    QTreeWidget* lvCars = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QTreeWidget* tvSites = nullptr;
    QPushButton* btnSelAllSites = nullptr;
    QPushButton* btnClearSites = nullptr;
    QCheckBox* cbHideEmptyAddress = nullptr;
    QLabel* Label3 = nullptr;
    QTimeEdit* dtMinInterval = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* btnDoReport = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* pnlProgress = nullptr;
    QLabel* lbProgress = nullptr;
    QPushButton* btnBreak = nullptr;
    QPushButton* btnSortOptions = nullptr;

    Site::CSitesRef m_Sites{-1};
    std::map<int, bool> m_NodeChecks;
    bool m_Updating = true;
    Alg::CStopoverParams m_StopoverParams;
    std::list<CReportItem> m_Rows;
    GPS::CGPSView m_View{GPS::CGPSView::DefaultsTag{}};
    bool m_Break = false;
    std::vector<int> m_SortCols;
    std::vector<bool> m_SortDest;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
private:
    // While the rows compute only "Прервать" reacts.
    void SetComputing(bool computing);
    bool m_Activated = false;
    // Held while the rows compute: the program's close waits for it, and only the dialog takes
    // the operator's input meanwhile.
    std::unique_ptr<Helper::CForegroundWork> m_Work;
};
