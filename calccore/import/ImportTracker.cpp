/*
 * Answers each query by forwarding it to the wrapped tracker, held by reference and not copied, so
 * that tracker must outlive this object.
 */
#include "calccore/import/ImportTracker.h"

#include "domain/trackers/Torvel.h"

namespace Alg {

double CImportTracker::PathRatio() const {
    return m_Tracker.PathRatio();
}
double CImportTracker::GasRatio() const {
    return m_Tracker.GasRatio();
}
double CImportTracker::TachRatio() const {
    return m_Tracker.TachRatio();
}
double CImportTracker::FuelRateRatio() const {
    return m_Tracker.FuelRateRatio();
}
// Two steps: the tank index selects that tank's ratios, which then convert the raw reading. Both
// arguments pass through as given, so the accepted tank range is whatever FuelRatios takes.
double CImportTracker::Level(int tank, double raw) const {
    return m_Tracker.FuelRatios(tank).GasLevel(raw);
}
int CImportTracker::Id() const {
    return m_Tracker.Id();
}
int CImportTracker::CarId() const {
    return m_Tracker.CarId();
}
std::string CImportTracker::Identifier() const {
    return m_Tracker.Identifier();
}
int CImportTracker::FirmwareVersion() const {
    return m_Tracker.FirmwareVersion();
}
bool CImportTracker::IsGasStation() const {
    return m_Tracker.IsGasStation();
}

}  // namespace Alg
