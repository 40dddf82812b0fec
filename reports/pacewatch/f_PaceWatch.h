#pragma once
// TfrmPaceWatch: the speed report (503): per series of the chosen cars its highest speed, the
// permitted maximum, the speeding interval and three distances, ordered by the series' start;
// optionally a page of graphs per row.
#include "calccore/algorithms/SpeedLimiterAlg.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include "domain/measurement/DataSession.h"

#include <map>
#include <memory>
#include <string>

class TfrmPaceWatchOptionsDlg;

namespace Drawer {
class CChart;
}

class TfrmPaceWatch : public TfrmMDIReport {
public:
    struct CKey {
        CKey(std::string carName, int carId, int sessionId, double fromDate);
        std::string CarName;
        int CarId = 0;
        int SessionId = 0;
        double FromDate = 0;
        // Start first, then the name in code-page byte order, the car id and the series id.
        bool operator<(const CKey& other) const;

    private:
        std::string m_NameKey;  // the name's code-page key, made once
    };
    struct CRecord : Alg::CSpeedLimiterAlg::CResult {
        double FromDate = 0;
        double ToDate = 0;
        bool Archived = false;  // the series' points are read from the archive
    };

    explicit TfrmPaceWatch(QWidget* owner);
    ~TfrmPaceWatch() override;

    void SetPeriod(double from, double to) {
        m_FromDate = from;
        m_ToDate = to;
    }
    void Execute(TfrmPaceWatchOptionsDlg* dialog);
    void AddCar(int carId);
    void ShowReport() override {}
    TfrReport* GetReport() override { return &frReport; }
    static std::string OverPeriodText(const CRecord& record);

    void frReportGetValue(const std::string& name, TfrValue& value);
    void DrawLevelGraph();
    // The stored series of the graph being drawn, read from where its points are kept.
    Device::CDataSession GraphSeries() const;
    void DrawSpeedGraph();

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsStats{"dsStats"};
    TfrUserDataset dsGraph{"dsGraph"};

    double m_FromDate = 0, m_ToDate = 0;
    std::map<CKey, CRecord> m_Stats;
    std::map<CKey, CRecord>::const_iterator m_StatIt;
    std::map<CKey, CRecord>::const_iterator m_GraphIt;
    bool m_OverspeedOnly = false;
    bool m_PrintGraphs = false;

private:
    void BuildTemplate();
    std::unique_ptr<Drawer::CChart> m_LevelChart, m_SpeedChart;
};
