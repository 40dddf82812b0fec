#pragma once
// TfrmAllCarsStatsReport: the fleet summary (502): one row per car the user sees that passes
// the user's main-window filter and has data in the period, with its figures over the period.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "domain/carfilter/UserCarsRef.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include <vector>

class TfrmAllCarsStatsReport : public TfrmMDIReport {
public:
    explicit TfrmAllCarsStatsReport(QWidget* owner);
    ~TfrmAllCarsStatsReport() override;

    void SetPeriod(double from, double to);
    TfrReport* GetReport() override { return &frReport; }

    void dsSessionsFirst();
    void dsSessionsNext();
    void dsSessionsCheckEOF(bool& eof);
    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();
    void CalcRow();

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsSessions{"dsSessions"};

    Car::CUserCarsRef m_Cars{-1};
    double m_From = 0, m_To = 0;
    Alg::CCalcStatsAlg m_Current;
    bool m_Stationary = false;
    int m_Computations = 0;

private:
    struct CRow {
        Car::CCar Car;
        Alg::CCalcStatsAlg Stats;
        bool Stationary = false;
    };
    void BuildTemplate();
    // The first pass's rows, printed again by the final pass: each car is computed once.
    std::vector<CRow> m_Rows;
    size_t m_Position = 0;
};
