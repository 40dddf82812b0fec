// The record sink's event and period operations, and the write side of the import: derived
// switch-off events, shifts, de-duplication against stored data, series, points and events;
// and the re-import of stored series.
#include "calccore/import/InputDataAlg.h"

#include "calccore/devicefiles/RecordSink.h"
#include "calccore/import/DomainAdditions.h"
#include "calccore/import/ImportObserver.h"
#include "calccore/import/StoredSeries.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/measurement/DeviceDataTable.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/Trap/Trap.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace Alg {

namespace {

constexpr double kNoDate = DeviceFiles::kNoDate;
constexpr double kFarDate = DeviceFiles::kFarDate;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kHalfMs = 0.5 / 86400000.0;

bool SameTime(const System::TDateTime& a, const System::TDateTime& b) {
    return std::fabs(a.Val - b.Val) < kHalfMs;
}

// Duplicate against stored data: the row id and the receive time do not count (a re-sent
// point is the same measurement whenever it arrived).
bool IsDuplicate(const Device::CDeviceData& stored, const Device::CDeviceData& point) {
    Device::CDeviceData b(point);
    b.SetRecvDate(stored.RecvDate());
    return stored.IsEqualValues(b);
}

bool IsDuplicate(const Device::CCarEvent& stored, const Device::CCarEvent& event) {
    return SameTime(stored.EventDate(), event.EventDate()) && stored.EventType() == event.EventType() &&
           stored.Artificial() == event.Artificial();
}

const System::TDateTime& TimeOf(const Device::CDeviceData& p) {
    return p.Time();
}

// Merge walk of a sorted list against the sorted stored rows.
template <class T, class Stored>
void RemoveStored(std::list<T>& items, Stored& stored) {
    auto s = stored.begin();
    for (auto n = items.begin(); n != items.end();) {
        bool removed = false;
        while (true) {
            if (s == stored.end()) break;
            if (IsDuplicate(*s, *n)) {
                n = items.erase(n);
                ++s;
                removed = true;
                break;
            }
            if (SameTime(TimeOf(*s), TimeOf(*n))) {
                n->SetId(s->Id());
                break;
            }
            if (TimeOf(*s).Val > TimeOf(*n).Val) break;
            ++s;
        }
        if (!removed) ++n;
    }
}

// A switched-off car: no way made, no fuel used, engine off.
void SetSwitchedOff(Device::CDeviceData& point) {
    point.SetPath(0);
    point.SetRawValue(2, 0);
    point.SetRawValue(5, 0);
    point.SetGasLeading(0);
    point.SetEngine(false);
}

Device::CDeviceData ZeroPointAfter(const Device::CDeviceData& p) {
    Device::CDeviceData copy = p.CopyAsNew();
    copy.SetTime(p.Time().Val + kSecond);
    SetSwitchedOff(copy);
    return copy;
}

Device::CCarEvent MakeEvent(Device::CCarEvent::enuEventType type, const System::TDateTime& t, int artificial) {
    Device::CCarEvent e(0);
    e.SetEventType(type);
    e.SetEventDate(t);
    e.SetArtificial(artificial);
    return e;
}

std::string ShortText(const System::TDateTime& t) {
    const Helper::DateTimeParts d = Helper::DecodeDateTime(t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d", d.Day, d.Month, d.Year % 100, d.Hour, d.Minute,
                  d.Second);
    return text;
}

}  // namespace

void CInputDataAlg::AddEvent(const Device::CCarEvent::enuEventType type, const System::TDateTime& time,
                             const bool addPoint, const bool artificial) {
    const Device::CCarEvent event = MakeEvent(type, time, artificial ? 1 : 0);
    if (m_Events.empty() || m_Events.back() != event) m_Events.push_back(event);
    m_LoadFrom = std::min(m_LoadFrom.Val, time.Val);
    m_LoadTo = std::max(m_LoadTo.Val, time.Val);
    if (addPoint && !m_Data.empty()) {
        Device::CDeviceData copy = m_Data.back().CopyAsNew();
        copy.SetTime(time);
        if (type == Device::CCarEvent::evIgnitionOff || type == Device::CCarEvent::evPowerOff) SetSwitchedOff(copy);
        m_Data.push_back(copy);
    }
}

