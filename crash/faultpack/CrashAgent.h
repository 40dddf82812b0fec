#pragma once
// The crash reporter process (CrashAgent, beside the programs): a program's trap handler hands
// it each trap file's path over a socket and the program ends at once; the reporter sends the
// file as FaultPack does, tries again after the program has ended as the settings say, and
// ends when the program has ended and nothing is left to send. At its start it sends the trap
// files of the folder that earlier runs left unsent (TrapLedger.h).
//
// It reads the program's [BugCheck] settings and takes the trace log's place once, at its
// start, from what the program names on its command line; it holds no file of the program's
// but its socket (fd 3) and the trace log, says in the program's trace log when its start-up is
// done ("CrashAgent: ready …") and writes one line there for each report sent, tried again or
// given up.
#include "crash/faultpack/Export.h"

namespace BugCheck {

// The executable's name, beside the programs.
constexpr const char* kCrashAgentName = "CrashAgent";

// Starts this program's reporter process and gives the trap handler its socket at once: its
// socket, or -1, logged, when it cannot be started (the program then sends its reports itself).
FAULTPACK_API int StartCrashAgent();
// Waits (2 s at most) until the reporter process on `socketFd` listens; logged when it did not.
FAULTPACK_API void WaitUntilListening(int socketFd);

// The reporter process's main: --log <trace log> --ini <Torvel.ini> [--shared-ini <file>]
// --traps <trap folder> --program <executable>, the socket on fd 3. 0 when it ended as it
// should, 2 for wrong arguments.
FAULTPACK_API int RunCrashAgent(int argc, char** argv);

}  // namespace BugCheck
