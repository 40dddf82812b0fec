#pragma once
// The production loader and import on the test's database, with a reporter that only records
// what it would send; helpers that run a set of files through it until the queue is idle.
#include "calccore/import/FileLoader.h"
#include "tests/import/ImportFixture.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ImportFaults {

class CKeptReports : public FileLoader::IFaultReporter {
public:
    void SendFile(const std::string& path) override;
    void SendText(const std::string& name, const std::string& text) override;
    std::vector<std::string> Sent();

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Sent;
};

struct CQueueRig {
    // retryPauseMs: the worker's pause after a failure outside the files.
    explicit CQueueRig(const std::string& folder, int retryPauseMs = 30000);
    ~CQueueRig();
    // Queues the files (owned: removed once imported) and waits until the queue is idle.
    bool Run(const std::vector<std::string>& files, int priority = 0);
    // Until nothing waits and nothing is in process; false when the worker ended before that.
    bool Idle();

    std::shared_ptr<CKeptReports> Reports = std::make_shared<CKeptReports>();
    std::unique_ptr<FileLoader::CFileLoader> Loader;
};

// The packets the import keeps in the shared store beside the executable from construction
// on. Those holding bytes the test owns go at destruction, so that it leaves none behind and
// touches none of a test running beside it.
class CNewPackets {
public:
    CNewPackets();
    ~CNewPackets();
    std::vector<std::string> Paths() const;
    // New packets holding exactly these bytes.
    std::vector<std::string> Holding(const std::vector<unsigned char>& bytes) const;
    void Own(const std::vector<unsigned char>& bytes) { m_Owned.push_back(bytes); }

private:
    std::filesystem::file_time_type m_Since;
    std::vector<std::vector<unsigned char>> m_Owned;
};

// Waits until `state` holds, or until the loader's worker has ended (nothing changes then);
// returns whether it holds. No clock bounds it: a starved machine is only slower, and a worker
// that hangs is ended with the test by the test runner.
bool WaitFor(const FileLoader::CFileLoader& loader, const std::function<bool()>& state);

// What a car has stored, column by column (NULL apart from any value), without row ids and
// receive times: series, points with their series' start, events with their series' start.
std::vector<std::string> ContentRows(int carId);

// Regular files below folder, names relative to it, sorted.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace ImportFaults
