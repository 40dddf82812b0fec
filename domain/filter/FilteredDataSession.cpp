#include "domain/filter/FilteredDataSession.h"

#include "domain/filter/CleaningSteps.h"
#include "domain/filter/FilterParams.h"
#include "domain/filter/LinearFilter.h"
#include "foundation/Config/ConfigMgr.h"

namespace Device {

namespace {

// A plain series whose points the filtering may take out as a whole.
class CWorkSeries : public CDataSession {
public:
    using CDataSession::CDataSession;
    Filter::TPoints& Points() { return ItemList(); }
};

// One level smoothed over the points, as a linear filter of the given window smooths it.
template <class Get, class Set>
void Smooth(Filter::TPoints& points, const System::TDateTime& window, Get get, Set set)
{
    Filter::CLinearFilter filter(0, window);
    filter.Reserve(points.size());
    for (const CDeviceData& p : points)
        filter.Add(get(p), p.Time());
    unsigned i = 0;
    for (CDeviceData& p : points)
        set(p, filter.FilteredValue(i++));
}

}  // namespace

CFilteredDataSession::CFilteredDataSession(int sessionId) : CDataSession(sessionId) {}

CFilteredDataSession::CFilteredDataSession(CDataSession* source)
    : CDataSession(source->FromDate(), source->ToDate(), source->CarId(), source->DeviceId()), m_Source(source)
{
    SetId(source->Id());
}

CFilteredDataSession::CFilteredDataSession(const CDataSession& series) : CDataSession(series) {}

CFilteredDataSession::CFilteredDataSession(const CFilteredDataSession& other)
    : CDataSession(other), m_Source(other.m_Source)
{
}

CFilteredDataSession& CFilteredDataSession::operator=(const CFilteredDataSession& other)
{
    if (this != &other) {
        CDataSession::operator=(other);
        m_Source = other.m_Source;
    }
    return *this;
}

CFilteredDataSession::~CFilteredDataSession() = default;

// The steps run in place on one list of points: the raw points are loaded (or copied from the
// source) into a working series, cleaned and smoothed there, then moved into this series, and
// the remaining steps change this series' own points. No step copies the list or rebuilds an
// index; only the move into this series indexes the points once. A failure before the move
// (reading the points or the car's parameters) leaves this series as it was.
void CFilteredDataSession::RefreshFromDB()
{
    CWorkSeries raw(FromDate(), ToDate(), CarId(), DeviceId());
    raw.SetId(Id());
    raw.SetDataId(DataId());
    raw.SetRecvDate(RecvDate());
    raw.SetPins(Pins());
    raw.SetArc(IsArc());
    if (m_Source)
        static_cast<CDataSession&>(raw) = *m_Source;
    if (!raw.IsLoaded())
        raw.Refresh();

    const CFilterParams params =
        CFilterParams::FromStored(Config::CConfigMgr::Instance().CarParams(raw.CarId(), CFilterParams::BaseConfig),
                                  raw.CarId());

    Filter::TPoints& rawPoints = raw.Points();
    if (params.m_SpikePoints > 0)
        Filter::RemoveLevelSpikes(rawPoints.begin(), rawPoints.end(), params.m_SpikePoints);

    bool anyFix = false;
    for (const CDeviceData& p : rawPoints)
        if (p.IsValidGPS()) {
            anyFix = true;
            break;
        }
    // The two levels one after the other: the same results as two filters side by side, with
    // half the memory.
    Smooth(
        rawPoints, params.m_MaxTimeInterval, [](const CDeviceData& p) { return p.Level1(); },
        [](CDeviceData& p, double v) { p.SetLevel1(v); });
    Smooth(
        rawPoints, params.m_MaxTimeInterval, [](const CDeviceData& p) { return p.Level2(); },
        [](CDeviceData& p, double v) { p.SetLevel2(v); });

    // Take the selection over, then the points one by one, so that the raw nodes are freed as
    // this series' own are made.
    Filter::TPoints points;
    points.splice(points.end(), rawPoints);
    raw.Clear();
    CDataSession::operator=(raw);
    m_Source = nullptr;
    while (!points.empty()) {
        AppendItem(points.front());
        points.pop_front();
    }

    Filter::TPoints& own = ItemList();
    Filter::CalcEngineState(own.begin(), own.end(), params);
    if (params.m_MotoHoursMode != 0)
        Filter::CalcMotoHours(own.begin(), own.end(), params);
    if (anyFix)
        Filter::FilterCoordChanges(own.begin(), own.end(), params);
    Filter::LimitAcceleration(own.begin(), own.end(), params);
    Filter::AccumulateFuelRate(own.begin(), own.end());
}

void CFilteredDataSession::TakeOver(CDataSession& source)
{
    source.Count();  // loads a source that is not loaded
    if (&source == this)
        return;
    CDataSession::operator=(source);
    m_Source = nullptr;
}

void CFilteredDataSession::RemoveLevelSpikes(int window, Domain::CDomainsList<CDeviceData>& points)
{
    Filter::RemoveLevelSpikes(points.Begin(), points.End(), window);
}

void CFilteredDataSession::CalcEngineState(const CFilterParams& params, CDataSession& source)
{
    TakeOver(source);
    Filter::CalcEngineState(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::CalcMotoHours(const CFilterParams& params, CDataSession& source)
{
    TakeOver(source);
    Filter::CalcMotoHours(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::FilterCoordChanges(const CFilterParams& params, CDataSession& source)
{
    if (&source != this) {
        // A series read without any fix leaves this series as it was.
        bool anyFix = false;
        for (auto it = source.Begin(); it != source.End() && !anyFix; ++it)
            anyFix = it->IsValidGPS();
        if (!anyFix)
            return;
    }
    TakeOver(source);
    Filter::FilterCoordChanges(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::LimitAcceleration(const CFilterParams& params, CDataSession& source)
{
    TakeOver(source);
    Filter::LimitAcceleration(ItemList().begin(), ItemList().end(), params);
}

void CFilteredDataSession::AccumulateFuelRate()
{
    Count();  // the lazy load
    Filter::AccumulateFuelRate(ItemList().begin(), ItemList().end());
}

}  // namespace Device
