#pragma once
// Car::CLastCarsDataStorage: LiveBoard's worker. Reads, on its own thread and its own pooled
// connection, the newest point(s) of every watched car and keeps them for the window, which
// copies them once a second. Only reads the database.
//
// A pass asks each watched car, in order, whether one of its series changed after the newest
// point already read (one count query), and reads the points only then; passes are 500 ms
// apart. A database error never ends the thread: a car that cannot be read is logged and
// skipped, two in a row end the pass, which is retried after the pause (the pool reconnects a
// lost link); a pass that read no car is logged once per run of such passes (an outage), with
// its end; when no car could be read, Health() tells the window that what it shows may be
// stale; with no car watched, a pass reads nothing but tests the link, so the notice shows
// all the same. A stop cancels the statement in flight through the database layer.
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Helper/Thread.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "platform/system/DateTime.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TIBDatabase;

namespace Car {

class CLastCarsDataStorage : public Helper::CThread {
public:
    struct CCarData {
        int CarId = 0;
        // Used for its change test only (threshold = time of the newest point read).
        Device::CDataSessionsRef Sessions{0, 0, 0.0, 0.0};
        // The newest point(s), newest first; counts as loaded.
        Device::CDataSession Data{0};
        System::TDateTime LastTime = 0.0;
    };
    // What the window receives: an independent copy.
    struct CLastCarData {
        int CarId = 0;
        Device::CDataSession Data{0};
        System::TDateTime LastTime = 0.0;
    };
    // The reading side's state, for the window's staleness notice.
    struct CHealth {
        bool Failing = false;            // no car of the last pass could be read
        std::string LastError;           // text of that error
        bool LoginRefused = false;       // that error: the server refused the login
        System::TDateTime FailingSince;  // local time of the first failed pass of the run
        System::TDateTime LastGoodPass;  // local time the last complete pass ended (0: none yet)
        int FailedPasses = 0;            // failed passes since the last complete one
    };
    // Counters of the work done (benchmark and tests).
    struct CCounters {
        long Passes = 0;       // complete passes
        long ChangeTests = 0;  // change-test queries asked
        long PointLoads = 0;   // point queries run
        long Errors = 0;       // database errors caught
    };

    // Starts the thread at once unless start is false (tests that drive passes by hand).
    explicit CLastCarsDataStorage(int pointsCount, bool start = true);
    ~CLastCarsDataStorage() override;

    void SetCarIds(const std::vector<int>& ids);
    // Per watched car that has an entry, in the order of the ids; copies. Window thread.
    std::list<CLastCarData> LastCarsData();
    CHealth Health();
    CCounters Counters();

    // Ends the thread cooperatively: the statement in flight is cancelled, the wait is logged.
    // True when the thread ended within waitMs x tries.
    bool StopMonitoring(int waitMs = 1000, int tries = 10);

    // One pass over the watched cars on the calling thread (tests); false when a car could not
    // be read. The thread runs the same.
    bool RunPass();
    // Pause between passes in ms (500).
    void SetPauseMs(int ms) { m_PauseMs = ms; }
    // The clock of the change tests' 250 ms reuse, for cars read from now on (tests).
    void SetChangeClock(Device::CDataSessionsRef::TClock clock) { m_ChangeClock = std::move(clock); }
    // Called on the worker before a car's change test, while its connection is published for
    // the cancel of a stop (tests: a statement that runs until it is cancelled).
    void SetQueryHook(std::function<void(int carId)> hook) { m_QueryHook = std::move(hook); }
    // Called on the worker between cars (tests: change the ids during a pass).
    void SetCarHook(std::function<void(int index, int carId)> hook) { m_CarHook = std::move(hook); }

protected:
    int WorkThread() override;
    void OnStopThread() override;

private:
    void RefreshCar(int carId);
    // A cheap read on the thread's connection; raises the client's error when the link is gone.
    void CheckLink();
    void PassFailed(const std::string& text, bool loginRefused, int carErrors);
    void CarFailed(int carId, const std::string& text);

    // Publishes the connection's attachment for the cancel of a stop while it lives.
    class CPublishedAttachment {
    public:
        CPublishedAttachment(CLastCarsDataStorage& owner, TIBDatabase* attachment);
        ~CPublishedAttachment();
        CPublishedAttachment(const CPublishedAttachment&) = delete;
        CPublishedAttachment& operator=(const CPublishedAttachment&) = delete;

    private:
        CLastCarsDataStorage& m_Owner;
    };

    int m_PointsCount;
    std::vector<int> m_CarIds;
    std::map<int, CCarData> m_Cars;
    SystemHelper::CCriticalSection m_Lock;  // guards m_CarIds, m_Cars, m_Health, m_Counters

    CHealth m_Health;
    std::map<int, int> m_CarErrors;  // errors per car, for the log's rate
    CCounters m_Counters;
    std::atomic<int> m_PauseMs{500};
    std::function<void(int, int)> m_CarHook;
    Device::CDataSessionsRef::TClock m_ChangeClock;
    std::function<void(int)> m_QueryHook;

    // The worker's attachment while it runs a statement, for the cancel of a stop.
    std::mutex m_AttachmentLock;
    TIBDatabase* m_Attachment = nullptr;
    std::atomic<bool> m_Stopping{false};
};

}  // namespace Car
