/*
 * Drives service control, the systemd manager and the nftables firewall mostly against fakes, so
 * that no real service or firewall rule changes. CService gets a manager with scripted states and
 * a pause callback that only counts, so a wait of half a minute takes no time. The systemd manager
 * and the firewall get a recording runner: its Rules give a command an exit code and output, its
 * Calls keep what would have run, in order. Unit files are written for real, but into a temporary
 * folder, and the last test starts real processes.
 */
#include "platform/firewall/Firewall.h"
#include "platform/servicectl/Service.h"
#include "tests/portwarden/FakeRunner.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using ServiceCtl::CService;
using ServiceCtl::EServiceState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A service whose states come from a list; the last one repeats for ever.
class CScriptedManager : public ServiceCtl::IServiceManager {
public:
    // One entry for each Status query; nullopt stands for a query that failed.
    std::vector<std::optional<EServiceState>> States;
    std::size_t Next = 0;
    std::vector<std::string> Commands;

    std::optional<bool> IsInstalled(const std::string&, std::string*) override { return true; }
    bool Install(const ServiceCtl::CServiceUnit&, std::string*) override { return true; }
    std::optional<EServiceState> Status(const std::string&, std::string* error) override {
        Commands.push_back("status");
        // Next grows with every query while the index stops at the last entry: with three states
        // the fourth query reads index 2 again. States must be filled before the first query,
        // since size() - 1 wraps around on an empty list.
        auto s = States[std::min(Next++, States.size() - 1)];
        if (!s && error) *error = "query failed";
        return s;
    }
    bool SendStop(const std::string&, std::string*) override {
        Commands.push_back("stop");
        return true;
    }
    bool SendStart(const std::string&, std::string*) override {
        Commands.push_back("start");
        return true;
    }
};

}  // namespace

// The service never leaves StopPending, so only the bound can end the wait: pauses of 250 ms up to
// 30000 ms make 120. The callback adds up the milliseconds it is given instead of sleeping.
TEST(Service, StopPendingForEverEndsAtTheBoundWithPausesBetweenQueries) {
    CScriptedManager m;
    m.States = {EServiceState::StopPending};
    int slept = 0, pauses = 0;
    CService service(m, "Quillon", "Сервер данных Torvel", {250, 30000}, [&](int ms) {
        slept += ms;
        ++pauses;
    });
    EXPECT_FALSE(service.Stop());
    EXPECT_EQ(slept, 30000);
    EXPECT_EQ(pauses, 120);
    EXPECT_THAT(service.LastErrorText(), HasSubstr("30"));
}

TEST(Service, StartWaitsThroughPendingStates) {
    CScriptedManager m;
    // The first query after the start command may still see Stopped, and that must not count as a
    // failed start. Stopped and StartPending cost one pause each, Running ends the wait: two
    // pauses.
    m.States = {EServiceState::Stopped, EServiceState::StartPending, EServiceState::Running};
    int pauses = 0;
    CService service(m, "Quillon", "x", {}, [&](int) { ++pauses; });
    EXPECT_TRUE(service.Start());
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(m.Commands.front(), "start");
}

TEST(Service, FailedStatusQueryIsAnErrorNotAState) {
    CScriptedManager m;
    m.States = {std::nullopt};
    int pauses = 0;
    CService service(m, "Quillon", "x", {}, [&](int) { ++pauses; });
    EXPECT_FALSE(service.Status().has_value());
    EXPECT_FALSE(service.Stop());
    // A failed query ends Stop at once. Waiting on it as if it were a pending state would run to
    // the bound and replace the manager's own error text with one about time.
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(service.LastErrorText(), "query failed");
}

TEST(SystemdManager, StatesFromSystemctlAndFailedQueries) {
    struct Row {
        std::string out;
        int code;
        std::optional<EServiceState> state;
    };
    // The answer is read from the printed word, not from the exit code alone: empty output with
    // code 0 is still no state. A failed unit counts as stopped, for it has no running process to
    // wait for.
    for (const Row& r : std::vector<Row>{{"active\n", 0, EServiceState::Running},
                                         {"inactive\n", 0, EServiceState::Stopped},
                                         {"failed\n", 0, EServiceState::Stopped},
                                         {"deactivating\n", 0, EServiceState::StopPending},
                                         {"activating\n", 0, EServiceState::StartPending},
                                         {"", 0, std::nullopt},
                                         {"Failed to connect to bus", 1, std::nullopt}}) {
        ::Test::CRecordingRunner runner;
        runner.Rules = {{{"systemctl"}, r.code, r.out}};
        ServiceCtl::CSystemdManager m(&runner, "/nonexistent");
        std::string error;
        EXPECT_EQ(m.Status("Quillon", &error), r.state) << r.out;
        // The -- ends the options, so a service name that begins with a dash could not be taken
        // for one.
        EXPECT_THAT(runner.Joined(), ElementsAre("systemctl show -p ActiveState --value -- Quillon.service"));
        if (r.code) {
            EXPECT_THAT(error, HasSubstr("Failed to connect to bus"));
            EXPECT_EQ(m.LastExitCode(), r.code);
        }
    }
}

