#include "liveboard/storage/LastCarsDataStorage.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBSQL.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace Car {

namespace {

// Points dated at or after this are never taken as the newest (a tracker clock gone wild).
const System::TDateTime kNewestBound = 73051.0;  // 01.01.2100 00:00

}  // namespace

CLastCarsDataStorage::CLastCarsDataStorage(int pointsCount, bool start) : m_PointsCount(pointsCount) {
    if (start) StartThread();
}

CLastCarsDataStorage::~CLastCarsDataStorage() {
    // The body uses this object's members: it must be gone before they are.
    if (IsRunning()) {
        StopMonitoring(1000, 10);
        StopThread(INFINITE_WAIT, 1, false, false);
    }
}

void CLastCarsDataStorage::SetCarIds(const std::vector<int>& ids) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_CarIds = ids;
}

std::list<CLastCarsDataStorage::CLastCarData> CLastCarsDataStorage::LastCarsData() {
    std::list<CLastCarData> result;
    SystemHelper::CCSGuard guard(m_Lock);
    for (int id : m_CarIds) {
        auto found = m_Cars.find(id);
        if (found == m_Cars.end()) continue;
        result.push_back(CLastCarData{id, found->second.Data, found->second.LastTime});
    }
    return result;
}

CLastCarsDataStorage::CHealth CLastCarsDataStorage::Health() {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_Health;
}

CLastCarsDataStorage::CCounters CLastCarsDataStorage::Counters() {
    SystemHelper::CCSGuard guard(m_Lock);
    return m_Counters;
}

bool CLastCarsDataStorage::StopMonitoring(int waitMs, int tries) {
    if (!IsRunning()) return true;
    const auto started = std::chrono::steady_clock::now();
    const bool stopped = StopThread(waitMs, tries, false, false);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    Log::WriteToLog("[%s]: Остановка потока чтения данных машин: %lld мс%s", "CLastCarsDataStorage::StopMonitoring",
                    static_cast<long long>(ms), stopped ? "" : ", поток не остановился");
    return stopped;
}

void CLastCarsDataStorage::OnStopThread() {
    m_Stopping = true;
    std::lock_guard<std::mutex> lock(m_AttachmentLock);
    // Nothing to cancel between statements; the body sees the stop event before its next car.
    if (m_Attachment) m_Attachment->CancelOperation();
}

int CLastCarsDataStorage::WorkThread() {
    m_Stopping = false;
    for (;;) {
        if (StopEvent().Wait(0)) return 0;
        RunPass();
        if (StopEvent().Wait(0)) return 0;
        // A plain pause: a stop is noticed when it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_PauseMs.load()));
    }
}

bool CLastCarsDataStorage::RunPass() {
    int read = 0, failed = 0, inARow = 0;
    std::string lastError;
    bool lastRefused = false;
    std::vector<std::pair<int, std::string>> carErrors;
    for (int i = 0;; ++i) {
        if (StopEvent().Wait(0)) return true;
        int id = 0;
        {
            SystemHelper::CCSGuard guard(m_Lock);
            if (i >= static_cast<int>(m_CarIds.size())) break;
            id = m_CarIds[i];
        }
        if (m_CarHook) m_CarHook(i, id);
        try {
            RefreshCar(id);
            ++read;
            inARow = 0;
        } catch (const std::exception& e) {
            if (m_Stopping || StopEvent().Wait(0)) {
                Log::WriteToLog("[%s]: Чтение прервано остановкой: %s", "CLastCarsDataStorage::WorkThread",
                                Except::LogText(e.what()).c_str());
                return true;
            }
            ++failed;
            lastError = e.what();
            lastRefused = Except::HandledKind(e) == Except::EHandledKind::LoginRefused;
            carErrors.emplace_back(id, lastError);
            // Two cars in a row: the database itself, not one car's rows; the pass is retried
            // after the pause rather than waiting out a lost link once per car.
            if (++inARow >= 2) break;
        }
    }
    if (read == 0 && failed == 0) {
        // No car watched: the link alone tells whether what the window shows is current.
        try {
            CheckLink();
        } catch (const std::exception& e) {
            if (m_Stopping || StopEvent().Wait(0)) return true;
            ++failed;
            lastError = e.what();
            lastRefused = Except::HandledKind(e) == Except::EHandledKind::LoginRefused;
        }
    }
    if (failed > 0 && read == 0) {
        // The database itself: one line for the pass, none per car.
        PassFailed(lastError, lastRefused, static_cast<int>(carErrors.size()));
        return false;
    }
    for (const auto& [id, text] : carErrors) CarFailed(id, text);
    SystemHelper::CCSGuard guard(m_Lock);
    if (m_Health.Failing)
        Log::WriteToLog("[%s]: Чтение данных машин восстановлено после %d неудачных проходов",
                        "CLastCarsDataStorage::WorkThread", m_Health.FailedPasses);
    m_Health.Failing = false;
    m_Health.LoginRefused = false;
    m_Health.LastError.clear();
    m_Health.FailedPasses = 0;
    m_Health.LastGoodPass = Helper::Now();
    ++m_Counters.Passes;
    return failed == 0;
}

