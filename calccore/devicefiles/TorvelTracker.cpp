/*
 * Presents a tracker to the readers through a snapshot of its settings, with each tank's
 * calibration table copied on first use.
 */
#include "calccore/devicefiles/TorvelTracker.h"

#include "calccore/devicefiles/CalcDeviceData.h"
#include "domain/trackers/Torvel.h"

namespace DeviceFiles {

CTorvelTracker::CTorvelTracker(Torvel::CTorvel& tracker)
    : m_Tracker(tracker),
      m_Id(tracker.Id()),
      m_CarId(tracker.CarId()),
      m_Firmware(tracker.FirmwareVersion()),
      m_Identifier(tracker.Identifier()),
      m_GasStation(tracker.IsGasStation()),
      m_PathRatio(tracker.PathRatio()),
      m_GasRatio(tracker.GasRatio()),
      m_TachRatio(tracker.TachRatio()),
      m_FuelRateRatio(tracker.FuelRateRatio()) {}

double CTorvelTracker::Level(int tank, double raw) const {
    // Tank 1 has index 1; every other number means index 0.
    const int i = tank == 1 ? 1 : 0;
    // The copy is kept for this object's life, so later changes to the tracker's table are not
    // seen.
    if (!m_Tanks[i]) m_Tanks[i] = m_Tracker.FuelRatios(i).Points();
    return Device::GasLevelOf(m_Tanks[i]->begin(), m_Tanks[i]->end(), raw);
}

}  // namespace DeviceFiles

namespace Device {

void CalcDeviceData(const Torvel::CTorvel& tracker, CDeviceData& point) {
    // The view needs a non-const tracker, and the copy is declared first so that it outlives the
    // view.
    Torvel::CTorvel copy(tracker);
    const DeviceFiles::CTorvelTracker view(copy);
    CalcDeviceData(static_cast<const DeviceFiles::ICalibration&>(view), point);
}

}  // namespace Device
