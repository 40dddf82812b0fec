#pragma once
// What CalcCore adds to the shared domain classes. The member operations are declared with
// their classes (Torvel::CTorvelsRef::FindByIdentifier, Device::CCarEventsRef::InsertList and
// LoadLastEventsBefore, Device::CDataSessionsRef::SelectByPoint,
// SpeedLimit::CSpeedLimitsRef::IsNearLine and FindNearLine) and defined in DomainAdditions.cpp,
// so only CalcCore's build has them. The identifier tests of the import live here.
#include "calccore/CalcCoreApi.h"

#include <string>

namespace Torvel {

// At least three characters beginning with 10, 20 or 30: the tracker's raw files are backed
// up into one folder per day.
CALCCORE_API bool HasDayFolderPrefix(const std::string& identifier);
// At least three characters beginning with 20: a car made for such an unknown tracker gets
// the coordinates-only inputs mask.
CALCCORE_API bool HasCoordinatesOnlyPrefix(const std::string& identifier);

}  // namespace Torvel