void CLastCarsDataStorage::CarFailed(int carId, const std::string& text) {
    SystemHelper::CCSGuard guard(m_Lock);
    ++m_Counters.Errors;
    // Logged the first time and then every 60th time, not every 500 ms.
    const int count = m_CarErrors[carId]++;
    if (count % 60 == 0)
        Log::WriteToLog("[%s][E]: Машина %d: %s", "CLastCarsDataStorage::RefreshCar", carId,
                        Except::LogText(text).c_str());
}

void CLastCarsDataStorage::PassFailed(const std::string& text, bool loginRefused, int carErrors) {
    SystemHelper::CCSGuard guard(m_Lock);
    m_Counters.Errors += carErrors;
    // An outage is logged when it begins and when it ends (RunPass), not on every pass.
    if (!m_Health.Failing)
        Log::WriteToLog("[%s][E]: Не удалось прочитать данные машин: %s", "CLastCarsDataStorage::WorkThread",
                        Except::LogText(text).c_str());
    if (!m_Health.Failing) m_Health.FailingSince = Helper::Now();
    m_Health.Failing = true;
    m_Health.LoginRefused = loginRefused;
    m_Health.LastError = text;
    ++m_Health.FailedPasses;
}

CLastCarsDataStorage::CPublishedAttachment::CPublishedAttachment(CLastCarsDataStorage& owner, TIBDatabase* attachment)
    : m_Owner(owner) {
    std::lock_guard<std::mutex> lock(m_Owner.m_AttachmentLock);
    m_Owner.m_Attachment = attachment;
}

CLastCarsDataStorage::CPublishedAttachment::~CPublishedAttachment() {
    std::lock_guard<std::mutex> lock(m_Owner.m_AttachmentLock);
    m_Owner.m_Attachment = nullptr;
}

void CLastCarsDataStorage::CheckLink() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    const CPublishedAttachment published(*this, connection->Database());
    if (m_Stopping) return;
    DB::CTransactionPtr transaction = connection->ReadTransaction(false);
    TIBSQL q(transaction->IBTransaction());
    q.SetSQL("select 1 from rdb$database");
    q.ExecQuery();
    q.Close();
    transaction->Commit();
}

void CLastCarsDataStorage::RefreshCar(int carId) {
    CCarData entry;
    bool known = false;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        auto found = m_Cars.find(carId);
        if (found != m_Cars.end()) {
            entry = found->second;
            known = true;
        }
    }
    if (!known) {
        entry.CarId = carId;
        entry.Sessions = Device::CDataSessionsRef(carId, 0, 0.0, 0.0);
        if (m_ChangeClock) entry.Sessions.SetClock(m_ChangeClock);
        entry.Data = Device::CDataSession(0);
        entry.Data.SetCarId(carId);
        entry.Data.SetPins(8);
        entry.LastTime = 0.0;
    }

    // The thread's connection, published for the cancel of a stop while a statement runs.
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    const CPublishedAttachment published(*this, connection->Database());
    // A stop that came before the attachment was published found nothing to cancel.
    if (m_Stopping) return;
    if (m_QueryHook) m_QueryHook(carId);

    {
        SystemHelper::CCSGuard guard(m_Lock);
        ++m_Counters.ChangeTests;
    }
    if (!entry.Sessions.IsChanged()) return;
    {
        SystemHelper::CCSGuard guard(m_Lock);
        ++m_Counters.PointLoads;
    }
    entry.Data.LoadPrevPoints(kNewestBound, m_PointsCount);
    {
        SystemHelper::CCSGuard guard(entry.Data.Lock());
        auto first = entry.Data.Begin();
        if (first != entry.Data.End()) {
            entry.LastTime = first->Time();
            entry.Sessions.SetLastChanged(entry.LastTime);
        }
    }
    SystemHelper::CCSGuard guard(m_Lock);
    CCarData& stored = m_Cars[carId];
    stored.CarId = carId;
    stored.Sessions = entry.Sessions;
    stored.Data = entry.Data;
    stored.LastTime = entry.LastTime;
}

}  // namespace Car
