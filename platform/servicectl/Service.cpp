/*
 * Installs, queries, stops and starts one system service by running systemctl. CService holds the
 * service name and passes each request to its manager; CSystemdManager turns it into a command
 * line, runs it through the runner and reads the exit code and output. Stop and start are merely
 * queued, so CService then polls the state until it is the wanted one or the wait runs out. A
 * failure travels back in two parts, a text in *error and an exit code kept in the manager, and
 * CService copies both before another command can overwrite the code.
 */
#include "platform/servicectl/Service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace ServiceCtl {

namespace {

// For error texts only: arguments are joined without quoting, so the result must not be run as a
// command.
std::string Join(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) {
        if (!s.empty()) s += ' ';
        s += a;
    }
    return s;
}

// systemctl ends its answer with a newline; untrimmed, "active\n" would not compare equal to
// "active".
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// A word systemd reads literally inside double quotes: no quotes, escapes, specifiers,
// variables or control characters.
bool IsPlainWord(const std::string& s) {
    if (s.empty()) return false;
    // The bytes must be unsigned: those of UTF-8 letters are above 127 and pass, while as negative
    // chars they would compare below ' '. A space passes too, because UnitText puts each word in
    // double quotes.
    for (unsigned char c : s) {
        if (c < ' ' || c == '"' || c == '\\' || c == '%' || c == '$' || c == '\'' || c == 127) return false;
    }
    return true;
}

}  // namespace

CSystemdManager::CSystemdManager(IProcessRunner* runner, std::string unitDir)
    : m_Runner(runner ? runner : &m_OwnRunner), m_UnitDir(std::move(unitDir)) {}

// Records the exit code of every run, 0 included, and hands over the output even on failure. The
// error text joins the command line, the code and the trimmed output; a negative code is worded as
// a failed launch.
bool CSystemdManager::Systemctl(const std::vector<std::string>& args, std::string* error, std::string* output) {
    std::vector<std::string> argv{"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int rc = m_Runner->RunOutput(argv, &out);
    if (output) *output = out;
    m_LastExitCode = rc;
    if (rc == 0) return true;
    if (error) {
        *error = "\"" + Join(argv) + "\": ";
        *error += rc < 0 ? "не удалось запустить" : "код завершения " + std::to_string(rc);
        if (!Trimmed(out).empty()) *error += ": " + Trimmed(out);
    }
    return false;
}

// Asks systemd for one property; --value leaves out the "Name=" prefix, so the trimmed output is
// the bare value. A refused name sets the exit code to -1 here, since no command runs to set it.
std::optional<std::string> CSystemdManager::Show(const std::string& service, const char* property,
                                                 std::string* error) {
    const std::string unit = CSystemdControl::UnitName(service);
    if (unit.empty()) {
        m_LastExitCode = -1;
        if (error) *error = "недопустимое имя сервиса";
        return std::nullopt;
    }
    std::string out;
    if (!Systemctl({"show", "-p", property, "--value", "--", unit}, error, &out)) return std::nullopt;
    return Trimmed(out);
}

std::optional<bool> CSystemdManager::IsInstalled(const std::string& service, std::string* error) {
    auto state = Show(service, "LoadState", error);
    if (!state) return std::nullopt;
    // systemctl show also succeeds for an unknown unit and reports "not-found", so the answer is
    // in the text, not in the exit code.
    return *state == "loaded";
}

std::optional<EServiceState> CSystemdManager::Status(const std::string& service, std::string* error) {
    auto state = Show(service, "ActiveState", error);
    if (!state) return std::nullopt;
    if (*state == "active" || *state == "reloading") return EServiceState::Running;
    // A failed unit has no running process left, so it counts as stopped and a wait for the stop
    // can end on it.
    if (*state == "inactive" || *state == "failed") return EServiceState::Stopped;
    if (*state == "activating") return EServiceState::StartPending;
    if (*state == "deactivating") return EServiceState::StopPending;
    // An empty answer is reported as an error; without this check it would fall through to Other
    // and pass for a real state.
    if (state->empty()) {
        if (error) *error = "systemctl не сообщил состояние сервиса";
        return std::nullopt;
    }
    return EServiceState::Other;
}

bool CSystemdManager::SendStop(const std::string& service, std::string* error) {
    const std::string unit = CSystemdControl::UnitName(service);
    if (unit.empty()) {
        m_LastExitCode = -1;
        if (error) *error = "недопустимое имя сервиса";
        return false;
    }
    // With --no-block success means that the job was queued, not that the service has stopped. The
    // "--" ends the options, so the unit name cannot be read as one.
    return Systemctl({"--no-block", "stop", "--", unit}, error);
}

bool CSystemdManager::SendStart(const std::string& service, std::string* error) {
    const std::string unit = CSystemdControl::UnitName(service);
    if (unit.empty()) {
        m_LastExitCode = -1;
        if (error) *error = "недопустимое имя сервиса";
        return false;
    }
    return Systemctl({"--no-block", "start", "--", unit}, error);
}

namespace {

// One file or folder: owned by root, and nobody else may write to it.
std::string RootOnly(const std::filesystem::path& path, bool folder) {
    struct stat st {};
    const char* kind = folder ? "каталог" : "файл";
    // stat follows links, so owner and mode are those of the target; RootOnlyWritable checks the
    // resolved path separately for that reason.
    if (::stat(path.c_str(), &st) != 0) return std::string(kind) + " " + path.string() + ": " + std::strerror(errno);
    if (st.st_uid != 0) return std::string(kind) + " " + path.string() + " не принадлежит root";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A folder with mode 1777 passes, while 0777 or 0775 does not. The sticky bit is ignored for
    // files, where it does not restrict writing.
    const bool sticky = folder && (st.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky)
        return std::string("в ") + (folder ? "каталог " : "файл ") + path.string() +
               " могут писать другие пользователи";
    return {};
}

// Checks the file and then each folder up to the root: for /opt/app/run that is /opt/app, /opt and
// /. One writable folder is enough to fail, because whoever can write there could rename or
// replace what lies below. The first problem found is returned.
std::string RootOnlyChain(const std::filesystem::path& file) {
    if (std::string wrong = RootOnly(file, false); !wrong.empty()) return wrong;
    for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
        if (std::string wrong = RootOnly(folder, true); !wrong.empty()) return wrong;
        if (folder == folder.root_path() || folder.empty()) break;
    }
    return {};
}

}  // namespace

