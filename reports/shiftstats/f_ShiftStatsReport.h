#pragma once
// TfrmShiftStatsReport: the per-shift report (501): one row per stored series of the car that
// starts in the period, and a totals row mixing sums of the rounded rows with one computation
// over the whole period.
#include "calccore/algorithms/CalcStatsAlg.h"
#include "domain/cars/Car.h"
#include "domain/measurement/DataSession.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include <vector>

class TfrmShiftStatsReport : public TfrmMDIReport {
public:
    explicit TfrmShiftStatsReport(QWidget* owner);
    ~TfrmShiftStatsReport() override;

    void SetCar(const Car::CCar& car);
    void SetPeriod(double from, double to) {
        m_From = from;
        m_To = to;
    }
    TfrReport* GetReport() override { return &frReport; }

    void dsSessionsFirst();
    void dsSessionsNext();
    void dsSessionsCheckEOF(bool& eof);
    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();
    void CalcCurrent();

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsSessions{"dsSessions"};

    Car::CCar m_Car;
    bool m_Stationary = false;
    double m_From = 0, m_To = 0;
    Alg::CCalcStatsAlg m_Current;
    Alg::CCalcStatsAlg m_Whole;
    double m_SumLeading = 0, m_SumDischarge = 0, m_SumRun = 0, m_SumCosts = 0;
    // Statistics computations run (tests: each series and the period once per report).
    int m_Computations = 0;

private:
    void BuildTemplate();
    // The series of the first pass with their figures; the final pass prints them again.
    std::vector<Device::CDataSession> m_Sessions;
    std::vector<Alg::CCalcStatsAlg> m_Rows;
    size_t m_Position = 0;
};
