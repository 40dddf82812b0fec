#include "station/document/TorvelDoc.h"

#include "domain/cars/Car.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Helper/OutsideReportBuild.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace Torvel {

namespace {

constexpr double kMsPerDay = 86400000.0;

// A stored series received again gets a new receive time; anything under half a millisecond
// apart is the same reception (the database keeps milliseconds).
bool IsSameReception(const System::TDateTime& a, const System::TDateTime& b) {
    return std::fabs(a.Val - b.Val) < 0.5 / kMsPerDay;
}

// Without an application there is no user-interface thread to hand the work to.
bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Reloads a list whether or not it was loaded, as Refresh of the list does.
template <class TList>
void Reload(TList& list) {
    list.Refresh();
}

}  // namespace

CTorvelDoc::CTorvelDoc()
    : m_DataSession(std::make_unique<Device::CDataSession>(0)),
      m_FilteredSession(std::make_unique<Device::CFilteredDataSession>(0)),
      m_CarEvents(std::make_unique<Device::CCarEventsRef>()),
      m_Sessions(std::make_unique<Device::CDataSessionsRef>(-1, 0, 0.0, 0.0)),
      m_UserCars(-1),
      m_Notices(std::make_unique<QObject>()) {
    if (const QCoreApplication* app = QCoreApplication::instance()) m_Notices->moveToThread(app->thread());
    const System::TDateTime today = Helper::DatePart(Helper::Now());
    m_FromDate = today;
    m_ToDate = today.Val + (kMsPerDay - 1.0) / kMsPerDay;
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    config.SetCacheEnabled(true);
    config.AddObserver(this);
}

CTorvelDoc::~CTorvelDoc() {
    Config::CConfigMgr::Instance().RemoveObserver(this);
}

int CTorvelDoc::CarId() const {
    return m_DataSession ? m_DataSession->CarId() : -1;
}

std::vector<CTorvelDoc::TImpose> CTorvelDoc::Imposes() const {
    return m_Imposes;
}

void CTorvelDoc::Notify(unsigned char bits) {
    m_Changed = true;
    m_ChangeBits |= bits;
    if (m_Packet != 0) return;
    struct CClearPending {
        CTorvelDoc* Doc;
        ~CClearPending() {
            Doc->m_Changed = false;
            Doc->m_ChangeBits = 0;
        }
    } clear{this};
    // The set may change under every call below (observers and processed events attach and
    // detach), so the round walks a snapshot and asks the live set before each call.
    const std::set<IDocObserver*> snapshot = m_Observers;
    for (IDocObserver* observer : snapshot) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (IsAttached(observer)) observer->DocChanged(m_ChangeBits);
    }
}

void CTorvelDoc::NotifyCurrentPoint(int pointId, TfrmTorvelView* sender) {
    const std::set<IDocObserver*> snapshot = m_Observers;
    for (IDocObserver* observer : snapshot)
        if (IsAttached(observer)) observer->CurrentPointChanged(pointId, sender);
}

void CTorvelDoc::SetCurrentPoint(int pointId, TfrmTorvelView* sender) {
    m_CurrentPoint = pointId;
    NotifyCurrentPoint(pointId, sender);
}

void CTorvelDoc::EndUpdate(bool quiet) {
    if (m_Packet != 1) Log::WriteToLog("CTorvelDoc::EndUpdate warning. m_Packet = %d", m_Packet);
    if (m_Packet == 0) Log::WriteToLog("CTorvelDoc::EndUpdate error. m_Packet = %d", m_Packet);
    m_Packet = std::max(m_Packet - 1, 0);
    if (m_Changed && !quiet) Notify(PacketClosed);
}

void CTorvelDoc::SelectCar(int carId) {
    // A car that cannot be read (a lost link) leaves the current car whole, not half replaced.
    auto sessions = std::move(m_Sessions);
    auto series = std::move(m_DataSession);
    auto filtered = std::move(m_FilteredSession);
    auto events = std::move(m_CarEvents);
    try {
        m_Sessions = std::make_unique<Device::CDataSessionsRef>(carId, 0, 0.0, 0.0);
        m_DataSession = std::make_unique<Device::CDataSession>(m_FromDate, m_ToDate, carId, 0);
        ApplyTrackerParams(carId);
        m_FilteredSession = std::make_unique<Device::CFilteredDataSession>(m_DataSession.get());
        m_CarEvents = std::make_unique<Device::CCarEventsRef>(m_FromDate, m_ToDate, carId, 0, 0);
    } catch (...) {
        m_Sessions = std::move(sessions);
        m_DataSession = std::move(series);
        m_FilteredSession = std::move(filtered);
        m_CarEvents = std::move(events);
        throw;
    }
    Notify(CarSelected);
}