void CInputDataAlg::CalcDateLimits() {
    m_LoadFrom = kFarDate;
    m_LoadTo = kNoDate;
    for (const Device::CCarEvent& e : m_Events) {
        m_LoadFrom = std::min(m_LoadFrom.Val, e.EventDate().Val);
        m_LoadTo = std::max(m_LoadTo.Val, e.EventDate().Val);
    }
    for (const Device::CDeviceData& p : m_Data) {
        m_LoadFrom = std::min(m_LoadFrom.Val, p.Time().Val);
        m_LoadTo = std::max(m_LoadTo.Val, p.Time().Val);
    }
}

System::TDateTime CInputDataAlg::BeginPeriod(const System::TDateTime& time) {
    return m_TimeScheme->PeriodBegin(time);
}

System::TDateTime CInputDataAlg::EndPeriod(const System::TDateTime& time) {
    return m_TimeScheme->PeriodEnd(time);
}

System::TDateTime CInputDataAlg::LastDataDate() {
    Device::CDataSessionsRef sessions(m_Device.CarId(), m_Device.Id(), 0, 0);
    sessions.Refresh();
    System::TDateTime last = kNoDate;
    for (auto it = sessions.Begin(); it != sessions.End(); ++it) last = std::max(last.Val, it->ToDate().Val);
    return last;
}

int CInputDataAlg::LastLiveSession(int carId, const System::TDateTime& until) {
    Device::CDataSession last(0, 0, carId, 0);
    last.SetLiveOnly(true);
    last.LoadPrevPoints(until.Val + 1.0 / 86400000.0, 1);
    if (last.Begin() == last.End()) return 0;
    Device::CDataSessionsRef sessions(carId, 0, 0, 0);
    sessions.SelectByPoint(last.Begin()->Id(), carId);
    return sessions.SessionId();
}

void CInputDataAlg::AddLimitedEvents() {
    m_Events.sort();
    m_Data.sort();
    if (m_Data.empty()) return;
    Device::CCarEvent last = MakeEvent(Device::CCarEvent::evUndefined, 0, 0);
    auto e = m_Events.begin();
    auto prev = m_Data.begin();
    for (auto p = std::next(prev); p != m_Data.end(); prev = p, ++p) {
        if (p->Time().Val - prev->Time().Val <= prev->TimePeriod() * kSecond + kSecond) continue;
        for (; e != m_Events.end(); ++e) {
            last = *e;
            if (e->EventDate().Val >= p->Time().Val) break;
        }
        if (last.EventType() != Device::CCarEvent::evPowerOn && last.EventType() != Device::CCarEvent::evIgnitionOn)
            continue;
        const auto type = prev->Engine() && last.EventType() != Device::CCarEvent::evPowerOn
                              ? Device::CCarEvent::evIgnitionOff
                              : Device::CCarEvent::evPowerOff;
        m_Events.insert(e, MakeEvent(type, prev->Time().Val + kSecond, 2));
        m_Data.insert(p, ZeroPointAfter(*prev));
    }
    const Device::CDeviceData& tail = m_Data.back();
    m_Events.push_back(MakeEvent(tail.Engine() ? Device::CCarEvent::evIgnitionOff : Device::CCarEvent::evPowerOff,
                                 tail.Time().Val + kSecond, 2));
    m_Data.push_back(ZeroPointAfter(tail));
}

