#pragma once
// TripCount::TfrmShiftStatsReport: the trip-count report (511): the round trips of the selected
// car from Site1 to Site2 and back, one row per trip. (The per-shift report has a window of
// the same name in its own module; the namespace keeps the two apart in one program.)
#include "domain/cars/Car.h"
#include "domain/measurement/DeviceData.h"
#include "domain/sites/Site.h"
#include "foundation/reportengine/Report.h"
#include "reports/framework/f_MDIReport.h"

#include <string>
#include <vector>

namespace TripCount {

class TfrmShiftStatsReport : public TfrmMDIReport {
public:
    struct CTrip {
        CTrip() : TimeIn(3, 0.0), TimeOut(3, 0.0) {}
        std::vector<double> TimeIn;   // 0 Site1, 1 Site2, 2 Site1 again; 0 = not reached
        std::vector<double> TimeOut;  // TimeOut[2] is never set
    };

    explicit TfrmShiftStatsReport(QWidget* owner);
    ~TfrmShiftStatsReport() override;

    bool Execute();
    void SetCar(const Car::CCar& car) { m_Car = car; }
    void SetPeriod(double from, double to) {
        m_From = from;
        m_To = to;
    }
    void SetStops(const std::vector<Site::CSite>& stops) { m_Stops = stops; }
    void CalcTrips();
    TfrReport* GetReport() override { return &frReport; }

    // One pass over points in time order (Site1, Site2, Site1 in `stops`); a trip that reached
    // Site2 before the points ended is kept as an incomplete one.
    static std::vector<CTrip> DetectTrips(const std::vector<Device::CDeviceData>& points,
                                          const std::vector<Site::CSite>& stops);
    std::string TripText(double t) const;

    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrUserDataset dsSessions{"dsSessions"};

    Car::CCar m_Car;
    double m_From = 0, m_To = 0;
    std::vector<Site::CSite> m_Stops;
    std::vector<CTrip> m_Trips;
    int m_Row = 0;

private:
    void BuildTemplate();
};

}  // namespace TripCount