void CTorvelDoc::SelectSession(int sessionId) {
    if (!m_Sessions->IsLoaded()) m_Sessions->Refresh();
    Device::CDataSession listed;
    {
        SystemHelper::CCSGuard guard(m_Sessions->Lock());
        auto it = m_Sessions->Find(sessionId);
        if (it == m_Sessions->End()) return;
        listed = *it;
    }
    // A series moved to or from the archive keeps its reception but its points now lie in the
    // other table: a copy read before the move would read (and filter) the wrong one.
    const bool same = m_DataSession && m_DataSession->Id() == sessionId &&
                      IsSameReception(m_DataSession->RecvDate(), listed.RecvDate()) &&
                      m_DataSession->IsArc() == listed.IsArc();
    if (!same) {
        m_FromDate = listed.FromDate();
        m_ToDate = listed.ToDate();
        m_DataSession = std::make_unique<Device::CDataSession>(listed);
        ApplyTrackerParams(CarId());
        m_FilteredSession = std::make_unique<Device::CFilteredDataSession>(m_DataSession.get());
        m_CarEvents =
            std::make_unique<Device::CCarEventsRef>(m_FromDate, m_ToDate, listed.CarId(), listed.DeviceId(), sessionId);
    }
    Notify(SessionSelected);
}

void CTorvelDoc::SetPeriod(const System::TDateTime& from, const System::TDateTime& to) {
    m_FromDate = from;
    m_ToDate = to;
    m_DataSession->SetPeriod(from, to);
    m_FilteredSession->SetPeriod(from, to);
    m_CarEvents = std::make_unique<Device::CCarEventsRef>(from, to, CarId(), 0, 0);
    Notify(PeriodChanged);
}

void CTorvelDoc::RefreshSessions(int carId, const System::TDateTime& from, const System::TDateTime& to) {
    m_Sessions = std::make_unique<Device::CDataSessionsRef>(carId, 0, from, to);
    m_Sessions->Refresh();
    Notify(SessionsRefreshed);
}

void CTorvelDoc::Refresh() {
    FollowArchive();
    Reload(*m_DataSession);
    Reload(*m_FilteredSession);
    Reload(*m_CarEvents);
    Notify(AllChanged);
}

void CTorvelDoc::FollowArchive() {
    if (m_DataSession->Id() == 0) return;
    Device::CDataSessionsRef stored(m_DataSession->CarId(), m_DataSession->DeviceId(), 0.0, 0.0);
    stored.Refresh();
    SystemHelper::CCSGuard guard(stored.Lock());
    const auto it = stored.Find(m_DataSession->Id());
    if (it == stored.End()) return;
    m_DataSession->SetArc(it->IsArc());
    m_FilteredSession->SetArc(it->IsArc());
}

void CTorvelDoc::OnConfigChanged() {
    if (OnUiThread()) {
        ApplyConfigChange();
        return;
    }
    // A worker (the import's new car, the replication loader, the task worker) never runs the
    // windows' answers, nor waits for them.
    if (m_ConfigNoticeQueued.exchange(true)) return;
    Helper::PostOutsideReportBuild(m_Notices.get(), [this] {
        m_ConfigNoticeQueued = false;
        ApplyConfigChange();
    });
}

void CTorvelDoc::ApplyConfigChange() {
    if (m_FilteredSession->IsLoaded()) Reload(*m_FilteredSession);
    Notify(ParamsChanged);
}

void CTorvelDoc::ApplyTrackerParams(int carId) {
    Car::CCar car = m_UserCars.ById(carId);
    if (car.Id() == -1) return;
    Torvel::CTorvelsRef* trackers = car.Torvels();
    if (trackers->Count() > 0) m_DataSession->SetPins(static_cast<int>(trackers->Begin()->Inputs().RawPins));
}

void CTorvelDoc::AddImpose(const Device::CDataSession& series, const Config::TColor& colour) {
    Device::CDataSession copy(series);
    copy.Clear();
    m_Imposes.emplace_back(colour, std::move(copy));
    Notify(AllChanged);
}

void CTorvelDoc::ClearImposes() {
    m_Imposes.clear();
    Notify(AllChanged);
}

}  // namespace Torvel
