// The crash reporter process (CrashAgent): a trapped program hands its trap file over and ends
// at once, whatever the network and whatever lock its trapped thread held; the reporter sends
// the report, after the program's end too, tries again while the server is away, and sends at
// the next start what an earlier run left unsent, once.
#include "tests/crashreports/CrashFixture.h"
#include "crash/faultpack/TrapLedger.h"
#include "foundation/Log/LogFileIo.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/CrashAgents.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ZipEntries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace CrashTest {
namespace {

using ::Test::CatchesSegv;
using ::Test::CProgramRun;
using ::Test::DescribeStatus;

// A trapped program ends in moments; a bound of minutes catches a hang only, also on a machine
// whose cores are all busy.
constexpr int kEndMs = 180000;

// Waits until the file holds the text; false when it did not within limitMs.
bool WaitForText(const fs::path& file, const std::string& text, int limitMs = kReportMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (ReadAll(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    return !std::getline(in, text) || text.find(") Z ") != std::string::npos;
}

class CrashAgent : public CCrashTest {
protected:
    // The test program's copy in <test folder>/<name>, its ini naming the test's server (or
    // the closed port ftpPort).
    fs::path Child(const std::string& name, int ftpPort = 0) {
        return CopyWithIni(CRASHREPORTS_CHILD, m_Dir.Path() / name, true, nullptr, ftpPort);
    }
    fs::path Home() const { return m_Dir.Path() / "home"; }
    static fs::path LogOf(const fs::path& exe) { return exe.parent_path() / (exe.filename().string() + ".log"); }
    static std::string SentList(const fs::path& exe) { return ReadAll(exe.parent_path() / "TrapReports.sent"); }

    // Runs the child to its end; its wait status (-1: it still ran after kEndMs).
    int RunChild(const fs::path& exe, std::vector<std::string> args) {
        CProgramRun run(exe, std::move(args), Home(), Home() / "output.txt");
        EXPECT_TRUE(run.Started());
        return run.WaitForExit(kEndMs);
    }

    // Starts the child waiting, kills it with `sig` once its trap handler is in place, and
    // waits for its end; its reporter process is first killed when `killAgent`.
    int StopWaitingChild(const fs::path& exe, int sig, bool killAgent) {
        CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
        if (!run.Started()) return -1;
        const pid_t pid = run.Pid();
        EXPECT_TRUE(run.WaitUntil([&] { return CatchesSegv(pid) && !::Test::CrashAgentsOf(pid).empty(); }, kStartMs));
        if (killAgent) {
            for (pid_t agent : ::Test::CrashAgentsOf(pid)) ::kill(agent, SIGKILL);
            EXPECT_TRUE(run.WaitUntil([&] { return ::Test::CrashAgentsOf(pid).empty(); }, kStartMs));
        }
        EXPECT_EQ(::kill(pid, sig), 0);
        return run.WaitForExit(kEndMs);
    }
};

bool TrappedBySegv(int status) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

// Settings as shipped (README): only the server's place, whose port nobody listens on. Every
// program ends at once; its reporter keeps the report to try again every 60 s.
TEST_F(CrashAgent, EveryProgramEndsAtOnceWhenTheServerIsUnreachable) {
    m_BugCheckMore = "";
    StopFtp();
    const int closed = ::Test::FreeLoopbackPort();
    for (const CProgramRow& row : kPrograms) {
        SCOPED_TRACE(row.Name);
        CSilentServer server;
        CSilentServer* const asked = row.Ready == EReady::ServerAsked ? &server : nullptr;
        const fs::path exe = CopyRow(row, true, asked, closed);
        const CTrapRun run = TrapProgram(row, exe, asked, kEndMs, true);
        EXPECT_TRUE(TrappedBySegv(run.Status)) << DescribeStatus(run.Status);
        const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
        ASSERT_EQ(traps.size(), 1u);
        const std::string waiting =
            "CrashAgent: " + traps[0].filename().string() + " not sent: no link to the server, tried again every 60 s";
        EXPECT_TRUE(WaitForText(LogOf(exe), waiting)) << ReadAll(LogOf(exe));
        EXPECT_EQ(::Test::AdoptedCrashAgents().size(), 1u) << "the reporter outlives the program to try again";
        ::Test::EndCrashAgents();
        EXPECT_EQ(SentList(exe), "");
    }
}

// The server comes up while the reporter waits to try again: the report arrives, once, and the
// reporter ends on its own.
TEST_F(CrashAgent, AServerBackWithinTheRetryIntervalGetsTheReportOnce) {
    m_BugCheckMore = "RetryInterval=2\n";
    StopFtp();
    const int port = ::Test::FreeLoopbackPort();
    const CProgramRow& row = kPrograms[2];  // Portwarden
    const fs::path exe = CopyRow(row, true, nullptr, port);
    const CTrapRun run = TrapProgram(row, exe, nullptr, kEndMs, true);
    EXPECT_TRUE(TrappedBySegv(run.Status)) << DescribeStatus(run.Status);
    const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
    ASSERT_EQ(traps.size(), 1u);
    const std::string name = traps[0].filename().string();
    ASSERT_TRUE(
        WaitForText(LogOf(exe), "CrashAgent: " + name + " not sent: no link to the server, tried again every 2 s"))
        << ReadAll(LogOf(exe));
    StartFtp(port);
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs)) << "the reporter ends once the report went";
    ExpectOneReportOf(traps[0], "Portwarden.log");
    const std::string log = ReadAll(LogOf(exe));
    EXPECT_EQ(CountOf(log, "CrashAgent: " + name + " sent at attempt "), 1u) << log;
    EXPECT_EQ(SentList(exe), name + "\n");
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

// The reporter answers too late (a loaded machine): the program's handler sends the trap
// itself, once, to a server that keeps it waiting until the program ends. The reporter, which
// got the path all the same, sends it once the program let go of it: the report arrives, once.
TEST_F(CrashAgent, ATrapTheProgramTriedItselfGoesFromItsReporterOnce) {
    // The reporter may try while the server is still starting: it keeps trying until it is up.
    m_BugCheckMore = "RetryInterval=1\nRetries=600\n";
    StopFtp();
    auto silent = std::make_unique<CSilentServer>();
    const int port = silent->Port();
    const fs::path exe = Child("late-answer", port);
    {
        CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
        run.LeaveCrashAgents();
        ASSERT_TRUE(run.Started());
        const pid_t pid = run.Pid();
        ASSERT_TRUE(run.WaitUntil([&] { return ReadAll(Home() / "output.txt").find("ready") != std::string::npos; },
                                  kStartMs));
        const std::vector<pid_t> agents = ::Test::CrashAgentsOf(pid);
        ASSERT_EQ(agents.size(), 1u);
        ASSERT_EQ(::kill(agents[0], SIGSTOP), 0);
        EXPECT_EQ(::kill(pid, SIGSEGV), 0);
        EXPECT_TRUE(silent->Asked(kStartMs)) << "the program sends the trap itself";
        ::kill(agents[0], SIGCONT);
        const int status = run.WaitForExit(kEndMs);
        EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
    }
    silent.reset();
    StartFtp(port);
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs)) << "the reporter ends once the report went";
    const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
    ASSERT_EQ(traps.size(), 1u);
    ExpectOneReportOf(traps[0], "crashreports_child.log");
    EXPECT_EQ(SentList(exe), traps[0].filename().string() + "\n") << ReadAll(LogOf(exe));
}