void CInputDataAlg::WriteData() {
    m_Events.sort();
    m_Events.unique();
    m_Data.sort();
    m_Data.unique();
    m_Total += static_cast<int>(m_Events.size() + m_Data.size());
    Device::CCarEvent last = m_Events.empty() ? MakeEvent(Device::CCarEvent::evUndefined, 0, 0) : m_Events.front();
    auto e = m_Events.begin();
    auto p = m_Data.begin();
    // Only the shifts that hold data are visited: the next shift starts at the next element.
    while (e != m_Events.end() || p != m_Data.end()) {
        const double next = std::min(e != m_Events.end() ? e->EventDate().Val : kFarDate * 2,
                                     p != m_Data.end() ? p->Time().Val : kFarDate * 2);
        const System::TDateTime end = EndPeriod(next);
        TPoints points;
        TEvents events;
        double from = kFarDate * 2, to = kNoDate * 2;
        for (; e != m_Events.end() && e->EventDate().Val < end.Val; ++e) {
            events.push_back(*e);
            from = std::min(from, e->EventDate().Val);
            to = std::max(to, e->EventDate().Val);
        }
        for (; p != m_Data.end() && p->Time().Val < end.Val; ++p) {
            points.push_back(*p);
            from = std::min(from, p->Time().Val);
            to = std::max(to, p->Time().Val);
        }
        if (!m_TrackerFormat && !points.empty() &&
            (events.empty() || points.front().Time().Val < events.front().EventDate().Val)) {
            if (!events.empty() && events.front().EventType() == last.EventType()) {
                events.front().SetEventDate(points.front().Time());
            } else if (!m_Events.empty()) {
                Device::CCarEvent carried = last;
                carried.SetId(0);
                carried.SetEventDate(points.front().Time());
                carried.SetArtificial(3);
                events.push_front(carried);
            }
        }
        if (!events.empty()) last = events.back();
        // An archived stretch is a closed part of the car's history: what the data hold of it
        // (and the shift's derived rows there) is not written, and a shift left with nothing
        // gets no series.
        if (!m_Closed.Empty() && DropClosed(points, events) > 0 && points.empty() && events.empty()) {
            OnInsertData(0, 0, nullptr);
            if (m_Abort) break;
            continue;
        }
        if (!m_Closed.Empty() && (!points.empty() || !events.empty())) {
            from = kFarDate * 2;
            to = kNoDate * 2;
            for (const Device::CCarEvent& ev : events) {
                from = std::min(from, ev.EventDate().Val);
                to = std::max(to, ev.EventDate().Val);
            }
            for (const Device::CDeviceData& pt : points) {
                from = std::min(from, pt.Time().Val);
                to = std::max(to, pt.Time().Val);
            }
        }
        WriteToDB(from, to, points, events);
        if (m_Abort) break;
    }
}

bool CInputDataAlg::IsOwnTime(double t) const {
    if (!m_OwnTimesKnown) return true;
    const auto at = std::lower_bound(m_OwnTimes.begin(), m_OwnTimes.end(), t - kHalfMs);
    return at != m_OwnTimes.end() && *at <= t + kHalfMs;
}

int CInputDataAlg::DropClosed(TPoints& points, TEvents& events) const {
    const auto closed = [this](const System::TDateTime& t, int id) { return !(m_ReImport && id) && m_Closed.Contains(t); };
    const std::size_t before = points.size();
    points.remove_if([&](const Device::CDeviceData& p) { return closed(p.Time(), p.Id()); });
    const int dropped = static_cast<int>(before - points.size());
    const std::size_t eventsBefore = events.size();
    events.remove_if([&](const Device::CCarEvent& e) { return closed(e.EventDate(), e.Id()); });
    return dropped + static_cast<int>(eventsBefore - events.size());
}

