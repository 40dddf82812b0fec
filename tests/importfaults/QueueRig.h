#pragma once
// The production loader and import on the test's database, with a reporter that only records
// what it would send; helpers that run a set of files through it until the queue is idle.
#include "calccore/import/FileLoader.h"
#include "tests/import/ImportFixture.h"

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
    bool Idle();

    std::shared_ptr<CKeptReports> Reports = std::make_shared<CKeptReports>();
    std::unique_ptr<FileLoader::CFileLoader> Loader;
};

// What a car has stored, column by column (NULL apart from any value), without row ids and
// receive times: series, points with their series' start, events with their series' start.
std::vector<std::string> ContentRows(int carId);

// Regular files below folder, names relative to it, sorted.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace ImportFaults