// A server that takes 0.3 s for each command: both reports of a process arrive, whole.
TEST_F(CrashAgent, ASlowServerGetsEveryReport) {
    StartFtp(0, 0.3);
    const fs::path exe = Child("slow");
    EXPECT_TRUE(TrappedBySegv(RunChild(exe, {"traps", "slow server"})));
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
    const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
    ASSERT_EQ(traps.size(), 2u);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const fs::path& t : traps) expected.emplace_back(t.filename().string(), ReadAll(t));
    EXPECT_EQ(ReportedFiles(), expected) << ReadAll(LogOf(exe));
}

// Two traps of one process, the first one caught and the second one fatal: two reports.
TEST_F(CrashAgent, TwoTrapsOfOneProcessGiveTwoReports) {
    const fs::path exe = Child("two");
    EXPECT_TRUE(TrappedBySegv(RunChild(exe, {"traps", "first of two"})));
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
    const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
    ASSERT_EQ(traps.size(), 2u);
    std::set<std::string> kinds;
    for (const fs::path& t : traps) {
        const std::string text = ReadAll(t);
        kinds.insert(text.find("(SIGSEGV)") != std::string::npos                                    ? "fatal"
                     : text.find("CrashReportsChild::TrapTwice: first of two") != std::string::npos ? "caught"
                                                                                                    : text);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"caught", "fatal"}));
    std::vector<std::pair<std::string, std::string>> expected;
    for (const fs::path& t : traps) expected.emplace_back(t.filename().string(), ReadAll(t));
    EXPECT_EQ(ReportedFiles(), expected);
    const std::string log = ReadAll(LogOf(exe));
    for (const fs::path& t : traps)
        EXPECT_EQ(CountOf(log, "CrashAgent: " + t.filename().string() + " sent"), 1u) << log;
}