void CInputDataAlg::WriteToDB(const System::TDateTime& from, const System::TDateTime& to, const TPoints& points,
                              const TEvents& events) {
    TPoints P = points;
    TEvents E = events;
    const System::TDateTime to1 = to.Val + kSecond;
    // The receive time tells when a series last got points, identical ones sent again included:
    // one whose chunk brings no point of the shift keeps its own, and so does one whose chunk
    // holds only the stored neighbours the reader took into its run.
    const bool received = std::any_of(points.begin(), points.end(), [&](const Device::CDeviceData& p) {
        return p.Time().Val >= from.Val && p.Time().Val < to1.Val && IsOwnTime(p.Time().Val);
    });
    // All of it is stored already (the same file again): no row changes but the receive time of
    // the shift's series. A batch of such shifts still answers a break in each of them.
    bool renewOnly = false;
    if (!m_ReImport) {
        RemoveDupsData(&P);
        RemoveDupsEvents(&E);
        renewOnly = P.empty() && E.empty();
        if (renewOnly && !received) {
            OnInsertData(0, 0, nullptr);
            return;
        }
    }
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    transaction->Start();
    const int carId = m_Device.CarId(), deviceId = m_Device.Id();
    const System::TDateTime end = EndPeriod(from);
    Device::CDataSession session(from, to, carId, deviceId);
    // An archived series keeps its rows in the archive: the shift's points go to a live series.
    Device::CDataSessionsRef stored(carId, deviceId, BeginPeriod(from), end);
    stored.SetLiveOnly(true);
    stored.Refresh();
    bool found = false;
    for (auto it = stored.End(); it != stored.Begin();) {
        --it;
        if (SameTime(EndPeriod(it->FromDate()), end)) {
            session = *it;
            found = true;
            break;
        }
    }
    if (renewOnly) {
        // Stored points without a live series of this shift (an archived one holds them): nothing
        // to stamp, and no empty series is made for them. No data changed: the series is not
        // marked changed, and the car shows no new data.
        if (found) {
            session.SetRecvDate(Helper::Now());
            stored.UpdateItem(session);
            transaction->Commit();
        }
        OnInsertData(0, 0, nullptr);
        return;
    }
    const System::TDateTime storedFirst = session.FromDate();
    if (!found || received) session.SetRecvDate(Helper::Now());
    if (!found) {
        stored.InsertItem(session);
    } else {
        const int id = session.Id();
        session.SetPeriod(std::min(session.FromDate().Val, from.Val), std::max(session.ToDate().Val, to.Val));
        session.SetId(id);
        stored.UpdateItem(session);
    }

    const bool packet = P.size() > 3;
    const int count = static_cast<int>(P.size());
    int index = 0;
    bool stop = false;
    // P is this chunk's own copy: a returning insert may stamp the new id on it.
    for (Device::CDeviceData& point : P) {
        OnInsertData(index++, count, &stop);
        if (stop) break;
        if (point.Time().Val < from.Val) continue;
        if (point.Time().Val >= to1.Val) break;
        if (point.Id())
            session.UpdateRow(point, transaction.get(), packet);
        else
            session.InsertRow(point, transaction.get(), packet);
    }
    session.TouchLastChanged(transaction.get());
    OnInsertData(count, count, &stop);
    if (m_Abort) return;

    System::TDateTime efrom = from;
    if (found && !E.empty()) {
        // The state stored before the first event still to write: the series' own events from
        // its stored start. Not the state at the chunk's start: the events between the two are
        // stored already (duplicates left E), and a state taken before them would let a new
        // event that merely repeats an older one be skipped.
        const System::TDateTime until = E.front().EventDate().Val - 0.5 / 86400000.0;
        Device::CCarEventsRef before(storedFirst, until, carId, deviceId, session.Id());
        if (before.Count() > 0) {
            Device::CCarEvent state = *std::prev(before.End());
            for (const Device::CCarEvent& ev : E) {
                if (ev.EventDate().Val < efrom.Val) continue;
                if (ev.EventType() != state.EventType() || ev.Artificial() != state.Artificial()) break;
                efrom = ev.EventDate().Val + kSecond;
            }
        }
    }
    Device::CCarEventsRef eventsRef(from, to, carId, deviceId, session.Id());
    const int eventCount = static_cast<int>(E.size());
    index = 0;
    for (Device::CCarEvent& ev : E) {
        OnInsertEvent(index++, eventCount);
        if (ev.EventDate().Val < efrom.Val) continue;
        if (ev.EventDate().Val >= to1.Val) break;
        if (ev.Id())
            eventsRef.UpdateRow(ev, transaction.get());
        else
            eventsRef.InsertRow(ev, transaction.get());
    }
    OnInsertEvent(eventCount, eventCount);
    m_WrittenSeries.insert(session.Id());
    if (m_SessionId == 0) m_SessionId = session.Id();
    transaction->Commit();
    m_WrittenChunks.push_back({ShortText(from), ShortText(to), static_cast<int>(P.size()), static_cast<int>(E.size())});
}

