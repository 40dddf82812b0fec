#pragma once
// ServiceCtl: stopping and starting system services through systemd. Commands run as argument
// vectors without a shell; a command counts as done only when it exited with code 0. Tests
// give CSystemdControl a runner that records the calls.
#include <string>
#include <vector>

namespace ServiceCtl {

// Runs one program with its arguments (argv[0] is looked up in PATH) and waits for it.
class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;
    // The exit code; -1 when the program could not be started or did not exit normally.
    virtual int Run(const std::vector<std::string>& argv) = 0;
    // The same, with the program's standard output and error collected into *output.
    virtual int RunOutput(const std::vector<std::string>& argv, std::string* output) {
        if (output) output->clear();
        return Run(argv);
    }
};

// posix_spawnp + waitpid.
class CSpawnRunner : public IProcessRunner {
public:
    int Run(const std::vector<std::string>& argv) override;
    int RunOutput(const std::vector<std::string>& argv, std::string* output) override;
};

class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    // True when the service manager carried the command out.
    virtual bool Stop(const std::string& service) = 0;
    virtual bool Start(const std::string& service) = 0;
    // Stops and starts the service; the service manager carries it out even when the caller
    // runs inside the service and is ended by the stop.
    virtual bool Restart(const std::string& service) { return Stop(service) && Start(service); }
};

// "systemctl stop|start <unit>"; a name without a unit suffix gets ".service". Names with
// characters systemd does not allow in unit names (or a leading "-") are refused and logged.
class CSystemdControl : public IServiceControl {
public:
    // runner: not owned; null uses a CSpawnRunner of the object.
    explicit CSystemdControl(IProcessRunner* runner = nullptr);
    bool Stop(const std::string& service) override;
    bool Start(const std::string& service) override;
    // "systemctl --no-block restart <unit>": queued as one job of systemd, so the stop does not
    // end the restart when the caller belongs to the service.
    bool Restart(const std::string& service) override;

    // The unit name for a service name, "" when the name is not acceptable.
    static std::string UnitName(const std::string& service);

private:
    bool Command(const std::vector<std::string>& verb, const std::string& service);

    CSpawnRunner m_OwnRunner;
    IProcessRunner* m_Runner;
};

}  // namespace ServiceCtl
