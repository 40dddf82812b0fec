#pragma once
// TfrmGraphsReport: the graphs report (504): for each chosen series its fuel level, speed and
// moto-hours graphs, each series with graphs from a new page.
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"

#include <map>
#include <memory>
#include <vector>

namespace Device {
class CDataSession;
}
namespace Drawer {
class CChart;
}

class TfrmGraphsReport : public TfrmMDIReport {
public:
    enum EGraph { grLevel, grSpeed, grEngine };

    explicit TfrmGraphsReport(QWidget* owner);
    ~TfrmGraphsReport() override;

    void SetPeriod(double from, double to) {
        FromDate = from;
        ToDate = to;
    }
    void SetSessions(const std::vector<TfrmGraphsReportOptionsDlg::CSessionDetail>& sessions);
    TfrReport* GetReport() override { return &frReport; }

    void frReportGetValue(const std::string& name, TfrValue& value);
    // The listed series as the document selects it: period, car, tracker and id.
    static Device::CDataSession SeriesOf(const TfrmGraphsReportOptionsDlg::CSessionDetail& detail);
    // The chart of a kind as last drawn (tests); null before the first.
    const Drawer::CChart* Chart(EGraph kind) const;

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsSessions{"dsSessions"};
    // The graphs the current series wants, one record each (level, speed, moto-hours).
    TfrUserDataset dsGraphs{"dsGraphs"};

    double FromDate = 0, ToDate = 0;
    // Charts drawn (tests).
    int m_ChartsDrawn = 0;

private:
    void BuildTemplate();
    void BuildChart(EGraph kind);
    bool Wants(EGraph kind) const;
    void NextWanted();
    std::vector<TfrmGraphsReportOptionsDlg::CSessionDetail> m_Sessions;
    size_t m_Cursor = 0;
    bool m_First = true;
    int m_Graph = 0;  // the current graph of the current series; 3 past the last
    std::map<int, std::unique_ptr<Drawer::CChart>> m_Charts;
};
