#include "domain/filter/FilteredDataSession.h"

#include "domain/filter/CleaningSteps.h"
#include "domain/filter/FilterParams.h"
#include "foundation/Config/ConfigMgr.h"

namespace Device {

namespace {

// Holds points taken out of a series so that they can be put back as they were: its refresh
// reads nothing and only marks the points loaded.
class CHeldPoints : public CDataSession {
public:
    Filter::TPoints& Points() { return ItemList(); }
    void RefreshFromDB() override {}
};

}  // namespace

CFilteredDataSession::CFilteredDataSession(int sessionId) : CDataSession(sessionId) {}

CFilteredDataSession::CFilteredDataSession(CDataSession* source)
    : CDataSession(source->FromDate(), source->ToDate(), source->CarId(), source->DeviceId()), m_Source(source) {
    SetId(source->Id(), source->IsArc());
}

CFilteredDataSession::CFilteredDataSession(const CDataSession& series) : CDataSession(series) {}

// Every step runs in place on this series' own list: the raw points are read (or copied from
// the source) straight into it, and no step copies the list or rebuilds the id index, which
// keep the ids and order of the raw points. The car's parameters are read first; a failure of
// either read puts the previous points (and loaded flag) back, so the series is as it was.
void CFilteredDataSession::RefreshFromDB() {
    const int carId = m_Source ? m_Source->CarId() : CarId();
    const CFilterParams params =
        CFilterParams::FromStored(Config::CConfigMgr::Instance().CarParams(carId, CFilterParams::BaseConfig), carId);

    CHeldPoints previous;
    previous.Points().swap(ItemList());
    const bool wasLoaded = IsLoaded();
    try {
        if (m_Source) CDataSession::operator=(*m_Source);  // its points and selection
        if (!m_Source || !IsLoaded())
            CDataSession::RefreshFromDB();  // a source without points is read with its selection
    } catch (...) {
        if (wasLoaded) previous.Refresh();
        TPointsList::operator=(previous);
        throw;
    }
    m_Source = nullptr;

    Filter::TPoints& points = ItemList();
    if (params.m_SpikePoints > 0) Filter::RemoveLevelSpikes(points.begin(), points.end(), params.m_SpikePoints);
    Filter::SmoothLevels(points.begin(), points.end(), params.m_MaxTimeInterval);
    Filter::CalcEngineState(points.begin(), points.end(), params);
    if (params.m_MotoHoursMode != 0) Filter::CalcMotoHours(points.begin(), points.end(), params);
    // Leaves a series without any fix as it is (no step before it makes or removes fixes).
    Filter::FilterCoordChanges(points.begin(), points.end(), params);
    Filter::LimitAcceleration(points.begin(), points.end(), params);
    Filter::AccumulateFuelRate(points.begin(), points.end());
}

void CFilteredDataSession::TakeOver(CDataSession& source) {
    source.Count();  // loads a source that is not loaded
    if (&source == this) return;
    CDataSession::operator=(source);
    m_Source = nullptr;
}

void CFilteredDataSession::RemoveLevelSpikes(int window, TPointsList& points) {
    Filter::RemoveLevelSpikes(points.Begin(), points.End(), window);
}

void CFilteredDataSession::CalcEngineState(const CFilterParams& params, CDataSession& source) {
    TakeOver(source);
    Filter::CalcEngineState(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::CalcMotoHours(const CFilterParams& params, CDataSession& source) {
    TakeOver(source);
    Filter::CalcMotoHours(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::FilterCoordChanges(const CFilterParams& params, CDataSession& source) {
    if (&source != this) {
        // A series read without any fix leaves this series as it was.
        bool anyFix = false;
        for (auto it = source.Begin(); it != source.End() && !anyFix; ++it) anyFix = it->IsValidGPS();
        if (!anyFix) return;
    }
    TakeOver(source);
    Filter::FilterCoordChanges(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::LimitAcceleration(const CFilterParams& params, CDataSession& source) {
    TakeOver(source);
    Filter::LimitAcceleration(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::AccumulateFuelRate() {
    Count();  // the lazy load
    Filter::AccumulateFuelRate(ItemList().begin(), ItemList().end());
}

}  // namespace Device
