// The program the tests run from a temporary folder (so its trace log, trap file and Torvel.ini
// live there). Sets up crash reporting as every deliverable does, then, by its arguments:
//   trap                      traps (the process ends by the signal)
//   buffer <name> <data-file> sends <data-file>'s bytes as a report named <name>
//   file <path>               sends the report file <path>
// Reports run one after another's start; the program ends when all have finished.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "crash/faultpack/FaultPack.h"
#include "crash/faultpack/TrapReporter.h"
#include "foundation/Log/Log.h"

int main(int argc, char** argv) {
    BugCheck::InstallTrapReporter();
    Log::WriteToLog("[%s]: about to report", "FaultPackChild::main");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "trap") == 0) {
            std::raise(SIGSEGV);
        } else if (std::strcmp(argv[i], "buffer") == 0 && i + 2 < argc) {
            std::ifstream in(argv[i + 2], std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 2]);
                return 2;
            }
            (new BugCheck::CFaultPack())->SendToFtpBugServer(argv[i + 1], data.str(), true);
            i += 2;
        } else if (std::strcmp(argv[i], "file") == 0 && i + 1 < argc) {
            (new BugCheck::CFaultPack())->SendToFtpBugServer(argv[i + 1], true);
            i += 1;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return BugCheck::CFaultPack::WaitForReports(-1) ? 0 : 1;
}