std::string RootOnlyWritable(const std::string& path) {
    // Normalising drops "." and ".." textually, so /opt/a/../b is checked as /opt/b and the
    // comparison with the canonical path below is not upset by spelling.
    const std::filesystem::path named = std::filesystem::path(path).lexically_normal();
    if (!named.is_absolute()) return "путь " + path + " не абсолютный";
    if (std::string wrong = RootOnlyChain(named); !wrong.empty()) return wrong;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(named, ec);
    if (ec) return "файл " + path + ": " + ec.message();
    // The second walk is needed only when links lead elsewhere; the folders of the real location
    // must then pass as well as the named ones.
    return real == named ? std::string() : RootOnlyChain(real);
}

// Returns an empty text rather than a partly written unit if the path, an argument or a dependency
// is unacceptable; Install takes that as a refusal.
std::string CSystemdManager::UnitText(const CServiceUnit& unit) {
    if (unit.Executable.empty() || unit.Executable[0] != '/' || !IsPlainWord(unit.Executable)) return {};
    std::string exec = "\"" + unit.Executable + "\"";
    for (const std::string& a : unit.Arguments) {
        if (!IsPlainWord(a)) return {};
        exec += " \"" + a + "\"";
    }
    // After= sets the order of starting and does not pull the named units in. A dependency
    // "postgresql" gives "After=network.target postgresql.service".
    std::string after = "network.target";
    for (const std::string& d : unit.Dependencies) {
        const std::string name = CSystemdControl::UnitName(d);
        if (name.empty()) return {};
        after += " " + name;
    }
    std::string description = unit.DisplayName;
    // A line break in the display name would end Description= and let the rest be read as another
    // directive, so control characters become spaces.
    for (char& c : description) {
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    // Restarts after 30 s whenever it fails, with no limit on how often, as the service was set
    // up to do on its first platform.
    return "[Unit]\n"
           "Description=" + description + "\n"
           "After=" + after + "\n"
           "StartLimitIntervalSec=0\n"
           "\n[Service]\n"
           "Type=simple\n"
           "ExecStart=" + exec + "\n"
           "Restart=on-failure\n"
           "RestartSec=30\n"
           "\n[Install]\n"
           "WantedBy=multi-user.target\n";
}

// Validates everything before touching the disk, then writes, renames, reloads and enables. It
// does not start the service. If a systemctl step fails, the new unit file stays in place.
bool CSystemdManager::Install(const CServiceUnit& unit, std::string* error) {
    const std::string name = CSystemdControl::UnitName(unit.Name);
    const std::string text = UnitText(unit);
    // Set before the checks so that a refusal or a file error is not reported with the exit code
    // of an earlier command.
    m_LastExitCode = -1;
    if (name.empty() || text.empty()) {
        if (error) *error = "недопустимое имя сервиса или путь программы: " + unit.Executable;
        return false;
    }
    // The service runs as root at every boot: a program its owner could swap is refused.
    if (const std::string unsafe = RootOnlyWritable(unit.Executable); !unsafe.empty()) {
        if (error) *error = "программа " + unit.Executable + " не будет запускаться от root: " + unsafe;
        return false;
    }
    const std::string path = m_UnitDir + "/" + name;
    // The temporary file lies in the same folder because rename is atomic only within one file
    // system. Its ".new" ending keeps systemd from loading it as a unit.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // Tested after close, since buffered data may reach the disk only then and a full disk
        // would otherwise go unnoticed.
        if (!out) {
            if (error) *error = "не удалось записать " + temp + ": " + std::strerror(errno);
            ::unlink(temp.c_str());
            return false;
        }
    }
    ::chmod(temp.c_str(), 0644);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "не удалось записать " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The reload comes first so that systemd knows the new text before enabling the unit; if it
    // fails, enable is not run.
    return Systemctl({"daemon-reload"}, error) && Systemctl({"enable", "--", name}, error);
}

