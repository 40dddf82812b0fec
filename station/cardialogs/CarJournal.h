#pragma once
// The user-action journal texts of the car dialog and its tracker dialog: which changes give a
// line, in which words, order and number formats. Plain functions over old and new values, so
// that the dialogs only decide when to write and the texts are checked without forms.
//
// Times: "long time" is "hh:nn:ss", "short date" is "dd.mm.yyyy".
#include "platform/system/DateTime.h"

#include <functional>
#include <string>
#include <vector>

namespace Alg {
class CLeadingParams;
}
namespace Device {
class CFilterParams;
}
namespace Torvel {
class CTorvel;
}

namespace CarJournal {

enum : int {
    kTorvelChanged = 302,
    kTorvelAdded = 304,
    kTorvelRemoved = 305,
    kStopOrStats = 602,
    kLeading = 603,
    kDischarge = 604,
    kFilter = 605,
    kInputData = 606,
};

// The time text of a stored measurement point of the car, empty when there is no such point.
using TPointTime = std::function<std::string(int carId, int torvelId, int pointId)>;
// Looks the point up in the car's measurement table (the calling thread's transaction).
std::string StoredPointTime(int carId, int torvelId, int pointId);

std::string TorvelAdded(const std::string& torvelName, const std::string& carName);
std::string TorvelRemoved(const std::string& torvelName, const std::string& carName);
// The whole line of a changed tracker; the bracket list may be empty (calibration tables only).
std::string TorvelChanges(const Torvel::CTorvel& oldTorvel, const Torvel::CTorvel& newTorvel,
                          const std::string& carName, const TPointTime& pointTime = StoredPointTime);

// Fill-ups and drains: whether the group changed (what decides a store and its line), and the line.
bool LeadingChanged(const Alg::CLeadingParams& oldP, const Alg::CLeadingParams& newP);
bool DischargeChanged(const Alg::CLeadingParams& oldP, const Alg::CLeadingParams& newP);
std::string Leading(const Alg::CLeadingParams& oldP, const Alg::CLeadingParams& newP, const std::string& carName);
std::string Discharge(const Alg::CLeadingParams& oldP, const Alg::CLeadingParams& newP, const std::string& carName);

// Filter keys 14, 25, 20, 21, 22, 23, 24, one line each that changed, in that order.
std::vector<std::string> Filter(const Device::CFilterParams& oldP, const Device::CFilterParams& newP,
                                const std::string& carName);
// Keys 28, 26 (by absolute value), 27.
std::vector<std::string> EngineMode(const Device::CFilterParams& oldP, const Device::CFilterParams& newP,
                                    const std::string& carName);
// Keys 30, 31 (by absolute value).
std::vector<std::string> MotoHours(const Device::CFilterParams& oldP, const Device::CFilterParams& newP,
                                   const std::string& carName);
bool FilterWindowDiffers(const System::TDateTime& a, const System::TDateTime& b);

std::string MaxSpeed(double oldV, double newV, const std::string& carName);
std::string Stationary(bool oldV, bool newV, const std::string& carName);
std::string TwoDut(bool oldV, bool newV, const std::string& carName);
std::string InputData(int oldHours, int newHours, const std::string& carName);
std::string StopDuration(const System::TDateTime& oldV, const System::TDateTime& newV, const std::string& carName);
std::string StopRadius(double oldV, double newV, const std::string& carName);
std::string IgnoreDischarges(bool oldV, bool newV, const std::string& carName);

std::string LongTime(const System::TDateTime& value);           // "hh:nn:ss"
std::string ShortDateLongTime(const System::TDateTime& value);  // "dd.mm.yyyy hh:nn:ss"

}  // namespace CarJournal