void CInputDataAlg::TellWrittenChunks(const bool committed) {
    if (committed) {
        for (const CWrittenChunk& c : m_WrittenChunks)
            Log::WriteToLog("%s - %s: Загружено %d точек данных, %d событий", c.From.c_str(), c.To.c_str(), c.Points,
                            c.Events);
    } else if (!m_WrittenChunks.empty()) {
        int points = 0, events = 0;
        for (const CWrittenChunk& c : m_WrittenChunks) {
            points += c.Points;
            events += c.Events;
        }
        Log::WriteToLog("%s - %s: запись отменена, не сохранено %d точек данных, %d событий",
                        m_WrittenChunks.front().From.c_str(), m_WrittenChunks.back().To.c_str(), points, events);
    }
    m_WrittenChunks.clear();
}

void CInputDataAlg::TrimSeries() {
    std::set<int> series = m_WrittenSeries;
    const int carId = m_Device.CarId();
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    transaction->Start();
    // A gap mark taken back (the data after it came) may have been the end of its series.
    if (m_Stored && !m_Stored->RemovedTimes().empty()) {
        const auto [low, high] =
            std::minmax_element(m_Stored->RemovedTimes().begin(), m_Stored->RemovedTimes().end(),
                                [](const System::TDateTime& a, const System::TDateTime& b) { return a.Val < b.Val; });
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL(
            "select IDs from DataSessions where CarId = :CarId and FirstDate <= :High and LastDate >= :Low "
            "and ArcTime is null");
        q.ParamByName("CarId").SetAsInteger(carId);
        q.ParamByName("Low").SetAsDateTime(low->Val - 2 * kHalfMs);
        q.ParamByName("High").SetAsDateTime(high->Val + 2 * kHalfMs);
        for (q.ExecQuery(); !q.Eof(); q.Next()) series.insert(q.Fields(0).AsInteger());
        q.Close();
    }
    const std::string table = Device::DeviceDataTableName(carId);
    TIBSQL read(transaction->IBTransaction());
    read.SetSQL("select s.FirstDate, s.LastDate, "
                "(select min(d.MeasureTime) from " + table + " d where d.SessionId = s.IDs), "
                "(select max(d.MeasureTime) from " + table + " d where d.SessionId = s.IDs), "
                "(select min(e.EventDate) from CarEvents e where e.SessionId = s.IDs), "
                "(select max(e.EventDate) from CarEvents e where e.SessionId = s.IDs) "
                "from DataSessions s where s.IDs = :IDs and s.ArcTime is null");
    TIBSQL update(transaction->IBTransaction());
    update.SetSQL("update DataSessions set FirstDate = :FirstDate, LastDate = :LastDate where IDs = :IDs");
    for (int id : series) {
        read.ParamByName("IDs").SetAsInteger(id);
        read.ExecQuery();
        if (read.Eof()) {
            read.Close();
            continue;
        }
        double first = kFarDate * 2, last = kNoDate * 2;
        for (int column = 2; column < 6; ++column) {
            if (read.Fields(column).IsNull()) continue;
            const double t = read.Fields(column).AsDateTime().Val;
            first = std::min(first, t);
            last = std::max(last, t);
        }
        const double storedFirst = read.Fields(0).AsDateTime().Val, storedLast = read.Fields(1).AsDateTime().Val;
        read.Close();
        // A series without rows is left as it is.
        if (first > last || (SameTime(first, storedFirst) && SameTime(last, storedLast))) continue;
        Log::WriteToLog("[%s]: Серия %d: %s - %s вместо %s - %s", "CInputDataAlg::TrimSeries", id,
                        ShortText(first).c_str(), ShortText(last).c_str(), ShortText(storedFirst).c_str(),
                        ShortText(storedLast).c_str());
        update.ParamByName("FirstDate").SetAsDateTime(first);
        update.ParamByName("LastDate").SetAsDateTime(last);
        update.ParamByName("IDs").SetAsInteger(id);
        update.ExecQuery();
    }
    transaction->Commit();
}

