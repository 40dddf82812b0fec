// importfaults_child <database> <folder> <kill> <file>...: imports the files through the
// process's own import queue into the database, keeping their raw bytes there as well (settings
// and spool in the folder), and exits 0 when the queue ran empty. <kill> is "none", "step:N"
// (SIGKILL at the N-th progress step of the import) or "committed:N" (SIGKILL at the N-th end of
// a read, after its batch committed and before the queue removed its files), "copy:N" (at the
// N-th raw-file copy of a batch, before its commit) or "aftercommit:N" (at the end of the N-th
// read that committed a batch, before the queue removed its files). With a third part,
// "step:N:TERM" (or HUP, INT), the process sends itself that signal there instead and ends as
// the programs end when told to: the queue stops at its next step, the database is let go.
// A fourth part "default" ("step:N:TERM:default") leaves the loader's search limit as the
// programs have it: the cars are then counted on the constructing thread.
// Each end of a read adds a line to <folder>/reads.txt, as it happens: a watcher waits on it
// for a moment while work remains.
#include "calccore/import/FileLoader.h"
#include "calccore/import/FileLoaderImport.h"
#include "tests/importfaults/SteppedImport.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/SystemHelper/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace {

struct CKillSpec {
    std::string Kind;
    int At = 0;
    int Signal = SIGKILL;
    int Steps = 0, Ends = 0, Copies = 0, Commits = 0;
    bool Copied = false;  // a batch was copied (and then committed) since the last end
    bool Sent = false;
    std::string Reads;  // the file that gets a line at each end of a read
};

void NoteRead(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, "read\n", 5);
    ::close(fd);
}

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
        if (step == "Завершение работы") {
            ++m_Spec.Ends;
            NoteRead(m_Spec.Reads);
        }
        if (step == "Копирование файла") {
            ++m_Spec.Copies;
            m_Spec.Copied = true;
        }
        if (step == "Завершение работы" && std::exchange(m_Spec.Copied, false)) ++m_Spec.Commits;
        if (m_Spec.Sent) return;
        if ((m_Spec.Kind == "step" && m_Spec.Steps == m_Spec.At) ||
            (m_Spec.Kind == "committed" && step == "Завершение работы" && m_Spec.Ends == m_Spec.At) ||
            (m_Spec.Kind == "copy" && step == "Копирование файла" && m_Spec.Copies == m_Spec.At) ||
            (m_Spec.Kind == "aftercommit" && step == "Завершение работы" && m_Spec.Commits == m_Spec.At)) {
            m_Spec.Sent = true;
            ::kill(::getpid(), m_Spec.Signal);
            // The stop lands on this very step, as on a busy machine that runs the program's
            // main thread before the worker's next step.
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (!QueueAsksToStop() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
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
    spec.Reads = folder + "/reads.txt";
    bool defaultLimit = false;
    const std::string kill = argv[3];
    if (const auto colon = kill.find(':'); colon != std::string::npos) {
        spec.Kind = kill.substr(0, colon);
        spec.At = std::atoi(kill.c_str() + colon + 1);
        if (const auto second = kill.find(':', colon + 1); second != std::string::npos) {
            const auto third = kill.find(':', second + 1);
            const std::string name = kill.substr(second + 1, third == std::string::npos ? third : third - second - 1);
            spec.Signal = name == "HUP" ? SIGHUP : name == "INT" ? SIGINT : SIGTERM;
            defaultLimit = third != std::string::npos && kill.substr(third + 1) == "default";
        }
    }
    SystemHelper::InstallEndOnSignals();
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
    if (!defaultLimit) setup.SearchLimit = 100;
    int status = 0;
    {
        FileLoader::CFileLoader loader(false, setup);
        for (int i = 4; i < argc; ++i) loader.InsertFile(argv[i], true, 0);
        // Standard output to a file is buffered: the line is written at the end, even a cut one.
        std::printf("importfaults_child: %d files queued\n", argc - 4);
        if (!loader.StartThread()) return 3;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while ((loader.QueueSize() > 0 || loader.StatInfo().InProcess > 0) && !SystemHelper::EndBegun()) {
            if (std::chrono::steady_clock::now() > until) {
                status = 4;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loader.StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false);
    }
    return DB::EndProgram(status);
}
