#pragma once
// Stand-ins for what the import queue is joined to: a scripted import, a clock whose periods
// the test releases one by one, a reporter and a process runner that record their calls.
#include "calccore/import/FileLoader.h"
#include "foundation/SystemHelper/Event.h"
#include "platform/servicectl/ServiceControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace QueueTest {

using Alg::CDataBlock;
using Bytes = std::vector<unsigned char>;

inline CDataBlock FileBlock(const std::string& path) {
    CDataBlock b;
    b.SetBlockFile(path);
    return b;
}

inline CDataBlock MemBlock(const std::string& name, const Bytes& bytes) {
    CDataBlock b;
    b.SetBlockData(bytes, name);
    return b;
}

// Polls pred; the bound catches a hang only.
inline bool WaitUntil(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What one read of a block does.
enum class EOutcome {
    Ok,     // written, with every block held before it
    Hold,   // kept in the batch
    Fail,   // returns false naming the block as bad
    Throw,  // raises naming the block as bad; blocks held before are dropped by the import
    Hang,   // blocks until released (or cancelled, when a cancel ends it), then raises
    // The held batch fails before the block is looked at: raises naming the first held block
    // as bad; the others stay held, the given block is neither held nor written.
    FailHeldBatch,
    UntilStop,  // reads until the queue asks it to stop, then returns false
    // Writes the block with every block held before it, then reports its end until the queue
    // asks it to stop, and returns false, as the import answers a stop that came after its commit.
    WriteThenStop,
    // The link to the database is lost as the held batch is written: raises naming no block, the
    // batch let go whole (as waiting files), the given block neither held nor written.
    LoseHeldBatch,
};

// Shared between a test and the imports it scripts (made on the worker thread).
struct CScript {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::map<std::string, std::deque<EOutcome>> Outcomes;  // by display name; Ok when none left
    std::vector<std::string> Reads;                        // display names, in read order
    std::vector<bool> MayHold;
    bool Hanging = false;
    bool Release = false;
    bool Written = false;  // a WriteThenStop wrote its batch
    bool CancelEndsHang = false;
    int Cancels = 0;
    int Metas = 0;
    int FlushFails = 0;                // flushes still to fail
    std::vector<size_t> Flushes;       // blocks held at each flush
    std::string ThrowText = "scripted failure";  // the message of Throw
    // Called (outside the lock) by each meta-transaction check, which comes just before a read,
    // with the number of the check, from 1.
    std::function<void(int)> BeforeRead;
    int MetaChecks = 0;

    void Set(const std::string& name, std::initializer_list<EOutcome> outcomes) {
        std::lock_guard<std::mutex> lock(Mutex);
        Outcomes[name] = outcomes;
    }
    std::vector<std::string> ReadsSoFar() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Reads;
    }
    int CancelCount() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Cancels;
    }
    bool IsHanging() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Hanging;
    }
    std::vector<size_t> FlushesSoFar() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Flushes;
    }
    void ReleaseHang() {
        std::lock_guard<std::mutex> lock(Mutex);
        Release = true;
        Changed.notify_all();
    }
};

class CScriptedImport : public FileLoader::IBlockImport {
public:
    explicit CScriptedImport(CScript& script) : m_Script(script) {}

    void SetWaitChangeAddressForPackets(bool) override {}
    bool ReadFromBlock(const CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        EOutcome outcome = EOutcome::Ok;
        {
            std::lock_guard<std::mutex> lock(m_Script.Mutex);
            m_Script.Reads.push_back(block.BlockName());
            m_Script.MayHold.push_back(mayHold);
            auto& queue = m_Script.Outcomes[block.BlockName()];
            if (!queue.empty()) {
                outcome = queue.front();
                queue.pop_front();
            }
        }
        bool abort = false;
        observer->OnStep(1, "read", 2, &abort);
        m_Loaded.clear();
        m_Bad = CDataBlock::Empty();
        m_Waiting.clear();
        switch (outcome) {
            case EOutcome::Ok:
                m_Loaded = m_Held;
                m_Loaded.push_back(block);
                m_Held.clear();
                return true;
            case EOutcome::Hold:
                m_Held.push_back(block);
                return true;
            case EOutcome::Fail:
                m_Bad = block;
                return false;
            case EOutcome::Throw: {
                m_Bad = block;
                m_Held.clear();
                std::lock_guard<std::mutex> lock(m_Script.Mutex);
                throw std::runtime_error(m_Script.ThrowText);
            }
            case EOutcome::FailHeldBatch:
                if (!m_Held.empty()) {
                    m_Bad = m_Held.front();
                    m_Held.pop_front();
                }
                throw std::runtime_error("scripted batch failure");
            case EOutcome::LoseHeldBatch:
                m_Waiting.swap(m_Held);
                throw std::runtime_error("connection lost to database");
            case EOutcome::WriteThenStop:
                m_Loaded = m_Held;
                m_Loaded.push_back(block);
                m_Held.clear();
                {
                    std::lock_guard<std::mutex> lock(m_Script.Mutex);
                    m_Script.Written = true;
                }
                while (!abort) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    observer->OnStep(2, "end", 2, &abort);
                }
                return false;
            case EOutcome::UntilStop:
                while (!abort) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    observer->OnStep(1, "read", 2, &abort);
                }
                return false;
            case EOutcome::Hang: {
                std::unique_lock<std::mutex> lock(m_Script.Mutex);
                m_Script.Hanging = true;
                m_Script.Changed.notify_all();
                m_Script.Changed.wait(
                    lock, [&] { return m_Script.Release || (m_Script.CancelEndsHang && m_Script.Cancels > 0); });
                m_Script.Hanging = false;
                m_Bad = block;
                throw std::runtime_error("operation was cancelled");
            }
        }
        return false;
    }
    // Writes what is held, or, scripted with FlushFails, fails naming the first held block and
    // keeps the others.
    bool FlushHeld(Alg::IImportObserver*) override {
        bool fail = false;
        {
            std::lock_guard<std::mutex> lock(m_Script.Mutex);
            m_Script.Flushes.push_back(m_Held.size());
            if (m_Script.FlushFails > 0 && !m_Held.empty()) {
                --m_Script.FlushFails;
                fail = true;
            }
        }
        m_Loaded.clear();
        m_Bad = CDataBlock::Empty();
        m_Waiting.clear();
        if (fail) {
            m_Bad = m_Held.front();
            m_Held.pop_front();
            throw std::runtime_error("scripted flush failure");
        }
        m_Loaded.swap(m_Held);
        return true;
    }
    std::list<CDataBlock> LoadedFiles() override { return m_Loaded; }
    std::list<CDataBlock> ProcessFiles() override { return m_Held; }
    void ForgetHeld(const CDataBlock& block) override { m_Held.remove(block); }
    CDataBlock BadFile() override { return m_Bad; }
    bool FailedOutsideContent() override { return !m_Waiting.empty(); }
    std::list<CDataBlock> WaitingFiles() override { return m_Waiting; }
    void ResetTracker() override {}
    int OpenMetaTransactions() override {
        std::function<void(int)> hook;
        int check = 0;
        {
            std::lock_guard<std::mutex> lock(m_Script.Mutex);
            hook = m_Script.BeforeRead;
            check = ++m_Script.MetaChecks;
        }
        if (hook) hook(check);
        std::lock_guard<std::mutex> lock(m_Script.Mutex);
        return m_Script.Metas;
    }
    bool CancelDatabaseWork() override {
        std::lock_guard<std::mutex> lock(m_Script.Mutex);
        ++m_Script.Cancels;
        m_Script.Changed.notify_all();
        return true;
    }

