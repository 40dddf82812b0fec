// Importing processes killed at any moment, and two processes on one database: re-running the
// leftover files ends with what one clean import stores, and no source goes before its data
// are committed.
#include "QueueRig.h"
#include "calccore/import/InputDataAlg.h"
#include "tests/devicefiles/Fixtures.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/SilentServer.h"
#include "tests/support/SqlHelpers.h"
#include "foundation/DB/ConnectionPool.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

using namespace ImportTest;
using namespace ImportFaults;
namespace fs = std::filesystem;

namespace {

// Two files a day on three days (UTC 09:00 and 20:00, Moscow 12:00 and 23:00).
std::vector<Fixture::Stamp> Starts() {
    std::vector<Fixture::Stamp> s;
    for (int day = 1; day <= 3; ++day)
        for (int hour : {9, 20}) s.push_back({2024, 9, day, hour, 0, 0});
    return s;
}

constexpr int kRecords = 400;

std::vector<Fixture::TvkRecord> RecordsOf(size_t index) {
    return TvkRecords(Starts()[index], kRecords, 10, 100 + static_cast<int>(index));
}

class ChildProcesses : public CImportDbTest {
protected:
    // The file set of a device in a folder of its own, in time order.
    std::vector<std::string> WriteSet(const std::string& folder, int device) {
        fs::create_directories(folder);
        std::vector<std::string> files;
        for (size_t i = 0; i < Starts().size(); ++i) files.push_back(folder + "/f" + std::to_string(i) + ".tvk");
        for (size_t i = 0; i < files.size(); ++i)
            Fixture::WriteFile(files[i], Fixture::Tvk06File(device, RecordsOf(i)));
        return files;
    }
    // What one clean import of the set in time order stores (under its own device).
    const std::vector<std::string>& Clean() {
        if (m_Clean.empty()) {
            const auto files = WriteSet(m_Folder.Path() + "/clean", 599);
            Alg::CInputDataAlg alg(true);
            CRecorder rec;
            for (size_t i = 0; i < files.size(); ++i)
                EXPECT_TRUE(alg.ReadFromFile(files[i], &rec, nullptr, nullptr, i + 1 < files.size()));
            m_Clean = ContentRows(CarOfAddress("599"));
        }
        return m_Clean;
    }
    // The child on the suite's database, or on `database`; its standard output into `output`
    // when one is given.
    pid_t Start(const std::string& work, const std::string& kill, const std::vector<std::string>& files,
                const std::string& database = {}, const std::string& output = {}) {
        fs::create_directories(work);
        std::vector<std::string> args = {IMPORTFAULTS_CHILD, database.empty() ? Database().ConnectionString() : database,
                                         work, kill};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!output.empty()) {
            // Both streams, in the order they were written, as a terminal shows them.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, IMPORTFAULTS_CHILD, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    // Sources left in the folder (quarantined ones apart).
    static std::vector<std::string> Left(const std::vector<std::string>& files) {
        std::vector<std::string> left;
        for (const auto& f : files)
            if (fs::exists(f)) left.push_back(f);
        return left;
    }

    // The raw files the children stored in the database for the car.
    static size_t Backups(int car) {
        return static_cast<size_t>(Number("select count(*) from FilesBackup where CarId = " + std::to_string(car)));
    }

    CTempFolder m_Folder;
    std::vector<std::string> m_Clean;
};

TEST_F(ChildProcesses, KilledAtAnyMomentThenRunAgainEqualsACleanImport) {
    const std::vector<std::string> clean = Clean();
    ASSERT_FALSE(clean.empty());
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/in", 591);
    // Killed in the first batch, between a commit and the removal of its sources, in later
    // batches; each run takes the files the one before left.
    const std::vector<std::string> kills = {"step:2", "committed:1", "step:300", "committed:1", "step:700"};
    int killed = 0;
    for (const std::string& kill : kills) {
        const std::vector<std::string> left = Left(files);
        if (left.empty()) break;
        const int status = Wait(Start(m_Folder.Path() + "/work", kill, left));
        killed += WIFSIGNALED(status) ? 1 : 0;
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << kill << ": status " << status;
        // No source is gone whose records are not all stored.
        const int car = CarOfAddress("591");
        std::set<std::string> stored;
        if (car != 0)
            for (const PointRow& p : ReadStored(car).Points) stored.insert(p.Time);
        for (size_t i = 0; i < files.size(); ++i) {
            if (fs::exists(files[i])) continue;
            for (const auto& r : RecordsOf(i))
                EXPECT_TRUE(stored.count(
                    Text(At(r.Time.Year, r.Time.Month, r.Time.Day, r.Time.Hour + 3, r.Time.Minute, r.Time.Second))))
                    << kill << ": " << files[i] << " removed before its data were committed";
        }
    }
    EXPECT_GE(killed, 4);
    const int status = Wait(Start(m_Folder.Path() + "/work", "none", Left(files)));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Left(files), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(m_Folder.Path() + "/in"), std::vector<std::string>{}) << "nothing quarantined";
    EXPECT_EQ(ContentRows(CarOfAddress("591")), clean);
    EXPECT_EQ(Backups(CarOfAddress("591")), files.size()) << "a file imported again after a kill is stored again";
}

TEST_F(ChildProcesses, TwoProcessesImportingOverlappingFilesEqualACleanImport) {
    const std::vector<std::string> clean = Clean();
    ASSERT_FALSE(clean.empty());
    std::vector<std::string> a = WriteSet(m_Folder.Path() + "/a", 592);
    std::vector<std::string> b = WriteSet(m_Folder.Path() + "/b", 592);
    // The car exists already (its first day stored): both processes write its series at once.
    {
        Alg::CInputDataAlg alg(true);
        CRecorder rec;
        ASSERT_TRUE(alg.ReadFromFile(a.front(), &rec, nullptr, nullptr, false));
        fs::remove(a.front());
        a.erase(a.begin());
    }
    // Its import lock row is made by whichever process comes first.
    Exec("delete from ImportNewDevices where Address starting with 'car:'");
    std::reverse(b.begin(), b.end());
    fs::remove(b.back());  // overlapping, not equal
    b.pop_back();
    const pid_t first = Start(m_Folder.Path() + "/wa", "none", a);
    const pid_t second = Start(m_Folder.Path() + "/wb", "none", b);
    const int s1 = Wait(first), s2 = Wait(second);
    EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0) << s1;
    EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0) << s2;
    EXPECT_EQ(FilesIn(m_Folder.Path() + "/a"), std::vector<std::string>{}) << "all imported, none quarantined";
    EXPECT_EQ(FilesIn(m_Folder.Path() + "/b"), std::vector<std::string>{});
    EXPECT_EQ(ContentRows(CarOfAddress("592")), clean);
}

