#pragma once
// A server on loopback with one database made from the schema scripts and the pool pointed at
// it, for the tests of the import while the server goes away; the trace-log counts they read.
#include "QueueRig.h"
#include "calccore/import/FileLoader.h"
#include "tests/support/FirebirdServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ImportFaults {

class CServerDatabaseTest : public ::testing::Test {
protected:
    // prefix names the temporary folder and the database file in it.
    void StartServerDatabase(const std::string& prefix);
    void TearDown() override;

    std::string m_Folder;
    std::string m_Connection;
    std::unique_ptr<::Test::CFirebirdServer> m_Server;
};

// A queue's setup with its reports kept and a spool folder of its own (made here): the import is
// the caller's to set.
FileLoader::CLoaderSetup KeptQueueSetup(const std::string& spool, const std::shared_ptr<CKeptReports>& reports,
                                        int retryPauseMs);

// The size of the trace log now, and the lines written after such a mark that hold both texts.
size_t LogSize();
// The trace log's lines since the mark (a size of it) that hold a, and b when given; without
// their line ends.
std::vector<std::string> LogLinesWith(size_t mark, const std::string& a, const std::string& b = std::string());
size_t LogLinesSince(size_t mark, const std::string& a, const std::string& b = std::string());

// Until the queue is empty and nothing is in process; false when the worker ended before that.
bool WaitUntilIdle(FileLoader::CFileLoader& loader);

}  // namespace ImportFaults
