#pragma once
// TfrmLeadingsReport: the fill-ups and drains of one car over a period (506): a summary table,
// a message page when nothing was found, and a landscape page with four graphs per event.
#include "calccore/algorithms/LeadingParams.h"
#include "domain/cars/Car.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include <map>
#include <memory>
#include <string>

namespace Drawer {
class CChart;
}

class TfrmLeadingsReport : public TfrmMDIReport {
public:
    struct CAction {
        std::string Period;
        std::string ActionTime;
        double Discharge = 0;
        double Leading = 0;
    };

    explicit TfrmLeadingsReport(QWidget* owner);
    ~TfrmLeadingsReport() override;

    void SetCar(const Car::CCar& car) { m_Car = car; }
    void SetPeriod(double from, double to) {
        m_FromDate = from;
        m_ToDate = to;
    }
    TfrReport* GetReport() override { return &frReport; }

    // The summary rows of the events in m_Leadings and m_Discharges.
    void MakeActions();
    static std::string ActionTimeText(const Alg::CLeadingInfo& event);

    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();
    void DrawFuelGraph(const Alg::CLeadingInfo& event, bool limited, TfrChartView* picture);
    void DrawSpeedGraph(const Alg::CLeadingInfo& event, bool limited, TfrChartView* picture);

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsLeadings{"dsLeadings"};
    TfrUserDataset dsDischarges{"dsDischarges"};
    TfrUserDataset dsActions{"dsActions"};

    Car::CCar m_Car;
    double m_FromDate = 0, m_ToDate = 0;
    Alg::CLeadingsList m_Leadings;
    Alg::CLeadingsList::const_iterator m_LeadingIt;
    Alg::CLeadingsList m_Discharges;
    Alg::CLeadingsList::const_iterator m_DischargeIt;
    // By start time; a drain starting with a fill-up keeps its own row after the fill-up's.
    std::multimap<double, CAction> m_Actions;
    std::multimap<double, CAction>::const_iterator m_ActionIt;

    // How many times the points were loaded for graphs (tests: only in the final pass).
    int m_GraphLoads = 0;
    // The chart behind a picture as the last event drew it (tests: its axes).
    const Drawer::CChart& Graph(const std::string& picture) const { return *m_Charts.at(picture); }

private:
    void BuildTemplate();
    void DetectActions();
    void BuildActions();
    void DrawGraphs(bool leading);
    int m_LeadingRow = 0, m_DischargeRow = 0;
    // The charts behind the pictures, redrawn for each event.
    std::map<std::string, std::unique_ptr<Drawer::CChart>> m_Charts;
};
