#pragma once
// Alg::CCalcTasksAlg: decides for each car task whether the car's series shows the visit of the
// task's zone within its validity, and keeps, on a worker thread of its own, the cars that have
// a task not done in their current shift. The program embeds one object, starts its thread at
// start-up and stops it before the object goes. A pass that fails (a lost link) is logged and
// the thread goes on: the cache keeps the last states until a pass works again.
//
// Task states: 0 done, 1 awaited (no visit yet, still valid), 2 not done (validity ended).
#include "calccore/CalcCoreApi.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Helper/Thread.h"
#include "platform/system/DateTime.h"
#include "foundation/SystemHelper/CriticalSection.h"

#include <atomic>
#include <functional>
#include <map>

namespace Device {
class CDataSession;
}

namespace Alg {

class CPointSeries;

class CALCCORE_API CCalcTasksAlg : public Helper::CThread {
public:
    enum EState : unsigned char { Done = 0, Awaited = 1, NotDone = 2 };

    // The worker's view of time and of its work; tests replace them.
    struct CEnvironment {
        std::function<System::TDateTime()> Now;                                          // local time
        std::function<unsigned()> TickCount;                                             // milliseconds, wrapping
        std::function<bool(int ms)> WaitStop;                                            // true when the stop came
        std::function<std::map<int, Car::CCarTask>(const System::TDateTime&)> FindCars;  // one pass
    };

    CCalcTasksAlg();
    ~CCalcTasksAlg() override;

    void Execute(Device::CDataSession* series, Car::CCarTasksRef* tasks);
    // One task against a view of the series at the moment `now`.
    static void ExecuteTask(const CPointSeries& series, Car::CCarTask& task, const System::TDateTime& now);
    std::map<int, Car::CCarTask> FindCarsWithIncompleteTasks(const System::TDateTime& now);
    int WorkThread() override;
    std::map<int, Car::CCarTask> CachedCarsWithIncompleteTasks() const;

    // Replaces the parts of the environment that are set in `env`.
    void SetEnvironment(const CEnvironment& env);

    // Passes start at least this far apart.
    static constexpr unsigned PassInterval = 3000;
    // Passes ended since the thread started, failed ones too (tests and diagnostics).
    long Passes() const { return m_Passes.load(); }

private:
    bool StopRequested() const;

    std::map<int, Car::CCarTask> m_Cache;
    mutable SystemHelper::CCriticalSection m_CacheLock;
    CEnvironment m_Env;
    std::atomic<long> m_Passes{0};
};

}  // namespace Alg
