/*
 * Matches car tasks against the points of a car's series and caches the result of each pass that
 * succeeds. WorkThread repeats the pass through m_Env.FindCars, by default
 * FindCarsWithIncompleteTasks, which loads the tasks and the filtered series of a car's current
 * shift and has Execute judge them one by one with ExecuteTask. Readers copy the map under
 * m_CacheLock and so wait for a swap at most, not for a pass. SetEnvironment takes no lock, so it
 * belongs before the start of the thread.
 */
#include "calccore/algorithms/CalcTasksAlg.h"

#include "calccore/algorithms/PointSeries.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"

#include <chrono>
#include <exception>
#include <set>

namespace Alg {

CCalcTasksAlg::CCalcTasksAlg() {
    m_Env.Now = [] { return Helper::Now(); };
    m_Env.TickCount = [] {
        using namespace std::chrono;
        return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    m_Env.WaitStop = [this](int ms) { return StopEvent().Wait(ms); };
    m_Env.FindCars = [this](const System::TDateTime& now) { return FindCarsWithIncompleteTasks(now); };
}

CCalcTasksAlg::~CCalcTasksAlg() {
    // The worker uses members of this class, which are already destroyed when the base destructor
    // runs, so the stop is requested here.
    StopThread(1000, 10, false, false);
    SystemHelper::CCSGuard guard(m_CacheLock);
    m_Cache.clear();
}

void CCalcTasksAlg::SetEnvironment(const CEnvironment& env) {
    if (env.Now) m_Env.Now = env.Now;
    if (env.TickCount) m_Env.TickCount = env.TickCount;
    if (env.WaitStop) m_Env.WaitStop = env.WaitStop;
    if (env.FindCars) m_Env.FindCars = env.FindCars;
}

bool CCalcTasksAlg::StopRequested() const {
    return IsRunning() && StopEvent().IsSet();
}

void CCalcTasksAlg::ExecuteTask(const CPointSeries& s, Car::CCarTask& t, const System::TDateTime& now) {
    t.SetResult(Awaited, t.DoneTime(), t.DonePoint());
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Device::CDeviceData& p = s[i];
        // This relies on points in time order: the first one past ValidTo ends the search. With
        // validity from 8:00 to 9:00, a visit at 9:01 gives NotDone.
        if (p.Time() > t.ValidTo()) {
            t.SetResult(NotDone, t.DoneTime(), t.DonePoint());
            break;
        }
        if (p.Time() >= t.ValidFrom() && p.IsValidGPS() && t.IsInside(p.Latitude(), p.Longitude())) {
            t.SetResult(Done, p.Time(), p.Id());
            break;
        }
    }
    // When the series ends before ValidTo, the clock decides: with points up to 8:50 and validity
    // until 9:00, the task is Awaited at 8:55 and NotDone at 9:05.
    if (t.State() == Awaited && t.ValidTo() < now) t.SetResult(NotDone, t.DoneTime(), t.DonePoint());
}

void CCalcTasksAlg::Execute(Device::CDataSession* series, Car::CCarTasksRef* tasks) {
    const System::TDateTime now = m_Env.Now();
    CPointSeries view(*series);
    SystemHelper::CCSGuard guard(tasks->Lock());
    for (auto it = tasks->Begin(); it != tasks->End(); ++it) ExecuteTask(view, *it, now);
}

std::map<int, Car::CCarTask> CCalcTasksAlg::FindCarsWithIncompleteTasks(const System::TDateTime& now) {
    std::map<int, Car::CCarTask> result;
    std::set<int> seen;
    Car::CCarTasksRef all(now, now);
    for (auto t = all.Begin(); t != all.End(); ++t) {
        // A stop ends the pass early; the map then holds just the cars found so far.
        if (StopRequested()) return result;
        const int car = t->CarId();
        // The set also remembers cars whose tasks are all done. They never enter the result and
        // would otherwise be loaded again for each of their tasks.
        if (!seen.insert(car).second) continue;
        TimeScheme::CTimeScheme scheme(car);
        // A car without shift start times has no current shift: nothing of it is examined
        // (its whole history is not loaded on every pass).
        if (scheme.Count() == 0) continue;
        const System::TDateTime from = scheme.PeriodBegin(now);
        const System::TDateTime to = scheme.PeriodEnd(now);
        Car::CCarTasksRef carTasks(car, from, to);
        Device::CDataSession raw(from, to, car, 0);
        Device::CFilteredDataSession carSeries(&raw);
        Execute(&carSeries, &carTasks);
        for (auto t2 = carTasks.Begin(); t2 != carTasks.End(); ++t2) {
            if (StopRequested()) break;
            if (t2->State() != Done) {
                result[car] = *t2;
                break;
            }
        }
    }
    return result;
}

int CCalcTasksAlg::WorkThread() {
    int failedPasses = 0;
    for (;;) {
        if (m_Env.WaitStop(0)) return 0;
        const unsigned start = m_Env.TickCount();
        // A failed pass (a lost link above all) ends that pass, not the thread: the cache keeps
        // the last states and the next pass, after the usual pause, finds the link restored by
        // the pool. The failure is logged when it begins and when it is over.
        try {
            std::map<int, Car::CCarTask> cars = m_Env.FindCars(m_Env.Now());
            {
                SystemHelper::CCSGuard guard(m_CacheLock);
                // The pass itself ran without the lock; the old map, now in cars, is freed after
                // the guard is released.
                m_Cache.swap(cars);
            }
            if (failedPasses > 0)
                Log::WriteToLog("[%s]: Проверка заданий восстановлена после %d неудачных проходов",
                                "CCalcTasksAlg::WorkThread", failedPasses);
            failedPasses = 0;
        } catch (const std::exception& e) {
            if (failedPasses++ == 0)
                Log::WriteToLog("[%s][E]: Exception %s", "CCalcTasksAlg::WorkThread",
                                Except::LogText(e.what()).c_str());
        }
        ++m_Passes;
        // Unsigned subtraction survives the wrap of the counter: from 4294967000 to 704 gives
        // 1000, so the pause is 2000 ms. A pass of 3000 ms or more is followed by no pause, and
        // the poll at the loop's top still sees a stop.
        const unsigned elapsed = m_Env.TickCount() - start;
        if (elapsed < PassInterval && m_Env.WaitStop(static_cast<int>(PassInterval - elapsed))) return 0;
    }
}

std::map<int, Car::CCarTask> CCalcTasksAlg::CachedCarsWithIncompleteTasks() const {
    SystemHelper::CCSGuard guard(m_CacheLock);
    return m_Cache;
}

}  // namespace Alg
