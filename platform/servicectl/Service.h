#pragma once
// ServiceCtl::CService: install, query, stop and start one system service through systemd.
// A service manager (IServiceManager) carries out single commands; CService adds the bounded
// waits: stop and start poll the state with a pause between queries and give up after a set
// time. A state that cannot be queried is an error, never taken for a state.
#include "platform/servicectl/ServiceControl.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ServiceCtl {

enum class EServiceState { Stopped, StartPending, StopPending, Running, Other };

// Empty when the file and every folder above it (as named and after links are resolved) belong
// to root and no one else may write to them; otherwise what is wrong, in Russian. A folder that
// all may write to passes only when it belongs to root and has the sticky bit (as /tmp): there
// no one may replace what root put in it. What root runs, or reads to decide what to run, must
// pass, or its owner could have anything run as root.
std::string RootOnlyWritable(const std::string& path);

// What installing the receiving server's service needs.
struct CServiceUnit {
    std::string Name;         // service name, e.g. "Quillon"
    std::string DisplayName;  // "Description=" of the unit
    std::string Executable;   // absolute path of the program
    std::vector<std::string> Arguments;
    std::vector<std::string> Dependencies;  // unit names the service starts after
};

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    // On failure *error (when given) says what failed, with the command and its output.
    virtual std::optional<bool> IsInstalled(const std::string& service, std::string* error) = 0;
    virtual bool Install(const CServiceUnit& unit, std::string* error) = 0;
    virtual std::optional<EServiceState> Status(const std::string& service, std::string* error) = 0;
    // Queue the command and return; CService waits for the state.
    virtual bool SendStop(const std::string& service, std::string* error) = 0;
    virtual bool SendStart(const std::string& service, std::string* error) = 0;
    // Exit code of the last command that failed (-1: not started or refused before running).
    virtual int LastExitCode() const { return -1; }
};

// Over systemctl and unit files in unitDir (default /etc/systemd/system).
class CSystemdManager : public IServiceManager {
public:
    // runner: not owned; null uses a CSpawnRunner of the object.
    explicit CSystemdManager(IProcessRunner* runner = nullptr, std::string unitDir = "/etc/systemd/system");

    std::optional<bool> IsInstalled(const std::string& service, std::string* error) override;
    // Writes <unit>.service (0644, replaced atomically), then "daemon-reload" and "enable".
    // Refuses a program that anyone but root could change (RootOnlyWritable).
    bool Install(const CServiceUnit& unit, std::string* error) override;
    std::optional<EServiceState> Status(const std::string& service, std::string* error) override;
    bool SendStop(const std::string& service, std::string* error) override;
    bool SendStart(const std::string& service, std::string* error) override;
    int LastExitCode() const override { return m_LastExitCode; }

    // The unit file's text; empty when the path or an argument cannot be written safely.
    static std::string UnitText(const CServiceUnit& unit);

private:
    std::optional<std::string> Show(const std::string& service, const char* property, std::string* error);
    bool Systemctl(const std::vector<std::string>& args, std::string* error, std::string* output = nullptr);

    CSpawnRunner m_OwnRunner;
    IProcessRunner* m_Runner;
    std::string m_UnitDir;
    int m_LastExitCode = -1;
};

// Pause between two state queries, and the wait for a stop or a start.
struct CServiceTiming {
    int PauseMs = 250;
    int TimeoutMs = 30000;
};

class CService {
public:
    // manager: not owned. sleep: waits the given milliseconds (tests pass one that only counts).
    CService(IServiceManager& manager, std::string name, std::string displayName, CServiceTiming timing = {},
             std::function<void(int)> sleep = {});

    const std::string& Name() const { return m_Name; }
    const std::string& DisplayName() const { return m_DisplayName; }

    bool IsInstalled();
    bool Install(const std::vector<std::string>& dependencies, const std::string& executable);
    // Empty when the state could not be queried (LastErrorText says why).
    std::optional<EServiceState> Status();
    // True when the service reached the stopped (running) state within the wait.
    bool Stop();
    bool Start();

    // The text and code of the last failure: the failing command's exit code, 0 for a wait
    // that ran out.
    const std::string& LastErrorText() const { return m_LastErrorText; }
    int LastError() const { return m_LastError; }

private:
    bool WaitFor(EServiceState wanted, const char* what);
    void Fail(std::string text, int code);

    IServiceManager& m_Manager;
    std::string m_Name;
    std::string m_DisplayName;
    CServiceTiming m_Timing;
    std::function<void(int)> m_Sleep;
    std::string m_LastErrorText;
    int m_LastError = 0;
};

}  // namespace ServiceCtl
