/*
 * Declares a report window that keeps its own copy of the rows and walks them with one iterator;
 * SetReportInfo replaces both, so it belongs before the report is prepared.
 */
#pragma once
// TfrmStopoversReport: the stop list (510) printed from the rows the options dialog computed.
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include <list>
#include <string>
#include <vector>

class TfrmStopoversReport : public TfrmMDIReport {
public:
    struct CReportInfo {
        double PeriodStart = 0;
        double PeriodEnd = 0;
        std::list<std::vector<std::string>> Rows;  // car, period of the stop, duration, address
    };

    explicit TfrmStopoversReport(QWidget* owner);
    ~TfrmStopoversReport() override;

    void SetReportInfo(const CReportInfo& info);
    TfrReport* GetReport() override { return &frReport; }

    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();

    TfrReport frReport;
    TfrPreview* frPreview1 = nullptr;
    TfrUserDataset dsLeadings{"dsLeadings"};

private:
    void BuildTemplate();
    // Points into m_Rows, or to its end while no row is current; whatever replaces the list has to
    // reset it.
    std::list<std::vector<std::string>>::const_iterator m_Cursor;
    double m_PeriodStart = 0, m_PeriodEnd = 0;
    std::list<std::vector<std::string>> m_Rows;
};