// Two processes queue the same files of one folder in the same order: each file is imported by
// one of them and vanishes under the other, which may hold a file of its own for it. Both go
// idle, and the car holds what one clean import stores.
TEST_F(ChildProcesses, TwoProcessesOnTheSameFilesBothGoIdle) {
    const std::vector<std::string> clean = Clean();
    ASSERT_FALSE(clean.empty());
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/same", 593);
    const pid_t first = Start(m_Folder.Path() + "/w1", "none", files);
    const pid_t second = Start(m_Folder.Path() + "/w2", "none", files);
    const int s1 = Wait(first), s2 = Wait(second);
    EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0) << s1 << " (4: never idle)";
    EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0) << s2 << " (4: never idle)";
    EXPECT_EQ(FilesIn(m_Folder.Path() + "/same"), std::vector<std::string>{}) << "all imported, none quarantined";
    EXPECT_EQ(ContentRows(CarOfAddress("593")), clean);
    EXPECT_EQ(Backups(CarOfAddress("593")), files.size()) << "each file stored once";
}

// The small program that holds the queue's attachments, told to end (SIGTERM at a logout's end,
// SIGHUP, Ctrl+C) at any step of its queue, also between a batch's commit and the removal of its
// files: it ends in its own order within the bound, the database is whole, the raw-file rows are
// the files it stored, no file it said it returned is stored, and a run that follows stores the
// rest with nothing doubled.
class EndWhenTold : public ChildProcesses {
protected:
    static std::string ChildLog() {
        const char* area = std::getenv("TORVEL_TEST_AREA");
        return std::string(area ? area : ".") + "/importfaults_child.log";
    }
    static std::string ReadFrom(const std::string& path, std::uintmax_t from) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The child importing `file` on a server that accepts and never answers, returned once its
    // worker asked the server (bounded to catch a hang).
    pid_t StartHeld(const ::Test::CSilentServer& server, const std::string& work, const std::string& file,
                    const std::string& output = {}) {
        const std::string database = "127.0.0.1/" + std::to_string(server.Port()) + ":/srv/torvel/torvel.fdb";
        const pid_t pid = Start(work, "none", {file}, database, output);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (pid > 0 && server.Accepted() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    }
    static std::uintmax_t SizeOf(const std::string& path) {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }
    std::string Validate() { return ::Test::ValidateDatabase(Database().ConnectionString()); }
};

TEST_F(EndWhenTold, AQueueToldToEndAtAnyStepEndsInItsOwnOrderAndStoresWholeBatches) {
    const std::vector<std::string> clean = Clean();
    ASSERT_FALSE(clean.empty());
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/in", 594);
    // In the first batch, right after a commit (before its files are removed), in later batches.
    const std::vector<std::string> tells = {"step:2:TERM",         "aftercommit:1:HUP", "copy:1:INT",
                                            "aftercommit:2:TERM",  "step:40:HUP",       "aftercommit:1:INT"};
    int told = 0;
    for (const std::string& tell : tells) {
        const std::vector<std::string> left = Left(files);
        if (left.empty()) break;
        const std::uintmax_t logAt = SizeOf(ChildLog());
        const auto started = std::chrono::steady_clock::now();
        const int status = Wait(Start(m_Folder.Path() + "/work", tell, left));
        const auto took = std::chrono::steady_clock::now() - started;
        ++told;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tell << ": status " << status;
        EXPECT_LT(took, std::chrono::minutes(1)) << tell;
        const std::string log = ReadFrom(ChildLog(), logAt);
        EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << tell << ": held past the bound\n" << log;
        // Every file it removed is stored with its raw copy, and no file it returned is.
        const size_t stored = files.size() - Left(files).size();
        const int car = CarOfAddress("594");
        EXPECT_EQ(car == 0 ? 0u : Backups(car), stored) << tell << "\n" << log;
        static const std::regex returned("Файл (\\S+) возвращён в очередь загрузки");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), returned); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(fs::exists((*it)[1].str())) << tell << ": " << (*it)[1].str() << " said returned, but stored";
        EXPECT_EQ(Validate(), "") << tell;
    }
    EXPECT_GE(told, 3);
    const int status = Wait(Start(m_Folder.Path() + "/work", "none", Left(files)));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Left(files), std::vector<std::string>{});
    EXPECT_EQ(ContentRows(CarOfAddress("594")), clean);
    EXPECT_EQ(Backups(CarOfAddress("594")), files.size()) << "a file stored twice, or one without its raw copy";
    EXPECT_EQ(Validate(), "");
}