// The trapped thread holds Torvel.ini's lock (a write of it under way) or the trace log's: the
// program ends at once, and the report arrives, with its line in the trace log.
TEST_F(CrashAgent, ATrapHoldingALockEndsAndItsReportArrives) {
    for (const char* what : {"ini", "log"}) {
        SCOPED_TRACE(what);
        fs::remove_all(Ftp());
        fs::create_directories(Ftp());
        const fs::path exe = Child(std::string("locked-") + what);
        const int status = RunChild(exe, {"locked", what});
        EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
        EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
        const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
        ASSERT_EQ(traps.size(), 1u);
        ExpectOneReportOf(traps[0], "crashreports_child.log");
        EXPECT_EQ(CountOf(ReadAll(LogOf(exe)), "CrashAgent: " + traps[0].filename().string() + " sent"), 1u)
            << ReadAll(LogOf(exe));
    }
}

// A run whose reporter process was killed sends its trap itself, bounded; what it could not
// send (the server away) goes at the next start, once; what it sent does not go again.
TEST_F(CrashAgent, ATrapLeftUnsentIsSentAtTheNextStartOnce) {
    for (const bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "server up at the trap" : "server away at the trap");
        fs::remove_all(Ftp());
        StartFtp();
        const int port = m_Ftp->Port();
        if (!serverUp) StopFtp();
        const fs::path exe = Child(serverUp ? "left-up" : "left-away", port);
        const int status = StopWaitingChild(exe, SIGSEGV, true);
        EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
        const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
        ASSERT_EQ(traps.size(), 1u);
        const std::string name = traps[0].filename().string();
        if (serverUp) {
            ExpectOneReportOf(traps[0], "crashreports_child.log");
        } else {
            EXPECT_EQ(SentList(exe), "");
            StartFtp(port);
            EXPECT_TRUE(Children(Ftp()).empty());
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1) + " after the trap");
            const int next = StopWaitingChild(exe, SIGTERM, false);
            EXPECT_TRUE(next != -1 && WIFSIGNALED(next) && WTERMSIG(next) == SIGTERM) << DescribeStatus(next);
            EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
            ExpectOneReportOf(traps[0], "crashreports_child.log");
            EXPECT_EQ(SentList(exe), name + "\n");
        }
        EXPECT_EQ(CountOf(ReadAll(LogOf(exe)), "CrashAgent: " + name + " sent"), serverUp ? 0u : 1u)
            << ReadAll(LogOf(exe));
    }
}

// A program folder without the reporter process: the program says so and sends its reports
// itself, the fatal one within the handler's bound.
TEST_F(CrashAgent, AProgramWhoseReporterCannotStartSendsItself) {
    const fs::path exe = Child("no-agent");
    fs::remove(exe.parent_path() / "CrashAgent");
    const int status = RunChild(exe, {"traps", "no reporter"});
    EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
    const std::vector<fs::path> traps = TrapFiles(exe.parent_path());
    ASSERT_EQ(traps.size(), 2u);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const fs::path& t : traps) expected.emplace_back(t.filename().string(), ReadAll(t));
    EXPECT_EQ(ReportedFiles(), expected);
    const std::string log = ReadAll(LogOf(exe));
    EXPECT_EQ(CountOf(log,
                      "/CrashAgent cannot be started (No such file or directory): the program sends its crash "
                      "reports itself"),
              1u)
        << log;
    const std::string sent = SentList(exe);
    EXPECT_EQ(sent.size(), traps[0].filename().string().size() * 2 + 2) << sent;
    for (const fs::path& t : traps) EXPECT_EQ(CountOf(sent, t.filename().string() + "\n"), 1u) << sent;
}

