// The service-control layer the guard restarts the receiving service through: argument vectors
// for systemctl, names that systemd would not take (or that would read as options) refused.
#include "QueueFakes.h"

#include <gtest/gtest.h>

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

}  // namespace
