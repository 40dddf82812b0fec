#pragma once
// Device::CDataSessionsRef: the catalogue of stored measurement series (rows of DataSessions)
// of a car, a tracker, a range of start times or one series id, each item a CDataSession
// without its points; writes single rows and tells cheaply whether its rows changed.
//
// Thread: a catalogue and its change test are used by one thread.
#include "domain/measurement/DataSession.h"
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <chrono>
#include <functional>

class TIBQuery;

namespace Device {

class CDataSessionsRef : public Domain::CDomainsList<CDataSession> {
public:
    // carId -999: every car; deviceId 0: every tracker; a date of 0: no bound on FirstDate.
    CDataSessionsRef(int carId, int deviceId, const System::TDateTime& from, const System::TDateTime& to);
    CDataSessionsRef(const CDataSessionsRef& other) = default;
    CDataSessionsRef& operator=(const CDataSessionsRef& other) = default;
    ~CDataSessionsRef() override = default;

    // Writes the catalogue's car and tracker; a catalogue of all cars (all trackers) writes the
    // series' own. The series gets the new id.
    void InsertToDB(CDataSession* series) override;
    void RemoveFromDB(const CDataSession& series) override;
    void UpdateDB(const CDataSession& series) override;
    void RefreshFromDB() override;

    // True when rows of the filter changed since the last load. Queries at most once per
    // 250 ms of the steady clock; in between it repeats the last answer.
    bool IsChanged();

    void AppendConditions(TIBQuery* query) const;

    // CalcCore's build only (defined in calccore/import/DomainAdditions.cpp).
    // Empties the list and points its filters at the series holding the point `dataId` of the
    // car's points table; the filters stay as they were when there is no such point.
    void SelectByPoint(int dataId, int carId);

    void SetSessionId(int id) { m_SessionId = id; }
    // Only the series in the live tables (no ArcTime): the writers of points never touch an
    // archived series, whose rows are in ArcDeviceData.
    void SetLiveOnly(bool liveOnly) { m_LiveOnly = liveOnly; }
    int CarId() const { return m_CarId; }
    int DeviceId() const { return m_DeviceId; }
    int SessionId() const { return m_SessionId; }
    const System::TDateTime& LastChanged() const { return m_LastChanged; }
    // The change threshold of IsChanged: rows stamped later than this count as changes.
    void SetLastChanged(const System::TDateTime& time) { m_LastChanged = time; }

    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock of the IsChanged throttle (tests); null restores the steady clock.
    void SetClock(TClock clock) { m_Clock = std::move(clock); }

private:
    std::chrono::steady_clock::time_point Now() const;
    void AddConditionLines(TIBQuery* query) const;
    void BindConditionParams(TIBQuery* query) const;

    int m_CarId;
    int m_DeviceId;
    System::TDateTime m_FromDate;
    System::TDateTime m_ToDate;
    int m_SessionId = 0;
    bool m_LiveOnly = false;
    System::TDateTime m_LastChanged;
    bool m_Checked = false;  // IsChanged has queried at least once
    std::chrono::steady_clock::time_point m_LastCheck;
    bool m_Changed = true;
    TClock m_Clock;
};

}  // namespace Device
