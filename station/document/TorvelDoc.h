#pragma once
// Torvel::CTorvelDoc: the one document of TorvelStation. It holds what the operator looks at
// (car, period, stored series, points, events, the car's series list, current point, imposed
// tracks) and tells its observers (Torvel::IDocObserver) about every change by change bits.
// Report plug-ins in the same process reach the executable's instance through the exported
// cell Torvel::g_TorvelDoc.
//
// User-interface thread only, except OnConfigChanged: a settings' notice of another thread is
// queued to the user-interface thread (notices queued meanwhile make one round). Notify lets the application process pending events before each
// observer, so a round may nest: a notification requested inside a round runs a whole round at
// once (unless a packet is open) and the outer round goes on with the bits as they are then.
#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Config/ConfigObserver.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Singleton/Cells.h"
#include "foundation/Singleton/Singleton.h"
#include "foundation/Torvel/DocObserver.h"
#include "platform/system/DateTime.h"

#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QObject;

namespace Device {
class CDataSession;
class CFilteredDataSession;
class CCarEventsRef;
class CDataSessionsRef;
}  // namespace Device

namespace Torvel {

class TfrmTorvelView;

class CTorvelDoc : public zrx::SingletonHolder<CTorvelDoc>, public Config::IConfigObserver {
public:
    // Change bits handed to IDocObserver::DocChanged.
    enum : unsigned char {
        ParamsChanged = 1,
        SessionSelected = 2,
        CarSelected = 4,
        PeriodChanged = 8,
        PacketClosed = 16,
        SessionsRefreshed = 32,
        AllChanged = 255,
    };

    using TImpose = std::pair<Config::TColor, Device::CDataSession>;

    // Programs use Instance(); tests may make their own.
    CTorvelDoc();
    virtual ~CTorvelDoc();
    CTorvelDoc(const CTorvelDoc&) = delete;
    CTorvelDoc& operator=(const CTorvelDoc&) = delete;

    // --- Config::IConfigObserver ---
    // Any thread: off the user-interface thread the answer is queued to it.
    void OnConfigChanged() override;
    void OnConfigBeginUpdate() override {}
    void OnConfigEndUpdate() override {}

    // --- accessors ---
    Device::CDataSession* DataSession() const { return m_DataSession.get(); }
    Device::CFilteredDataSession* FilteredDataSession() const { return m_FilteredSession.get(); }
    Device::CCarEventsRef* CarEvents() const { return m_CarEvents.get(); }
    Device::CDataSessionsRef* DataSessions() const { return m_Sessions.get(); }
    Car::CUserCarsRef& UserCars() { return m_UserCars; }
    int CarId() const;
    System::TDateTime FromDate() const { return m_FromDate; }
    System::TDateTime ToDate() const { return m_ToDate; }
    int CurrentPoint() const { return m_CurrentPoint; }
    // A copy: changing it changes nothing here.
    std::vector<TImpose> Imposes() const;
    bool IsAttached(IDocObserver* observer) const { return m_Observers.count(observer) != 0; }
    int PacketCount() const { return m_Packet; }

    // --- observers ---
    void Attach(IDocObserver* observer) { m_Observers.insert(observer); }
    void Detach(IDocObserver* observer) { m_Observers.erase(observer); }

    // --- selection ---
    void SelectCar(int carId);
    void SelectSession(int sessionId);
    void SetPeriod(const System::TDateTime& from, const System::TDateTime& to);
    void RefreshSessions(int carId, const System::TDateTime& from, const System::TDateTime& to);
    // Reads the data session, the filtered series and the car events again as stored now (a
    // chosen series from the table that holds its points now, live or archive) and tells every
    // observer that everything changed.
    void Refresh();
    void SetCurrentPoint(int pointId, TfrmTorvelView* sender);

    // --- update packets ---
    void BeginUpdate() { ++m_Packet; }
    void EndUpdate(bool quiet);

    // --- imposed tracks ---
    void AddImpose(const Device::CDataSession& series, const Config::TColor& colour);
    void ClearImposes();

private:
    void ApplyConfigChange();
    void Notify(unsigned char bits);
    void NotifyCurrentPoint(int pointId, TfrmTorvelView* sender);
    void ApplyTrackerParams(int carId);
    // A chosen series moved to or from the archive since it was read is read from its new table.
    void FollowArchive();

    std::unique_ptr<Device::CDataSession> m_DataSession;
    std::unique_ptr<Device::CFilteredDataSession> m_FilteredSession;
    std::unique_ptr<Device::CCarEventsRef> m_CarEvents;
    std::unique_ptr<Device::CDataSessionsRef> m_Sessions;
    int m_CurrentPoint = 0;
    System::TDateTime m_FromDate;
    System::TDateTime m_ToDate;
    std::set<IDocObserver*> m_Observers;
    int m_Packet = 0;
    bool m_Changed = false;
    unsigned char m_ChangeBits = 0;
    std::vector<TImpose> m_Imposes;
    Car::CUserCarsRef m_UserCars;
    // Lives on the user-interface thread; queued settings' notices die with it.
    std::unique_ptr<QObject> m_Notices;
    std::atomic<bool> m_ConfigNoticeQueued{false};
};

}  // namespace Torvel
