#pragma once
// The production parts of the import queue: the import through Alg::CInputDataAlg, the steady
// tick clock and the crash-report channel through FaultPack.
#include "calccore/import/FileLoaderPorts.h"

#include <memory>
#include <mutex>
#include <string>

class TIBDatabase;
namespace Torvel {
class CTorvel;
}

namespace FileLoader {

// One Alg::CInputDataAlg (keeping source files; the queue deletes what it owns) with the
// tracker object and text it keeps between blocks. Made and used on the worker thread.
class CInputDataImport : public IBlockImport {
public:
    CInputDataImport();
    ~CInputDataImport() override;

    void SetWaitChangeAddressForPackets(bool wait) override;
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override;
    bool FlushHeld(Alg::IImportObserver* observer) override;
    std::list<Alg::CDataBlock> LoadedFiles() override;
    std::list<Alg::CDataBlock> ProcessFiles() override;
    void ForgetHeld(const Alg::CDataBlock& block) override;
    Alg::CDataBlock BadFile() override;
    std::list<std::pair<Alg::CDataBlock, std::string>> RejectedFiles() override;
    bool FailedOutsideContent() override;
    std::list<Alg::CDataBlock> WaitingFiles() override;
    bool GiveOwedNotices() override;
    void ResetTracker() override;
    int OpenMetaTransactions() override;
    bool CancelDatabaseWork() override;
    Alg::CInputDataAlg* Algorithm() override { return m_Alg.get(); }

private:
    // Runs the work with the reading thread's attachment open to the guard's cancel.
    template <class F>
    bool WithAttachment(F&& work);

    std::unique_ptr<Alg::CInputDataAlg> m_Alg;
    std::unique_ptr<Torvel::CTorvel> m_Tracker;
    std::string m_Text;
    bool m_NoDatabase = false;             // the last read found no database and read nothing
    std::list<Alg::CDataBlock> m_Waiting;  // the batch it let go then
    std::mutex m_Lock;                     // m_Attachment against the guard's cancel
    TIBDatabase* m_Attachment = nullptr;   // the reading thread's, during a read only
};

class CTickClock : public ILoaderClock {
public:
    std::uint32_t Now() override;
    bool WaitForStop(const SystemHelper::CEvent& stop, int ms) override;
};

// A new BugCheck::CFaultPack per report, deleting itself after the upload.
class CFaultPackReporter : public IFaultReporter {
public:
    void SendFile(const std::string& path) override;
    void SendText(const std::string& name, const std::string& text) override;
};

}  // namespace FileLoader