private:
    CScript& m_Script;
    std::list<CDataBlock> m_Loaded, m_Held, m_Waiting;
    CDataBlock m_Bad;
};

// Time stands still except for the tick, which moves on every reading; the guard's waits end
// only when the test releases a period.
class CFakeClock : public FileLoader::ILoaderClock {
public:
    std::uint32_t Now() override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return ++m_Now;
    }
    bool WaitForStop(const SystemHelper::CEvent& stop, int) override {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Waits;
        m_Changed.notify_all();
        for (;;) {
            if (stop.IsSet()) return true;
            if (m_Released > m_Consumed) {
                ++m_Consumed;
                return false;
            }
            m_Changed.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    // Waits until the guard waits for its first period.
    bool GuardWaiting() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::minutes(5), [&] { return m_Waits > 0; });
    }
    // Ends one period without waiting for the guard.
    void Release() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Released;
        m_Changed.notify_all();
    }
    // Ends one period; true when the guard came back to wait for the next one.
    bool Period() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const int waits = m_Waits;
        ++m_Released;
        m_Changed.notify_all();
        return m_Changed.wait_for(lock, std::chrono::minutes(5), [&] { return m_Waits > waits; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::uint32_t m_Now = 1000;
    int m_Waits = 0, m_Released = 0, m_Consumed = 0;
};

class CRecordingReporter : public FileLoader::IFaultReporter {
public:
    void SendFile(const std::string& path) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.push_back(path);
    }
    void SendText(const std::string& name, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Texts.emplace_back(name, text);
    }
    std::vector<std::string> Files() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Files;
    }
    std::vector<std::pair<std::string, std::string>> Texts() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Texts;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Files;
    std::vector<std::pair<std::string, std::string>> m_Texts;
};

class CRecordingRunner : public ServiceCtl::IProcessRunner {
public:
    int Run(const std::vector<std::string>& argv) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(argv);
        return 0;
    }
    std::vector<std::vector<std::string>> Calls() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::vector<std::string>> m_Calls;
};

// A loader joined to the fakes above; the spool folder is a private temporary folder.
struct CLoaderRig {
    CScript Script;
    std::shared_ptr<CFakeClock> Clock = std::make_shared<CFakeClock>();
    std::shared_ptr<CRecordingReporter> Reporter = std::make_shared<CRecordingReporter>();
    CRecordingRunner Runner;
    std::string Folder;
    std::unique_ptr<FileLoader::CFileLoader> Loader;

    // retryPauseMs: the worker's pause after a failure outside the blocks.
    explicit CLoaderRig(const std::string& folder, bool startGuard = false, int searchLimit = 100,
                        int retryPauseMs = 30000)
        : Folder(folder) {
        FileLoader::CLoaderSetup setup;
        setup.MakeImport = [this] { return std::unique_ptr<FileLoader::IBlockImport>(new CScriptedImport(Script)); };
        setup.Clock = Clock;
        setup.Reporter = Reporter;
        setup.Services = std::make_shared<ServiceCtl::CSystemdControl>(&Runner);
        setup.SpoolFolder = folder + "/spool";
        setup.SearchLimit = searchLimit;
        setup.RetryPauseMs = retryPauseMs;
        Loader = std::make_unique<FileLoader::CFileLoader>(startGuard, setup);
    }
    ~CLoaderRig() {
        Script.ReleaseHang();
        Loader.reset();
    }
};

}  // namespace QueueTest