TEST(SystemdManager, InstallWritesTheUnitThenReloadsAndEnables) {
    ::Test::CTempFolder dir;
    ::Test::CRecordingRunner runner;
    // The second argument is the folder for unit files; a temporary one keeps the test out of the
    // system's.
    ServiceCtl::CSystemdManager m(&runner, dir.Path().string());
    std::string error;
    // A program of root's that only root may change.
    ASSERT_TRUE(m.Install({"Quillon", "Сервер данных Torvel", "/usr/bin/true", {"-s"}, {}}, &error)) << error;
    // The reload comes first because systemd has to read the new unit file before it can enable
    // the unit by name.
    EXPECT_THAT(runner.Joined(), ElementsAre("systemctl daemon-reload", "systemctl enable -- Quillon.service"));
    std::ifstream in(dir / "Quillon.service");
    std::stringstream text;
    text << in.rdbuf();
    // The program and each argument are quoted one by one, so a space inside one would not split
    // it.
    EXPECT_THAT(text.str(), HasSubstr("ExecStart=\"/usr/bin/true\" \"-s\"\n"));
    EXPECT_THAT(text.str(), HasSubstr("Restart=on-failure\nRestartSec=30\n"));
    EXPECT_THAT(text.str(), HasSubstr("Description=Сервер данных Torvel\n"));
}

TEST(SystemdManager, UnsafeExecutablePathsAreRefused) {
    // A unit file needs an absolute path, and the other four hold characters with a meaning of
    // their own there: a quote ends the quoted word, a line break starts a new directive, $ and %
    // begin expansions. The refusal must come before any command is run.
    for (const std::string path : {"Datagate", "/opt/a\"b", "/opt/a\nExecStartPre=/bin/sh", "/opt/$HOME", "/opt/%n"}) {
        ::Test::CRecordingRunner runner;
        ServiceCtl::CSystemdManager m(&runner, "/nonexistent");
        std::string error;
        EXPECT_FALSE(m.Install({"Quillon", "x", path, {"-s"}, {}}, &error)) << path;
        EXPECT_TRUE(runner.Calls.empty());
    }
}

namespace fs = std::filesystem;

