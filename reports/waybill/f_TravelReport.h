#pragma once
// TfrmTravelReport: the waybill report (508), run synchronously: a travel sheet against its
// route, one row per site with arrival, departure and the distances before and inside it.
#include "calccore/algorithms/ProcessTravelSheetAlg.h"
#include "domain/sites/SitesRef.h"
#include "domain/travelsheets/TravelSheet.h"
#include "foundation/reportengine/Report.h"

#include <QWidget>

#include <list>

class TfrmTravelReport : public QWidget {
public:
    explicit TfrmTravelReport(QWidget* owner);
    ~TfrmTravelReport() override;

    void SetTravelSheet(const TravelSheet::CTravelSheet& sheet) { m_Sheet = sheet; }
    // Computes the rows and shows the modal preview; returns when it is closed.
    void Execute();
    // The rows alone (tests and Execute).
    void Prepare();
    virtual TfrReport* GetReport() { return &frReport; }
    std::string TimeText(double t) const;

    void frReportGetValue(const std::string& name, TfrValue& value);

    TfrReport frReport;
    TfrUserDataset dsTravels{"dsTravels"};

    TravelSheet::CTravelSheet m_Sheet;
    std::list<Alg::CSiteInfo> m_Rows;

private:
    void BuildTemplate();
    std::list<Alg::CSiteInfo>::const_iterator m_Cursor;
    Site::CSitesRef m_Sites{-1};
    double m_BasePath = 0;
};