// The reporter holds nothing of its program's but its socket (and the trace log it writes),
// not even what the program leaves inheritable, and ends on its own with it.
TEST_F(CrashAgent, TheReporterHoldsOnlyItsSocketAndEndsWithTheProgram) {
    const fs::path exe = Child("alone");
    {
        CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
        ASSERT_TRUE(run.Started());
        const pid_t pid = run.Pid();
        ASSERT_TRUE(run.WaitUntil([&] { return !::Test::CrashAgentsOf(pid).empty(); }, kStartMs));
        const pid_t agent = ::Test::CrashAgentsOf(pid)[0];
        // What it opens while it starts (libraries' settings, the folder's earlier traps) is gone
        // once it says it is ready.
        const std::string ready = "CrashAgent: ready for the traps of process " + std::to_string(pid) + ",";
        ASSERT_TRUE(run.WaitUntil([&] { return ReadAll(LogOf(exe)).find(ready) != std::string::npos; }, kStartMs))
            << ReadAll(LogOf(exe));
        std::vector<std::string> held;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(agent) + "/fd")) {
            std::error_code ec;
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            held.push_back(fd.path().filename().string() + " " + (target.rfind("socket:", 0) == 0 ? "socket" : target));
        }
        std::sort(held.begin(), held.end());
        const std::string log = fs::weakly_canonical(LogOf(exe)).string();
        EXPECT_EQ(held, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null", "3 socket", "4 " + log}));
        ::kill(pid, SIGKILL);
        run.WaitForExit(kEndMs);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportMs);
        while (!Ended(agent) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Ended(agent)) << "the reporter outlived its program with nothing to send";
    }
    EXPECT_TRUE(Children(Ftp()).empty());
}

// CalcCore's import announces the error of a file of no known format before raising it: the
// process's one skip counter takes it, and no trap file is written or sent.
TEST_F(CrashAgent, ASkipAnnouncedByCalcCoreIsHonoured) {
    const fs::path file = m_Dir.Path() / "a0816_unknown.tvk";
    Fixture::WriteFile(file.string(), Fixture::Bytes(200, 0x5a));
    const fs::path exe = Child("skip");
    const int status = RunChild(exe, {"import", file.string()});
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
    EXPECT_NE(ReadAll(LogOf(exe)).find("Неизвестный формат файла"), std::string::npos) << ReadAll(LogOf(exe));
    EXPECT_TRUE(TrapFiles(exe.parent_path()).empty());
    // The file itself is set aside and reported as a data file, not as a trap.
    const std::vector<std::pair<std::string, std::string>> reported = ReportedFiles();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, "a0816_unknown.tvk.bad");
}

// A packet with an impossible date (month 13) is kept and reaches support as "BadDatePacket.bad".
TEST_F(CrashAgent, APacketWithAnImpossibleDateArrivesAsBadDatePacket) {
    std::vector<Fixture::TvkRecord> records = ImportTest::TvkRecords({2024, 4, 1, 10, 0, 0}, 30, 10);
    records[7].Time = {2024, 13, 1, 10, 1, 10};
    const Fixture::Bytes bytes = Fixture::Tvk06File(817, records);
    const fs::path file = m_Dir.Path() / "a0817_baddate.tvk";
    Fixture::WriteFile(file.string(), bytes);
    const fs::path exe = Child("baddate");
    const int status = RunChild(exe, {"import", file.string()});
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
    const std::vector<std::pair<std::string, std::string>> reported = ReportedFiles();
    ASSERT_EQ(reported.size(), 1u) << ReadAll(LogOf(exe));
    EXPECT_EQ(reported[0].first, "BadDatePacket.bad");
    EXPECT_EQ(reported[0].second, std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(TrapFiles(exe.parent_path()).empty());
    fs::remove_all(exe.parent_path() / "BadPackets");
}

// A packet with an impossible date read again (the same file imported once more) goes to
// support once: the second read finds the kept copy and sends nothing.
TEST_F(CrashAgent, ABadDatePacketReadAgainIsNotSentAgain) {
    std::vector<Fixture::TvkRecord> records = ImportTest::TvkRecords({2024, 4, 1, 10, 0, 0}, 30, 10);
    records[7].Time = {2024, 13, 1, 10, 1, 10};
    const Fixture::Bytes bytes = Fixture::Tvk06File(818, records);
    const fs::path file = m_Dir.Path() / "a0818_baddate.tvk";
    const fs::path exe = Child("baddate-again");
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE("read " + std::to_string(read));
        Fixture::WriteFile(file.string(), bytes);
        const int status = RunChild(exe, {"import", file.string()});
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
        EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
    }
    const std::vector<std::pair<std::string, std::string>> reported = ReportedFiles();
    ASSERT_EQ(reported.size(), 1u) << ReadAll(LogOf(exe));
    EXPECT_EQ(reported[0].first, "BadDatePacket.bad");
    fs::remove_all(exe.parent_path() / "BadPackets");
}