void CInputDataAlg::RemoveDupsData(TPoints* points) {
    if (points->empty()) return;
    // The car's stored points of the span through the one read: live and archived, the archived
    // ones marked. The reader of this flush may have read them already.
    std::list<Device::CDeviceData> rows;
    if (!m_Stored || !m_Stored->LoadedPoints(m_Device.CarId(), points->front().Time(), points->back().Time(), rows)) {
        Device::CDataSession stored(points->front().Time(), points->back().Time(), m_Device.CarId(), 0);
        rows.assign(stored.Begin(), stored.End());
    }
    // A moment the archive holds is stored: the import writes the live tables only and never
    // rewrites the archive, so a point at an archived moment would only stand there twice.
    std::vector<double> archived;
    for (const Device::CDeviceData& p : rows)
        if (p.IsArchived()) archived.push_back(p.Time().Val);
    if (!archived.empty()) {
        std::sort(archived.begin(), archived.end());
        points->remove_if([&](const Device::CDeviceData& n) {
            const auto at = std::lower_bound(archived.begin(), archived.end(), n.Time().Val - kHalfMs);
            return at != archived.end() && *at < n.Time().Val + kHalfMs;
        });
        // Only live rows may be taken over.
        rows.remove_if([](const Device::CDeviceData& p) { return p.IsArchived(); });
    }
    RemoveStored(*points, rows);
}

void CInputDataAlg::RemoveDupsEvents(TEvents* events) {
    if (events->empty()) return;
    Device::CCarEventsRef stored(events->front().EventDate(), events->back().EventDate(), m_Device.CarId(),
                                 m_Device.Id(), 0);
    std::list<Device::CCarEvent> rows(stored.Begin(), stored.End());
    rows.sort();
    // An event has no values besides its kind: one at a stored moment that differs from every
    // stored event there is new and never takes over a stored row (several kinds may share a
    // moment, and taking a row would overwrite one of them).
    auto s = rows.begin();
    for (auto n = events->begin(); n != events->end();) {
        while (s != rows.end() && s->EventDate().Val < n->EventDate().Val && !SameTime(s->EventDate(), n->EventDate()))
            ++s;
        bool duplicate = false;
        for (auto k = s; k != rows.end() && SameTime(k->EventDate(), n->EventDate()); ++k) {
            if (IsDuplicate(*k, *n)) {
                duplicate = true;
                if (k == s)
                    s = rows.erase(k);
                else
                    rows.erase(k);
                break;
            }
        }
        if (duplicate) {
            n = events->erase(n);
        } else {
            ++n;
        }
    }
}

bool CInputDataAlg::OnInsertData(const int index, const int count, bool* abort) {
    Report(m_Position + index, "Вставка данных", m_Total);
    if (index == count) m_Position += count;
    if (abort) *abort = m_Abort;
    return m_Abort;
}

void CInputDataAlg::OnInsertEvent(const int index, const int count) {
    OnInsertData(index, count, &m_Abort);
}

