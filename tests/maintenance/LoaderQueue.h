#pragma once
// MaintTest::CLoaderQueue: the replication client's file queue as the program sets it, the
// import queue of the test: every received file goes to the loader, removed once imported.
#include "calccore/import/FileLoader.h"
#include "calccore/replicator/ReplClient.h"

#include <string>

namespace MaintTest {

class CLoaderQueue : public Replication::IReplFileQueue {
public:
    explicit CLoaderQueue(FileLoader::CFileLoader& loader) : m_Loader(loader) {}
    void InsertFile(const std::string& file) override { m_Loader.InsertFile(file, true, 0); }

private:
    FileLoader::CFileLoader& m_Loader;
};

}  // namespace MaintTest
