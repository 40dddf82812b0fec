/*
 * Runs the task-checking thread for the main window and hands out the ids of cars with unfinished
 * tasks, copied from the algorithm's cached result. An installed test source answers in its place
 * and also keeps Start from launching the thread.
 */
#include "station/mainwindow/TaskStates.h"

#include "calccore/algorithms/CalcTasksAlg.h"

namespace Station {

namespace {
std::function<std::set<int>()>& TestSource() {
    static std::function<std::set<int>()> source;
    return source;
}
}  // namespace

CTaskStates::CTaskStates() : m_Alg(std::make_unique<Alg::CCalcTasksAlg>()) {}

CTaskStates::~CTaskStates() {
    Stop();
}

void CTaskStates::Start() {
    if (!TestSource()) m_Alg->StartThread();
}

void CTaskStates::Stop() {
    // Makes a repeated Stop harmless: the window stops the thread explicitly and the destructor
    // calls this once more.
    if (!m_Alg->IsRunning()) return;
    m_Alg->StopThread(1000, 10, false, true);
    m_Alg->StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false);
}

std::set<int> CTaskStates::CarsWithIncompleteTasks() const {
    // The first pair of brackets fetches the stored function, the second calls it.
    if (TestSource()) return TestSource()();
    std::set<int> cars;
    for (const auto& [carId, task] : m_Alg->CachedCarsWithIncompleteTasks()) cars.insert(carId);
    return cars;
}

long CTaskStates::Passes() const {
    return m_Alg->Passes();
}

void CTaskStates::SetSourceForTests(std::function<std::set<int>()> source) {
    TestSource() = std::move(source);
}

}  // namespace Station