// The stat line's state of a process ('T' stopped), or 0 when it is gone.
char StateOf(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A reporter left behind by the scheduler (stopped here) never answers: the trapped program
// waits for its answer a moment only, tries the report itself once (the server is away) and
// ends well within a hang's bound, its reporter still stopped.
TEST_F(CrashAgent, AProgramWhoseReporterDoesNotAnswerEndsAtOnce) {
    StopFtp();
    const fs::path exe = Child("unanswered", ::Test::FreeLoopbackPort());
    CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
    run.LeaveCrashAgents();
    ASSERT_TRUE(run.Started());
    const pid_t pid = run.Pid();
    ASSERT_TRUE(
        run.WaitUntil([&] { return ReadAll(Home() / "output.txt").find("ready") != std::string::npos; }, kStartMs));
    const std::vector<pid_t> agents = ::Test::CrashAgentsOf(pid);
    ASSERT_EQ(agents.size(), 1u);
    ASSERT_EQ(::kill(agents[0], SIGSTOP), 0);
    ASSERT_TRUE(run.WaitUntil([&] { return StateOf(agents[0]) == 'T'; }, kStartMs));
    EXPECT_EQ(::kill(pid, SIGSEGV), 0);
    const int status = run.WaitForExit(kEndMs);
    EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
    EXPECT_EQ(StateOf(agents[0]), 'T');
    ::kill(agents[0], SIGKILL);
    ::Test::EndCrashAgents();
    EXPECT_EQ(TrapFiles(exe.parent_path()).size(), 1u);
}

// A reporter that has not answered yet when the trap comes (it is held before it starts, the
// program waiting for it): the trap's path is handed to it all the same. The program's own try
// holds the file on a server that never answers; the reporter, let go then, finds the file held
// at its start and sends it once the program let go of it, to the server come up.
TEST_F(CrashAgent, ATrapBeforeTheReporterAnswersGoesFromTheReporter) {
    m_BugCheckMore = "RetryInterval=1\nRetries=600\n";
    StopFtp();
    auto silent = std::make_unique<CSilentServer>();
    const int port = silent->Port();
    const fs::path exe = Child("not-yet", port);
    const fs::path bin = exe.parent_path();
    // The reporter waits for a file before it starts.
    fs::rename(bin / "CrashAgent", bin / "CrashAgent.bin");
    fs::create_directory(bin / "held");
    fs::create_symlink("../CrashAgent.bin", bin / "held" / "CrashAgent");
    {
        std::ofstream(bin / "CrashAgent") << "#!/bin/sh\nwhile [ ! -e \"$0.go\" ]; do sleep 0.01; done\n"
                                             "exec \"${0%/*}/held/CrashAgent\" \"$@\"\n";
    }
    fs::permissions(bin / "CrashAgent", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    {
        CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
        run.LeaveCrashAgents();
        ASSERT_TRUE(run.Started());
        const pid_t pid = run.Pid();
        // The handler in place while the program still waits for its reporter's answer.
        ASSERT_TRUE(run.WaitUntil([&] { return CatchesSegv(pid) && !::Test::CrashAgentsOf(pid).empty(); }, kStartMs));
        EXPECT_EQ(::kill(pid, SIGSEGV), 0);
        EXPECT_TRUE(silent->Asked(kStartMs)) << "the program sends the trap itself";
        std::ofstream(bin / "CrashAgent.go") << "";
        const int status = run.WaitForExit(kEndMs);
        EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
    }
    silent.reset();
    StartFtp(port);
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs)) << "the reporter ends once the report went";
    const std::vector<fs::path> traps = TrapFiles(bin);
    ASSERT_EQ(traps.size(), 1u);
    ExpectOneReportOf(traps[0], "crashreports_child.log");
    EXPECT_EQ(SentList(exe), traps[0].filename().string() + "\n") << ReadAll(LogOf(exe));
}

