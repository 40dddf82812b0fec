#pragma once
// Device::CCarEventsRef: the events of table CarEvents of a car (-1: every car), a series
// (0: every series) and a period, ordered by car, time and kind, with an index of their kinds
// by time in which events at one moment get keys 1 ms apart.
//
// Thread: a list is loaded and cleared by one thread at a time (the time index is changed
// outside the list's lock).
#include "domain/measurement/CarEvent.h"
#include "foundation/Domain/DomainsList.h"
#include "platform/system/DateTime.h"

#include <list>
#include <map>
#include <utility>

class TIBSQL;

namespace DB {
class CTransaction;
}

namespace Device {

struct CDateTimeLess {
    bool operator()(const System::TDateTime& a, const System::TDateTime& b) const { return a.Val < b.Val; }
};

class CCarEventsRef : public Domain::CDomainsList<CCarEvent> {
public:
    using TTimeIndex = std::map<System::TDateTime, CCarEvent::enuEventType, CDateTimeLess>;

    CCarEventsRef();
    CCarEventsRef(const System::TDateTime& from, const System::TDateTime& to, int carId, int deviceId, int sessionId);
    ~CCarEventsRef() override = default;

    // Own transactions; InsertToDB gives the event its new id.
    void InsertToDB(CCarEvent* event) override;
    void RemoveFromDB(const CCarEvent& event) override;
    void UpdateDB(const CCarEvent& event) override;
    void RefreshFromDB() override;
    void Clear() override;

    // In the caller's transaction. The row takes the list's car and series; a list of every
    // car (-1) writes the car of the event's series.
    void InsertRow(CCarEvent& event, DB::CTransaction* transaction);
    void UpdateRow(const CCarEvent& event, DB::CTransaction* transaction);

    // CalcCore's build only (defined in calccore/import/DomainAdditions.cpp).
    class IInsertListObserver {
    public:
        virtual void OnInsertEvent(int index, int count) = 0;

    protected:
        ~IInsertListObserver() = default;
    };
    // Writes the events of [from, to) of a time-ordered list in the caller's transaction (an
    // event with an id updates its row, one without inserts a new row); the first event at
    // or after `to` ends the walk. The list is not changed. The observer (may be null) hears
    // (index, count) before each event and (count, count) at the end.
    void InsertList(const std::list<CCarEvent>& events, DB::CTransaction* transaction, const System::TDateTime& from,
                    const System::TDateTime& to, IInsertListObserver* observer);
    // Replaces the items by the newest event of either kind of each pair stored before the
    // moment, within the list's filters; the list then counts as loaded (also for no pairs).
    void LoadLastEventsBefore(const System::TDateTime& moment,
                              const std::list<std::pair<CCarEvent::enuEventType, CCarEvent::enuEventType>>& kindPairs);

    void AppendConditions(TIBSQL* statement) const;
    void BindConditions(TIBSQL* statement) const;
    void ReadRows(TIBSQL* statement);

    const TTimeIndex& TimeIndex() const { return m_TimeIndex; }
    int CarId() const { return m_CarId; }
    int DeviceId() const { return m_DeviceId; }
    int SessionId() const { return m_SessionId; }

private:
    int m_DeviceId = 0;
    int m_CarId = -1;
    System::TDateTime m_FromDate;
    System::TDateTime m_ToDate;
    TTimeIndex m_TimeIndex;
    int m_SessionId = 0;
};

}  // namespace Device
