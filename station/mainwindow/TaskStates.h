#pragma once
// Station::CTaskStates: the main window's task-checking thread (Alg::CCalcTasksAlg of CalcCore)
// and the set of cars with unfinished tasks it last found. Started by the window's constructor,
// stopped before the window goes; the window reads copies only.
#include <functional>
#include <memory>
#include <set>

namespace Alg {
class CCalcTasksAlg;
}

namespace Station {

class CTaskStates {
public:
    CTaskStates();
    ~CTaskStates();
    CTaskStates(const CTaskStates&) = delete;
    CTaskStates& operator=(const CTaskStates&) = delete;

    void Start();
    // Ten logged waits of a second, then without a limit.
    void Stop();
    std::set<int> CarsWithIncompleteTasks() const;
    // Passes the thread ended, failed ones too.
    long Passes() const;

    // Replaces the thread by a fixed answer (tests); null: the thread.
    static void SetSourceForTests(std::function<std::set<int>()> source);

private:
    std::unique_ptr<Alg::CCalcTasksAlg> m_Alg;
};

}  // namespace Station
