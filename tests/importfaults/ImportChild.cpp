// importfaults_child <database> <folder> <kill> <file>...: imports the files through the
// process's own import queue into the database, keeping their raw bytes there as well (settings
// and spool in the folder), and exits 0 when the queue ran empty. <kill> is "none", "step:N"
// (SIGKILL at the N-th progress step of the import) or "committed:N" (SIGKILL at the N-th end of
// a read, after its batch committed and before the queue removed its files).
#include "calccore/import/FileLoader.h"
#include "calccore/import/FileLoaderImport.h"
#include "tests/importfaults/SteppedImport.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

struct CKillSpec {
    std::string Kind;
    int At = 0;
    int Steps = 0, Ends = 0;
};

class CNoReports : public FileLoader::IFaultReporter {
public:
    void SendFile(const std::string&) override {}
    void SendText(const std::string&, const std::string&) override {}
};

// The production import, with its progress steps counted on the way to the queue.
class CKillingImport : public ImportFaults::CSteppedImport {
public:
    explicit CKillingImport(CKillSpec& spec) : m_Spec(spec) {}

private:
    void Step(const std::string& step) override {
        ++m_Spec.Steps;
        if (step == "Завершение работы") ++m_Spec.Ends;
        if ((m_Spec.Kind == "step" && m_Spec.Steps == m_Spec.At) ||
            (m_Spec.Kind == "committed" && step == "Завершение работы" && m_Spec.Ends == m_Spec.At))
            ::kill(::getpid(), SIGKILL);
    }

    CKillSpec& m_Spec;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <database> <folder> <kill> <file>...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    CKillSpec spec;
    const std::string kill = argv[3];
    if (const auto colon = kill.find(':'); colon != std::string::npos) {
        spec.Kind = kill.substr(0, colon);
        spec.At = std::atoi(kill.c_str() + colon + 1);
    }
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(argv[1]);
    pool.SetLogin("SYSDBA", "masterkey");
    pool.SetMode(0);
    pool.SetRestoreConnection(true);
    Customs::CCustoms::Instance().SetFileName(folder + "/Torvel.ini");
    Config::CConfigMgr::Instance().SetCacheEnabled(false);
    Config::CBackupParams params;
    params.CopyToDB = true;
    params.RemoveAfter = false;
    Config::CConfigMgr::Instance().SetBackupParams(params);
    ::mkdir((folder + "/spool").c_str(), 0700);

    FileLoader::CLoaderSetup setup;
    setup.MakeImport = [&spec] { return std::unique_ptr<FileLoader::IBlockImport>(new CKillingImport(spec)); };
    setup.Reporter = std::make_shared<CNoReports>();
    setup.SpoolFolder = folder + "/spool";
    setup.SearchLimit = 100;
    int status = 0;
    {
        FileLoader::CFileLoader loader(false, setup);
        for (int i = 4; i < argc; ++i) loader.InsertFile(argv[i], true, 0);
        if (!loader.StartThread()) return 3;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (loader.QueueSize() > 0 || loader.StatInfo().InProcess > 0) {
            if (std::chrono::steady_clock::now() > until) {
                status = 4;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loader.StopThread(20000, 1, false, false);
    }
    pool.CloseAll();
    return status;
}
