// The service-control layer the guard restarts the receiving service through: argument vectors
// for systemctl, names that systemd would not take (or that would read as options) refused.
#include "QueueFakes.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <string>

namespace {

using QueueTest::CRecordingRunner;
using Argv = std::vector<std::string>;

TEST(ServiceControl, CommandsAreArgumentVectors) {
    CRecordingRunner runner;
    ServiceCtl::CSystemdControl control(&runner);
    EXPECT_TRUE(control.Stop("Quillon"));
    EXPECT_TRUE(control.Start("datagate.service"));
    EXPECT_TRUE(control.Restart("Quillon"));
    EXPECT_EQ(runner.Calls(), (std::vector<Argv>{{"systemctl", "stop", "--", "Quillon.service"},
                                                 {"systemctl", "start", "--", "datagate.service"},
                                                 {"systemctl", "--no-block", "restart", "--", "Quillon.service"}}));
}

TEST(ServiceControl, UnacceptableNamesRunNothing) {
    const char* names[] = {"", "-H", "--now", "a b", "a;reboot", "$(id)", "a/b", "x\"y"};
    for (const char* name : names) {
        CRecordingRunner runner;
        ServiceCtl::CSystemdControl control(&runner);
        EXPECT_FALSE(control.Stop(name)) << name;
        EXPECT_FALSE(control.Restart(name)) << name;
        EXPECT_TRUE(runner.Calls().empty()) << name;
        EXPECT_EQ(ServiceCtl::CSystemdControl::UnitName(name), "") << name;
    }
}

// A command that fails counts as not done.
TEST(ServiceControl, ExitCodeIsChecked) {
    struct CFailing : ServiceCtl::IProcessRunner {
        int Run(const std::vector<std::string>&) override { return 5; }
    } failing;
    ServiceCtl::CSystemdControl control(&failing);
    EXPECT_FALSE(control.Restart("Quillon"));
    ServiceCtl::CSpawnRunner spawn;
    EXPECT_EQ(spawn.Run({"true"}), 0);
    EXPECT_EQ(spawn.Run({"false"}), 1);
    EXPECT_EQ(spawn.Run({"/no/such/program"}), -1);
}

// The commands of a thread that keeps the quit signals off (every thread that works on the
// database does) start with no signal blocked: a restarted service, the firewall's commands, a
// setup still end on SIGTERM.
TEST(EndsWhole, ACommandOfAThreadKeepingTheQuitSignalsOffBlocksNone) {
    sigset_t quit, before;
    sigemptyset(&quit);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, sig);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &quit, &before), 0);
    ServiceCtl::CSpawnRunner spawn;
    std::string output;
    // The command reads its own mask (a shell would clear it at its start); each way of running
    // a command: with its output read and without.
    const int run = spawn.RunOutput({"grep", "SigBlk", "/proc/self/status"}, &output);
    const int plain = spawn.Run({"grep", "-qE", "^SigBlk:[[:space:]]+0{16}$", "/proc/self/status"});
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(run, 0);
    EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << output;
    EXPECT_EQ(plain, 0);
}

}  // namespace
