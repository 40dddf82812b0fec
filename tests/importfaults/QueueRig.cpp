#include "QueueRig.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace ImportFaults {

void CKeptReports::SendFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sent.push_back(path);
}

void CKeptReports::SendText(const std::string& name, const std::string&) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sent.push_back(name);
}

std::vector<std::string> CKeptReports::Sent() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Sent;
}

CQueueRig::CQueueRig(const std::string& folder) {
    std::filesystem::create_directories(folder + "/spool");
    std::filesystem::permissions(folder + "/spool", std::filesystem::perms::owner_all);
    FileLoader::CLoaderSetup setup;
    setup.Reporter = Reports;
    setup.SpoolFolder = folder + "/spool";
    setup.SearchLimit = 100;
    Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
}

CQueueRig::~CQueueRig() {
    Loader->StopThread(20000, 1, false, false);
    Loader.reset();
}

bool CQueueRig::Idle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Loader->QueueSize() > 0 || Loader->StatInfo().InProcess > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool CQueueRig::Run(const std::vector<std::string>& files, int priority) {
    // Queued before the worker runs, so that it may batch them.
    const bool wasRunning = Loader->IsRunning();
    for (const std::string& f : files) Loader->InsertFile(f, true, priority);
    if (!wasRunning && !Loader->StartThread()) return false;
    return Idle();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ImportFaults