// The reporter process the test starts as a program does, on the socket's other end; ended
// (killed and reaped) with the object when it still runs.
struct CStartedAgent {
    pid_t Pid = -1;
    int Socket = -1;  // the program's end
    // With `go`: the program is a shell that starts the reporter and ends once `go`
    // exists, so that the reporter is handed to another parent (the test, which adopts it).
    CStartedAgent(const fs::path& exe, const fs::path& log, const fs::path& go = {}) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
        const fs::path bin = exe.parent_path();
        std::vector<std::string> args = {(bin / "CrashAgent").string(), "--log", log.string(), "--ini",
                                         (bin / "Torvel.ini").string(), "--traps", bin.string() + "/",
                                         "--program", exe.string()};
        if (!go.empty())
            args.insert(args.begin(), {"/bin/sh", "-c",
                                       "\"$0\" \"$@\" & while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        if (::posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        Socket = ends[0];
    }
    ~CStartedAgent() {
        CloseSocket();
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    CStartedAgent(const CStartedAgent&) = delete;
    CStartedAgent& operator=(const CStartedAgent&) = delete;
    void CloseSocket() {
        if (Socket >= 0) ::close(Socket);
        Socket = -1;
    }
    // Whether it ended on its own within limitMs (reaped then).
    bool Ended(int limitMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (::waitpid(Pid, nullptr, WNOHANG) != Pid) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Pid = -1;
        return true;
    }
};

// A handed-over trap file that another sender holds when the reporter comes to it (here the
// test's own claim, the lock a sender takes) is awaited, claimed once it is let go and sent:
// while the program runs, after its end, and after its process is gone and the reporter was
// handed to another parent. Never given up unsent. The test stands in for the program: it
// starts the reporter on its socket and hands the path over itself.
TEST_F(CrashAgent, AHandedOverFileHeldByAnotherSenderIsSentOnceLetGo) {
    enum class EProgram { Running, Ended, Gone };
    const struct {
        const char* Name;
        EProgram LetGo;  // what the program is when the claim goes
    } rows[] = {
        {"let go while the program runs", EProgram::Running},
        {"let go after the program's end", EProgram::Ended},
        {"let go after the program's process is gone", EProgram::Gone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        fs::remove_all(Ftp());
        fs::create_directories(Ftp());
        const fs::path exe = Child(std::string("held-") + std::to_string(static_cast<int>(row.LetGo)));
        const fs::path go = row.LetGo == EProgram::Gone ? exe.parent_path() / "program.go" : fs::path();
        CStartedAgent agent(exe, LogOf(exe), go);
        ASSERT_GT(agent.Pid, 0);
        const pid_t program = go.empty() ? ::getpid() : agent.Pid;
        const std::string ready = "CrashAgent: ready for the traps of process " + std::to_string(program) + ", 0 ";
        ASSERT_TRUE(WaitForText(LogOf(exe), ready, kStartMs)) << ReadAll(LogOf(exe));
        if (row.LetGo == EProgram::Gone) {
            std::ofstream(go) << "";
            ASSERT_EQ(::waitpid(agent.Pid, nullptr, 0), agent.Pid);
            agent.Pid = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
            while (::Test::AdoptedCrashAgents().size() != 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(::Test::AdoptedCrashAgents().size(), 1u) << "the reporter's new parent is the test";
        }

        const fs::path trap = exe.parent_path() / "ExcTrap_25_12_2026__10_15_42_117.log";
        std::ofstream(trap) << "[00001a2b]: 25.12.2026 10:15:42: [CrashReportsChild::Held][E]: Exception: held\n";
        const std::string name = trap.filename().string();
        std::unique_ptr<BugCheck::CTrapClaim> claim = BugCheck::ClaimTrap(trap.string());
        ASSERT_NE(claim, nullptr);
        // Every look of the reporter at the file opens it.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, trap.c_str(), IN_OPEN), 0);
        const std::string path = trap.string();
        EXPECT_EQ(::send(agent.Socket, path.data(), path.size(), MSG_NOSIGNAL), static_cast<ssize_t>(path.size()));
        pollfd answer{agent.Socket, POLLIN, 0};
        char ack = 0;
        EXPECT_TRUE(::poll(&answer, 1, kStartMs) == 1 && ::recv(agent.Socket, &ack, 1, 0) == 1) << "no answer";
        pollfd looked{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&looked, 1, kReportMs), 1) << "the reporter never looked at the file";
        ::close(watch);
        if (row.LetGo != EProgram::Running) agent.CloseSocket();
        claim.reset();
        if (row.LetGo == EProgram::Running) {
            EXPECT_TRUE(WaitForText(LogOf(exe), "CrashAgent: " + name + " sent")) << ReadAll(LogOf(exe));
            agent.CloseSocket();
        }
        if (row.LetGo == EProgram::Gone)
            EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs)) << "the reporter ends once the report went";
        else
            EXPECT_TRUE(agent.Ended(kReportMs)) << "the reporter ends once the report went";
        ExpectOneReportOf(trap, "crashreports_child.log");
        EXPECT_EQ(SentList(exe), name + "\n") << ReadAll(LogOf(exe));
        EXPECT_EQ(CountOf(ReadAll(LogOf(exe)), "CrashAgent: " + name + " sent"), 1u);
        ::Test::EndCrashAgents();
    }
}

// The reporter process runs before the trap handler is in place: a trap the handler catches at
// all finds it there. The program holds its start the moment its handler is in place and looks.
TEST_F(CrashAgent, TheReporterRunsBeforeTheTrapHandlerIsInPlace) {
    const fs::path exe = Child("first");
    const int status = RunChild(exe, {"first", "-"});
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_EQ(ReadAll(Home() / "output.txt"), "reporter running\n");
    EXPECT_TRUE(::Test::WaitForCrashAgents(kReportMs));
}

// The trace log is being written (its lock held here) as the trap comes: the reporter answers
// before it writes any line, so the handler never gives up on it and the ended program made no
// try of its own. The server never answers: the first try it holds is the reporter's, whose
// end is still open.
TEST_F(CrashAgent, TheReporterAnswersBeforeItLogsSoTheProgramDoesNotTryItself) {
    m_BugCheckMore = "ConnectTimeout=5\nResponseTimeout=60\nRetries=0\n";
    StopFtp();
    CSilentServer silent;
    const fs::path exe = Child("answer-first", silent.Port());
    CProgramRun run(exe, {"wait", "-"}, Home(), Home() / "output.txt");
    run.LeaveCrashAgents();
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(
        run.WaitUntil([&] { return ReadAll(Home() / "output.txt").find("ready") != std::string::npos; }, kStartMs));
    // The reporter logs the end of its start-up: held before that line, the log would hold the
    // reporter's start, not only its logging after an answer.
    const std::string reporterReady = "CrashAgent: ready for the traps of process " + std::to_string(run.Pid()) + ",";
    ASSERT_TRUE(run.WaitUntil(
        [&] { return ReadAll(LogOf(exe)).find(reporterReady) != std::string::npos; }, kStartMs));
    const int log = ::open(LogOf(exe).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_TRUE(log >= 0 && Log::LockFile(log));
    EXPECT_EQ(::kill(run.Pid(), SIGSEGV), 0);
    const int status = run.WaitForExit(kEndMs);
    EXPECT_TRUE(TrappedBySegv(status)) << DescribeStatus(status);
    EXPECT_TRUE(silent.Asked(kReportMs));
    EXPECT_TRUE(silent.LastClientOpen()) << "the first try came from the program, which ended";
    ::close(log);
    ::Test::EndCrashAgents();
}

}  // namespace
}  // namespace CrashTest
