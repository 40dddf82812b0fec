#pragma once
// Device::CFilteredDataSession: a measurement series whose points are computed from the raw
// points of the same selection: level spikes removed, both levels smoothed, engine and
// moto-hour states derived, GPS drift and speed spikes suppressed, the fuel-flow sum added to
// Level2. Computed at each refresh (the first use of the points, or Refresh); writes nothing.
//
// A series made from a source copies the source's points at its first refresh; every later
// refresh reads the database with the selection it took over. One thread at a time.
#include "domain/measurement/DataSession.h"

namespace Device {

class CFilterParams;

class CFilteredDataSession : public CDataSession {
public:
    // A series of the stored series id (0 = none); no source.
    explicit CFilteredDataSession(int sessionId = 0);
    // The source's period, car, tracker and id; the source (not owned) must outlive the first
    // refresh.
    explicit CFilteredDataSession(CDataSession* source);
    // The given series' points (with its loaded flag) and selection; no source.
    explicit CFilteredDataSession(const CDataSession& series);
    CFilteredDataSession(const CFilteredDataSession& other) = default;
    CFilteredDataSession& operator=(const CFilteredDataSession& other) = default;
    ~CFilteredDataSession() override = default;

    void RefreshFromDB() override;

    // The cleaning steps. Each reads `source` (normally this series itself) and leaves this
    // series with the result, taking over the source's points and selection when it is another
    // series. A series read that is not loaded loads itself first.
    void RemoveLevelSpikes(int window, TPointsList& points);
    void CalcEngineState(const CFilterParams& params, CDataSession& source);
    void CalcMotoHours(const CFilterParams& params, CDataSession& source);
    void FilterCoordChanges(const CFilterParams& params, CDataSession& source);
    void LimitAcceleration(const CFilterParams& params, CDataSession& source);
    void AccumulateFuelRate();

    CDataSession* Source() const { return m_Source; }

private:
    // Points of this series to clean in place: the source's when it is another series.
    void TakeOver(CDataSession& source);

    CDataSession* m_Source = nullptr;
};

}  // namespace Device
