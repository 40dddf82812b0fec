/*
 * Holds the window, the report with its dataset, and the list of fills they print; SetCar and
 * SetPeriod only store their values, and the fills are worked out when the dataset is first
 * opened.
 */
#pragma once
// TfrmTankerFillsReport: the fills a fuel tanker dispensed over a period (507), with the total.
#include "calccore/algorithms/LeadingParams.h"
#include "domain/cars/Car.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

class TfrmTankerFillsReport : public TfrmMDIReport {
public:
    explicit TfrmTankerFillsReport(QWidget* owner);
    ~TfrmTankerFillsReport() override;

    void SetCar(const Car::CCar& car) { m_Car = car; }
    void SetPeriod(double from, double to) {
        FromDate = from;
        ToDate = to;
    }
    TfrReport* GetReport() override { return &frReport; }

    void frReportGetValue(const std::string& name, TfrValue& value);

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsLeadings{"dsLeadings"};

    Car::CCar m_Car;
    double FromDate = 0, ToDate = 0;
    // Empty until the first pass has computed it.
    Alg::CLeadingsList m_Fills;

private:
    void BuildTemplate();
    // Points into m_Fills, so it has to be set anew whenever that list is assigned.
    Alg::CLeadingsList::const_iterator m_Cursor;
};