void CInputDataAlg::ReImportFromDB(const int carId, const System::TDateTime& from, const System::TDateTime& to,
                                   IImportObserver* observer) {
    m_Observer = observer;
    m_Abort = false;
    m_ArchivedLeft = 0;
    Report(0, "Подготовка данных", 1);
    if (m_Abort) return;
    try {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->WriteTransaction();
        transaction->Start();
        m_TrackerFormat = false;
        Torvel::CTorvelsRef trackers(carId);
        for (auto t = trackers.Begin(); t != trackers.End(); ++t) {
            Clear();
            m_TimeScheme = std::make_unique<TimeScheme::CTimeScheme>(carId);
            // Rows made afresh (switch-off events, carried states) never land in the archive.
            m_Closed = CArchivedStretches::Load(carId, m_TimeScheme.get());
            m_Position = 0;
            m_Device = *t;
            // Each tracker by its own identifier: a tracker-format neighbour must not keep the
            // switch-off events of an older-format tracker from being made again.
            m_TrackerFormat = Torvel::HasDayFolderPrefix(t->Identifier());
            // An archived series is left as it is: its points are in the archive, which the
            // rewrite (updates of the live tables by row id) cannot reach.
            Device::CDataSessionsRef sessions(carId, t->Id(), from, to);
            sessions.SetLiveOnly(true);
            sessions.Refresh();
            m_Total = sessions.Count() + 1;
            std::vector<Device::CDataSession> parked;
            for (auto s = sessions.Begin(); s != sessions.End(); ++s) {
                ++m_Position;
                Report(m_Position, "Загрузка данных", m_Total);
                std::set<double> dropped;
                Device::CCarEventsRef events(0, 0, -1, 0, s->Id());
                for (auto ev = events.Begin(); ev != events.End(); ++ev) {
                    if (ev->Artificial() == 3) continue;
                    if (ev->Artificial() == 2) {
                        dropped.insert(ev->EventDate().Val);
                        continue;
                    }
                    m_Events.push_back(*ev);
                    m_LoadFrom = std::min(m_LoadFrom.Val, ev->EventDate().Val);
                    m_LoadTo = std::max(m_LoadTo.Val, ev->EventDate().Val);
                }
                Device::CDataSession series(*s);
                for (auto p = series.Begin(); p != series.End(); ++p) {
                    if (dropped.count(p->Time().Val)) continue;
                    m_Data.push_back(*p);
                    m_LoadFrom = std::min(m_LoadFrom.Val, p->Time().Val);
                    m_LoadTo = std::max(m_LoadTo.Val, p->Time().Val);
                    m_IntervalSecs = std::max(m_IntervalSecs, p->TimePeriod());
                    m_Interval = std::max(m_Interval.Val, p->TimePeriod() * kSecond);
                }
                parked.push_back(*s);
            }
            // Park the old series far in the future so the writing cannot pick them as the
            // series of a shift; they go once the data are written again.
            const double park = std::max(EndPeriod(m_LoadTo).Val, kFarDate) + kSecond;
            for (Device::CDataSession& s : parked) {
                const int id = s.Id();
                s.SetPeriod(park, park);
                s.SetId(id);
                sessions.UpdateItem(s);
            }
            if (!m_TrackerFormat) AddLimitedEvents();
            m_ReImport = true;
            WriteData();
            // An abort leaves everything as it was: the transaction is not committed.
            if (m_Abort) {
                TellWrittenChunks(false);
                return;
            }
            ++m_Position;
            Report(m_Position, "Данные записаны", m_Total);
            for (const Device::CDataSession& s : parked) sessions.RemoveItem(s);
        }
        // What the period holds in archived days stays as it was: the caller tells it.
        Device::CDataSession archived(from, to, carId, 0);
        archived.SetPeriodPoints(Device::EPeriodPoints::Archived);
        TIBSQL count(transaction->IBTransaction());
        count.SetSQL(std::vector<std::string>{" select count(*) from ", archived.TableName(), " where 1 = 1 "});
        archived.AppendConditions(&count);
        archived.BindConditions(&count);
        count.ExecQuery();
        const int left = static_cast<int>(count.Fields(0).AsInt64());
        count.Close();
        transaction->Commit();
        TellWrittenChunks(true);
        m_ArchivedLeft = left;
    } catch (...) {
        TellWrittenChunks(false);
        Report(1, "Ошибка при вставке", 1);
        SystemHelper::WriteTrap("CInputDataAlg::ReImportFromDB");
        throw;
    }
    Report(2, "Завершение работы", 2);
}

}  // namespace Alg