// Its worker held in a connect (the server accepts and never answers) when it is told to end: the
// worker gives the server up and stops, and the program ends by itself within the bound, its log
// naming the server it did not wait for any longer.
TEST_F(EndWhenTold, AWorkerHeldInAConnectDoesNotHoldTheEndPastTheBound) {
    ::Test::CSilentServer server;
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/held", 595);
    const std::uintmax_t logAt = SizeOf(ChildLog());
    const pid_t pid = StartHeld(server, m_Folder.Path() + "/wh", files.front());
    ASSERT_GT(pid, 0);
    ASSERT_GT(server.Accepted(), 0) << "the worker never asked the server";
    const auto told = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const int status = Wait(pid);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told);
    const std::string log = ReadFrom(ChildLog(), logAt);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << log;
    EXPECT_LT(took.count(), SystemHelper::kEndBoundMs) << log;
    EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << log;
    EXPECT_NE(log.find("не дождавшись ответа сервера базы данных на подключение к 127.0.0.1/" +
                       std::to_string(server.Port()) + ":"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(files.front())) << "nothing was stored";
}

}  // namespace

// The queue's program as the programs are built, with the loader's own search limit (the cars
// counted on the constructing thread at the loader's start), told to end at steps of its first
// and later batches: it ends by itself, never by the end's bound.
class EndsWhole : public EndWhenTold {};

TEST_F(EndsWhole, AQueueWithTheDefaultSearchLimitEndsByItselfWhenTold) {
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/in", 596);
    const std::vector<std::string> tells = {"step:3:TERM:default", "step:40:TERM:default", "copy:1:TERM:default",
                                            "aftercommit:1:TERM:default", "step:25:INT:default"};
    for (const std::string& tell : tells) {
        const std::vector<std::string> left = Left(files);
        if (left.empty()) break;
        const std::uintmax_t logAt = SizeOf(ChildLog());
        const int status = Wait(Start(m_Folder.Path() + "/work", tell, left));
        const std::string log = ReadFrom(ChildLog(), logAt);
        EXPECT_EQ(log.find("Программа не завершилась"), std::string::npos) << tell << ": held to the bound\n" << log;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tell << ": status " << status << "\n" << log;
    }
    EXPECT_EQ(Validate(), "");
}

// An end that gave a silent server up: the status says the work was stopped, what it printed
// before is there, its last line names the server it waited on and what it left, and the log
// names the signal before the end.
TEST_F(EndsWhole, AnEndThatGaveUpTheServerExitsNonZeroWithWhatItPrintedAndWhatItWaitedOn) {
    ::Test::CSilentServer server;
    const std::vector<std::string> files = WriteSet(m_Folder.Path() + "/held", 597);
    const std::uintmax_t logAt = SizeOf(ChildLog());
    const std::string work = m_Folder.Path() + "/wf", output = work + "/output.txt";
    const pid_t pid = StartHeld(server, work, files.front(), output);
    ASSERT_GT(pid, 0);
    ASSERT_GT(server.Accepted(), 0) << "the worker never asked the server";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const int status = Wait(pid);
    const std::string log = ReadFrom(ChildLog(), logAt);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << log;
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("importfaults_child: 1 files queued\n"), std::string::npos) << printed;
    const auto lastAt = printed.rfind('\n', printed.size() - 2);
    const std::string last = printed.substr(lastAt == std::string::npos ? 0 : lastAt + 1);
    EXPECT_EQ(last.rfind("importfaults_child: signal 15: stopped: не дождалась ответа сервера базы данных на подключение к "
                         "127.0.0.1/" + std::to_string(server.Port()) + ":", 0),
              0u)
        << printed;
    EXPECT_NE(last.find("не сделана"), std::string::npos) << printed;
    const auto signalAt = log.find("сигнал 15: программа закрывается");
    ASSERT_NE(signalAt, std::string::npos) << log;
    EXPECT_LT(signalAt, log.find("не дождавшись ответа сервера")) << log;
}
