/*
 * Runs the worker's block reads and batch flushes through the import algorithm, each under a
 * pooled database connection that the guard thread can cancel while the work runs. The worker
 * calls ReadFromBlock or FlushHeld first, then the result methods, which describe that last call.
 * When no connection could be had, m_NoDatabase makes them report an outside failure instead of
 * the algorithm's older results.
 */
#include "calccore/import/FileLoaderImport.h"

#include "calccore/import/InputDataAlg.h"
#include "crash/faultpack/FaultPack.h"
#include "domain/trackers/Torvel.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/SystemHelper/Event.h"
#include "foundation/SystemHelper/Tick.h"
#include "platform/ibx/IBDatabase.h"

namespace FileLoader {

CInputDataImport::CInputDataImport()
    : m_Alg(std::make_unique<Alg::CInputDataAlg>(true)), m_Tracker(std::make_unique<Torvel::CTorvel>(0)) {}

CInputDataImport::~CInputDataImport() = default;

void CInputDataImport::SetWaitChangeAddressForPackets(bool wait) {
    m_Alg->SetWaitChangeAddressForPackets(wait);
}

template <class F>
bool CInputDataImport::WithAttachment(F&& work) {
    m_NoDatabase = false;
    m_Waiting.clear();
    DB::CConnectionPtr connection;
    try {
        connection = DB::CConnectionPool::Instance().Connection();
    } catch (const std::exception&) {
        // Nothing was read: no block is to blame, and the results of an earlier read are not
        // this one's. The batch held so far waits whole in the queue, as after a link lost
        // while it was written: held here, it would wait for a block that may never come. It
        // is the batch that failed, and the queue's lines name it.
        m_NoDatabase = true;
        // Copied before the loop, since ForgetHeld takes blocks out of the algorithm's batch while
        // the loop runs.
        m_Waiting = m_Alg->ProcessFiles();
        for (const Alg::CDataBlock& block : m_Waiting) m_Alg->ForgetHeld(block);
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Attachment = connection->Database();
    }
    // Declared after the connection, so destroyed before it: on return or exception the pointer is
    // cleared before this function lets the connection go.
    struct CForget {
        CInputDataImport* self;
        ~CForget() {
            std::lock_guard<std::mutex> lock(self->m_Lock);
            self->m_Attachment = nullptr;
        }
    } forget{this};
    return work();
}

bool CInputDataImport::ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) {
    return WithAttachment([&] { return m_Alg->ReadFromBlock(block, observer, m_Tracker.get(), &m_Text, mayHold); });
}

bool CInputDataImport::FlushHeld(Alg::IImportObserver* observer) {
    return WithAttachment([&] { return m_Alg->FlushHeld(observer, m_Tracker.get(), &m_Text); });
}

std::list<Alg::CDataBlock> CInputDataImport::LoadedFiles() {
    return m_NoDatabase ? std::list<Alg::CDataBlock>() : m_Alg->LoadedFiles();
}

std::list<Alg::CDataBlock> CInputDataImport::ProcessFiles() {
    return m_Alg->ProcessFiles();
}

void CInputDataImport::ForgetHeld(const Alg::CDataBlock& block) {
    m_Alg->ForgetHeld(block);
}

Alg::CDataBlock CInputDataImport::BadFile() {
    return m_NoDatabase ? Alg::CDataBlock::Empty() : m_Alg->BadFile();
}

std::list<std::pair<Alg::CDataBlock, std::string>> CInputDataImport::RejectedFiles() {
    return m_NoDatabase ? Alg::CInputDataAlg::TRejected() : m_Alg->RejectedFiles();
}

// True makes the worker requeue the blocks at their own priority and pause, rather than move them
// a step towards quarantine.
bool CInputDataImport::FailedOutsideContent() {
    return m_NoDatabase || m_Alg->FailedOutsideContent();
}

std::list<Alg::CDataBlock> CInputDataImport::WaitingFiles() {
    return m_NoDatabase ? m_Waiting : m_Alg->WaitingFiles();
}

bool CInputDataImport::GiveOwedNotices() {
    return Alg::CInputDataAlg::GiveOwedCarsNotice();
}

// The worker calls this before reading the block that emptied the queue, so that block starts with
// a fresh tracker; the batch held in m_Alg is untouched.
void CInputDataImport::ResetTracker() {
    m_Tracker = std::make_unique<Torvel::CTorvel>(0);
    m_Text.clear();
}

int CInputDataImport::OpenMetaTransactions() {
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    return connection->MetasCount();
}

bool CInputDataImport::CancelDatabaseWork() {
    // Kept through CancelOperation: a read that ends meanwhile cannot let its connection go until
    // the cancel returns.
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Attachment && m_Attachment->CancelOperation();
}

std::uint32_t CTickClock::Now() {
    const std::uint32_t now = SystemHelper::GetTickCount();
    // When the 32-bit count wraps to 0 the result is 1, and the next tick is 1 too, so time does
    // not step back.
    return now == 0 ? 1 : now;
}

bool CTickClock::WaitForStop(const SystemHelper::CEvent& stop, int ms) {
    return stop.Wait(ms);
}

void CFaultPackReporter::SendFile(const std::string& path) {
    (new BugCheck::CFaultPack())->SendToFtpBugServer(path, true);
}

// The queue uses this for a block held in memory whose quarantine file could not be written, so
// there is no path for SendFile.
void CFaultPackReporter::SendText(const std::string& name, const std::string& text) {
    (new BugCheck::CFaultPack())->SendToFtpBugServer(name, text, true);
}

}  // namespace FileLoader