CService::CService(IServiceManager& manager, std::string name, std::string displayName, CServiceTiming timing,
                   std::function<void(int)> sleep)
    : m_Manager(manager), m_Name(std::move(name)), m_DisplayName(std::move(displayName)), m_Timing(timing),
      m_Sleep(std::move(sleep)) {
    if (!m_Sleep) m_Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // WaitFor adds the pause to its counter, so a pause of 0 would never reach the time limit.
    if (m_Timing.PauseMs < 1) m_Timing.PauseMs = 1;
}

// Successful calls do not clear these values, so they are meaningful only right after a failure.
void CService::Fail(std::string text, int code) {
    m_LastErrorText = std::move(text);
    m_LastError = code;
}

// False means either not installed or not known; the last error is updated only in the second
// case.
bool CService::IsInstalled() {
    std::string error;
    auto installed = m_Manager.IsInstalled(m_Name, &error);
    if (!installed) {
        Fail(error, m_Manager.LastExitCode());
        return false;
    }
    return *installed;
}

bool CService::Install(const std::vector<std::string>& dependencies, const std::string& executable) {
    CServiceUnit unit{m_Name, m_DisplayName, executable, {"-s"}, dependencies};
    std::string error;
    if (m_Manager.Install(unit, &error)) return true;
    Fail(error, m_Manager.LastExitCode());
    return false;
}

std::optional<EServiceState> CService::Status() {
    std::string error;
    auto state = m_Manager.Status(m_Name, &error);
    if (!state) Fail(error, m_Manager.LastExitCode());
    return state;
}

// Queries first and pauses after, so a state already reached costs no wait, and one more query
// follows the last pause. With 250 and 30000 ms that is at most 120 pauses and 121 queries. Only
// the pauses are counted, so slow queries lengthen the real wait.
bool CService::WaitFor(EServiceState wanted, const char* what) {
    int waited = 0;
    for (;;) {
        const auto state = Status();
        // Status has already recorded the reason, so nothing is added here.
        if (!state) return false;
        if (*state == wanted) return true;
        // systemd reports the old state until the queued job starts; wait for the new one.
        if (waited >= m_Timing.TimeoutMs) {
            Fail(std::string("сервис не ") + what + " за " + std::to_string(m_Timing.TimeoutMs / 1000) + " с", 0);
            return false;
        }
        m_Sleep(m_Timing.PauseMs);
        waited += m_Timing.PauseMs;
    }
}

bool CService::Stop() {
    std::string error;
    if (!m_Manager.SendStop(m_Name, &error)) {
        Fail(error, m_Manager.LastExitCode());
        return false;
    }
    return WaitFor(EServiceState::Stopped, "остановился");
}

bool CService::Start() {
    std::string error;
    if (!m_Manager.SendStart(m_Name, &error)) {
        Fail(error, m_Manager.LastExitCode());
        return false;
    }
    return WaitFor(EServiceState::Running, "запустился");
}

}  // namespace ServiceCtl
