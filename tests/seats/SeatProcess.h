#pragma once
// Helpers of the seat tests: a program run as a child process with pipes on its standard
// input and output (a seat, or TorvelDbInit), stopped by its own process id.
#include <sys/types.h>

#include <string>
#include <vector>

namespace SeatTest {

struct SRun {
    int ExitCode = -1;
    std::string Output;  // standard output and error together
};

// Runs a program to its end with `input` on its standard input; extra "NAME=value" entries
// are added to the environment.
SRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& input = {});

// A long-running program talked to line by line.
class CChild {
public:
    CChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder);
    // Kills a child still running.
    ~CChild();
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    void Send(const std::string& line);
    // The next output line that starts with `prefix`, skipping others (kept in Transcript);
    // "" when none came within the time or the child closed its output.
    std::string WaitFor(const std::string& prefix, int seconds = 60);
    // Waits for the end; the exit code, -1 when it did not end in time (then it is killed).
    int Wait(int seconds = 60);
    // Every line read so far.
    const std::string& Transcript() const { return m_Transcript; }

private:
    bool ReadLine(std::string& line, int seconds);

    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    std::string m_Buffer;
    std::string m_Transcript;
};

}  // namespace SeatTest
