#pragma once
// Device::CEmptyDataSession: a series of no stored row whose point list counts as loaded, so
// walking it never reads the database; points of other series can be appended to it. The
// source of the points a fit of the view to the cars takes.
#include "domain/measurement/DataSession.h"

namespace Device {

class CEmptyDataSession : public CDataSession {
public:
    CEmptyDataSession() : CDataSession(0) { SetLoaded(true); }
    ~CEmptyDataSession() override = default;

    // Appends copies of the source's points in its order (the source is read as it is loaded).
    void AppendPoints(CDataSession& source) {
        SystemHelper::CCSGuard target(Lock());
        SystemHelper::CCSGuard guard(source.Lock());
        for (auto it = source.Begin(); it != source.End(); ++it) AppendItem(*it);
    }
};

}  // namespace Device
