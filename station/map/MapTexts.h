#pragma once
// Texts of the map window that do not need the window: the scale box (reading what the
// operator typed, writing the current scale) and the duration of a stop in the hints.
#include "platform/system/DateTime.h"

#include <optional>
#include <string>

namespace Alg {
struct CStopover;
}
namespace GPS {
class CMap;
}

namespace MapWindow {

// The scale in metres that the text asks for: "2 км", "2 KM", "700 м", "1,5 км" (decimal
// separator given). No unit letter: nothing (the operator is still typing). A number part that
// cannot be read raises System::Exception; the value may be 0 or negative (the caller refuses).
std::optional<double> ScaleFromText(const std::string& text, char decimalSeparator);

// "1  km", "999  m", "1,5  km": FormatFloat "0.#" of the scale in m or km, two blanks, unit.
std::string ScaleText(double metres, char decimalSeparator);

// "Длит.: %d час %d мин" (rounded to the minute), "Длит.: %d мин %d сек" or "Длит.: %d сек".
std::string StopDurationText(const System::TDateTime& fromTime, const System::TDateTime& toTime,
                             const System::TDateTime& movingTime);
std::string StopDurationText(const Alg::CStopover& stop);

// One zoom step: the scale times factor, retried with ever further values (ten tries at most)
// while the map keeps its scale (a map with a scale list snaps small steps back).
void ZoomStep(GPS::CMap& map, double factor);

}  // namespace MapWindow