// The service runs its program as root at every boot: a program, or a folder above it, that
// another user owns or may write to would let that user run anything as root.
TEST(SystemdManager, AProgramOthersCouldChangeIsRefused) {
    ::Test::CTempFolder units, dir;
    const fs::path folder = dir.Path() / "server";
    fs::create_directory(folder);
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* Name;
        mode_t FileMode, FolderMode;
        uid_t Owner;  // of the program
        bool NeedsRoot;  // the case can be made only by root
        const char* Reason;
    } rows[] = {
        {"a user's program", 0755, 0755, 65534, true, "не принадлежит root"},
        {"a program its group may write", 0775, 0755, 0, true, "могут писать другие пользователи"},
        {"a program in a folder all may write", 0755, 0777, 0, true, "в каталог"},
        // Without root the other cases cannot be made: every file of the test is the user's.
        {"a program of the user running the test", 0755, 0755, ::geteuid(), false, "не принадлежит root"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // As root the first three rows run and the last is skipped, because its owner would then
        // be root and nothing would be wrong with the program. As another user only the last row
        // runs.
        if (row.NeedsRoot != root) continue;
        const fs::path program = folder / "Datagate";
        { std::ofstream(program) << "#!/bin/sh\n"; }
        // A group of -1 leaves the group as it is. Without root the owner is the user already, so
        // the call changes nothing and succeeds.
        ASSERT_EQ(::chown(program.c_str(), row.Owner, static_cast<gid_t>(-1)), 0);
        // The modes are set by chmod, not left to creation, because the umask would take bits such
        // as group write away.
        ASSERT_EQ(::chmod(program.c_str(), row.FileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.FolderMode), 0);
        ::Test::CRecordingRunner runner;
        ServiceCtl::CSystemdManager m(&runner, units.Path().string());
        std::string error;
        EXPECT_FALSE(m.Install({"Quillon", "x", program.string(), {"-s"}, {}}, &error));
        EXPECT_THAT(error, HasSubstr("программа " + program.string() + " не будет запускаться от root: "));
        EXPECT_THAT(error, HasSubstr(row.Reason));
        EXPECT_TRUE(runner.Calls.empty());
        // A refused install must leave no unit file behind, as well as run no command.
        EXPECT_FALSE(fs::exists(units.Path() / "Quillon.service"));
        // The next row then creates a new file of the test's own user instead of opening one given
        // to another owner.
        fs::remove(program);
    }
    // Through a link: the program the link names is checked too.
    if (root) {
        const fs::path program = folder / "Datagate";
        { std::ofstream(program) << "#!/bin/sh\n"; }
        ASSERT_EQ(::chown(program.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        fs::create_symlink(program, dir.Path() / "link");
        // The link itself belongs to root here and only its target to user 65534, so a check of
        // the link alone would find nothing to refuse.
        EXPECT_THAT(ServiceCtl::RootOnlyWritable((dir.Path() / "link").string()), HasSubstr("не принадлежит root"));
    }
    // An empty text means no objection; this is the accepting case, and it holds with or without
    // root.
    EXPECT_EQ(ServiceCtl::RootOnlyWritable("/usr/bin/true"), "");
}

TEST(NftFirewall, SetReplacesTheRuleOfThePortAndDeleteRemovesIt) {
    ::Test::CRecordingRunner runner;
    // The listing holds two ports of which one begins with the other, 5853 and 58530. A search for
    // the bare digits would find both rules; only handle 4 may go for 5853 and only handle 5 for
    // 58530.
    runner.Rules = {{{"nft", "-a", "list"},
                     0,
                     "table inet torvel {\n\tchain input { # handle 1\n"
                     "\t\ttcp dport 5853 accept comment \"Torvel GPS/GPRS\" # handle 4\n"
                     "\t\ttcp dport 58530 accept comment \"x\" # handle 5\n\t}\n}\n"}};
    Firewall::CNftFirewall fw(&runner);
    std::string error;
    ASSERT_TRUE(fw.SetPortOpening(5853, "Torvel GPS/GPRS", &error)) << error;
    EXPECT_THAT(runner.Joined(),
                ElementsAre("nft add table inet torvel",
                            "nft add chain inet torvel input { type filter hook input priority 0 ; policy accept ; }",
                            "nft -a list chain inet torvel input", "nft delete rule inet torvel input handle 4",
                            "nft add rule inet torvel input tcp dport 5853 accept comment \"Torvel GPS/GPRS\""));
    // Forgets the commands of the first call, so that the last one recorded belongs to the
    // deletion.
    runner.Calls.clear();
    ASSERT_TRUE(fw.DeletePortOpening(58530, &error));
    EXPECT_EQ(runner.Joined().back(), "nft delete rule inet torvel input handle 5");
}

TEST(NftFirewall, AFailingCommandStopsWithItsTextAndOutput) {
    ::Test::CRecordingRunner runner;
    // The very first command fails, so the one recorded call shows that the chain and the rule are
    // not attempted after it. The error quotes the command, its code and its output without the
    // final line break.
    runner.Rules = {{{"nft", "add", "table"}, 1, "Error: Operation not permitted\n"}};
    Firewall::CNftFirewall fw(&runner);
    std::string error;
    EXPECT_FALSE(fw.SetPortOpening(5853, "Torvel GPS/GPRS", &error));
    EXPECT_EQ(runner.Calls.size(), 1u);
    EXPECT_EQ(error, "\"nft add table inet torvel\": код завершения 1: Error: Operation not permitted");
    // Port 0 and a name with a quote, which would end the rule's quoted comment early, are refused
    // before any command: the count of calls stays at 1.
    EXPECT_FALSE(fw.SetPortOpening(0, "x", &error));
    EXPECT_FALSE(fw.SetPortOpening(80, "a\"b", &error));
    EXPECT_EQ(runner.Calls.size(), 1u);
}

TEST(SpawnRunner, RunsWithoutAShellAndReportsExitCodesAndOutput) {
    ServiceCtl::CSpawnRunner runner;
    std::string out;
    EXPECT_EQ(runner.RunOutput({"sh", "-c", "echo hi; exit 3"}, &out), 3);
    EXPECT_EQ(out, "hi\n");
    // A shell would end echo at the semicolon and run rm; started directly, echo gets all of it as
    // plain arguments and prints it. The output also replaces the "hi" of the run before instead
    // of following it.
    EXPECT_EQ(runner.RunOutput({"echo", "a;", "rm", "-rf", "/nonexistent-x"}, &out), 0);
    EXPECT_EQ(out, "a; rm -rf /nonexistent-x\n");
    // -1 is outside the exit codes 0 to 255, so a program that could not be started differs from
    // one that ran and failed.
    EXPECT_EQ(runner.RunOutput({"/nonexistent/program"}, &out), -1);
}
