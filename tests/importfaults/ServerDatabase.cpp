/*
 * Gives a test a Firebird server of its own in a temporary folder and points the process-wide pool
 * and settings at it. TearDown closes the pool, then ends the server, then removes the folder. For
 * the trace log, a test takes LogSize as a mark before it acts and later reads or counts the lines
 * written after it.
 */
#include "ServerDatabase.h"

#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/Log/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDatabase.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace ImportFaults {

void CServerDatabaseTest::StartServerDatabase(const std::string& prefix) {
    m_Folder = ::Test::MakeTempFolder(("torvel-" + prefix).c_str());
    std::filesystem::create_directories(m_Folder + "/server");
    m_Server = std::make_unique<::Test::CFirebirdServer>(m_Folder + "/server");
    m_Server->Start();
    m_Connection = m_Server->ConnectionString(m_Folder + "/" + prefix + ".fdb");
    // A failure here leaves only this function, with the pool and settings untouched; called from
    // SetUp, it also keeps the test body from running.
    ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(m_Connection, m_Server->User(), m_Server->Password(), false, nullptr));
    ::Test::PointPoolAt(m_Connection, m_Server->User(), m_Server->Password());
    Customs::CCustoms::Instance().SetFileName(m_Folder + "/Torvel.ini");
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams params;
    params.CopyToDB = false;
    Config::CConfigMgr::Instance().SetBackupParams(params);
}

void CServerDatabaseTest::TearDown() {
    // The connections go while the server still exists, and the server before the folder that
    // holds its database. An override must call this.
    DB::CConnectionPool::Instance().CloseAll();
    m_Server.reset();
    std::error_code ec;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ec);
}

FileLoader::CLoaderSetup KeptQueueSetup(const std::string& spool, const std::shared_ptr<CKeptReports>& reports,
                                        int retryPauseMs) {
    FileLoader::CLoaderSetup setup;
    setup.Reporter = reports;
    setup.SpoolFolder = spool;
    std::filesystem::create_directories(spool);
    setup.SearchLimit = 100;
    setup.RetryPauseMs = retryPauseMs;
    return setup;
}

size_t LogSize() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(Log::LogFileName(), ec);
    // A log that can't be read counts as 0, so a mark taken then covers the whole file.
    return ec ? 0 : static_cast<size_t>(size);
}

std::vector<std::string> LogLinesWith(size_t mark, const std::string& a, const std::string& b) {
    std::ifstream in(Log::LogFileName(), std::ios::binary);
    // The mark is a byte offset, hence the binary mode and the '\r' stripped by hand below.
    in.seekg(static_cast<std::streamoff>(mark));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty b is found in every line, so a alone decides.
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

size_t LogLinesSince(size_t mark, const std::string& a, const std::string& b) {
    return LogLinesWith(mark, a, b).size();
}

bool WaitUntilIdle(FileLoader::CFileLoader& loader) {
    return WaitFor(loader, [&loader] { return loader.QueueSize() == 0 && loader.StatInfo().InProcess == 0; });
}

}  // namespace ImportFaults
