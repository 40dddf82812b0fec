#pragma once
// The pulse ratio of a control run: a known figure (metres, litres, revolutions) divided by the
// pulses a car's tracker stored for it in a period.
#include "platform/system/DateTime.h"

#include <string>

namespace Device {

// The pulse column of the measurement tables that a ratio is computed from.
enum class TPulseColumn { RawPath, RawGasLeading, RawTachPulses };

// Sums the column over the car's points with MeasureTime in [from, to] (both ends included)
// and returns figure / sum; pulses receives the sum. A sum of 0 (no points) gives 0, which is
// no ratio: callers check pulses before offering the result. Database errors are reported as
// "Ошибка при получении количества импульсов".
double CalcRatioByPulses(int carId, System::TDateTime from, System::TDateTime to, double figure,
                         TPulseColumn column, double& pulses);

}  // namespace Device
