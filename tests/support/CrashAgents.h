#pragma once
// The crash reporter processes (CrashAgent) of the programs a test starts: each outlives its
// program while it still has reports to send. The test process adopts them when their program
// ends (it becomes a child subreaper), so that it can wait for them and end every one of them:
// none outlives the test.
#include <sys/types.h>

#include <vector>

namespace Test {

// From now on, reporter processes whose program ended become children of this process.
void AdoptCrashAgents();
// The adopted reporter processes still running (their program ended).
std::vector<pid_t> AdoptedCrashAgents();
// Waits until every adopted reporter process has ended on its own (it sent what it had);
// false when some still run after limitMs. Reaps those that ended.
bool WaitForCrashAgents(int limitMs);
// Ends (SIGKILL, by pid) and reaps every adopted reporter process.
void EndCrashAgents();
// The reporter processes started by the running process `pid` (its children).
std::vector<pid_t> CrashAgentsOf(pid_t pid);

}  // namespace Test
