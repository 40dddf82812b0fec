/*
 * Turns the command line into one catalogue operation and its outcome into an exit code. Run has
 * ReadCommand accept exactly one switch with its value, then lets SetupDatabase fill the
 * process-wide connection pool before InstallCommand or UninstallCommand hands the work to a
 * CReportMgr. That order matters, because InstallCommand tests the connection under the name the
 * pool holds. Results go to the caller's stream as text, and a System::Exception that reaches Run
 * becomes code 3.
 */
#include "tools/plugdeploy/PlugDeploy.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/Except/Exception.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/system/Exception.h"
#include "station/reporthost/ReportMgr.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace PlugDeploy {

void SetupDatabase() {
    // Settings that cannot be read are never taken for settings that name no database.
    const std::string unreadable = Customs::CCustoms::Instance().UnreadableFile();
    if (!unreadable.empty()) throw System::Exception(unreadable);
    const auto customs = Config::CConfigMgr::Instance().DBCustoms();
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    // Server "db1" with alias "main" gives "db1:main"; with no server the alias stands alone,
    // without a colon.
    pool.SetDatabaseName(customs.Server.empty() ? customs.Alias : customs.Server + ":" + customs.Alias);
    pool.SetLogin(customs.Login, customs.Password);
    pool.SetMode(0);
}

std::vector<std::string> MatchingFiles(const std::string& pattern) {
    namespace fs = std::filesystem;
    const auto cut = pattern.find_last_of("/\\");
    // The separator stays with the folder, so folder + file rebuilds a usable path: "mods/a*.so"
    // splits into "mods/" and "a*.so". Wildcards work in the name part only.
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and InstallCommand then reports that nothing matched.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string file = entry.path().filename().string();
        // FNM_PERIOD makes a leading dot match only a literal dot, so "*.so" passes over
        // ".old.so".
        if (fnmatch(name.c_str(), file.c_str(), FNM_PERIOD) == 0) found.push_back(folder + file);
    }
    // Directory order is unspecified; sorting makes the install order repeatable. It compares
    // characters, so "r10.so" comes before "r2.so".
    std::sort(found.begin(), found.end());
    return found;
}

int InstallCommand(const std::string& pattern, std::ostream& out) {
    Report::CReportMgr manager;
    const std::vector<std::string> files = MatchingFiles(pattern);
    if (files.empty()) {
        Log::WriteToLog("Не найден инсталлируемый отчёт %s", pattern.c_str());
        out << "Не найден инсталлируемый отчёт " << pattern << std::endl;
        return 1;
    }
    int result = 0;
    bool connected = false;
    for (const std::string& path : files) {
        // Asked between modules, so the loop does not drop an install it has begun; modules
        // already installed stay.
        if (SystemHelper::EndBegun()) return 1;
        out << "Installing " << path << " ..." << std::flush;
        // A database it cannot open is said once, with what to do, not as every module's failure.
        if (!connected) {
            try {
                DB::TestConnection(DB::CConnectionPool::Instance().DatabaseName());
                connected = true;
            } catch (const std::exception& e) {
                out << " FAILED: " << Except::OneLineText(e.what()) << std::endl;
                return 3;
            }
        }
        std::string error;
        if (manager.InstallReport(path, &error)) {
            out << " OK" << std::endl;
        } else {
            out << " FAILED: " << Except::OneLineText(error) << std::endl;
            // A refused module does not stop the loop: if the second of three fails, the third is
            // still tried and the result is 1.
            result = 1;
        }
    }
    return result;
}

int UninstallCommand(const std::string& name, std::ostream& out) {
    Report::CReportMgr manager;
    // False means that no row has this name. Database errors are not caught here but pass up to
    // Run, which returns 3.
    if (manager.UninstallReport(name)) {
        out << "Removed " << name << std::endl;
        return 0;
    }
    out << "Отчёт " << name << " не найден" << std::endl;
    return 2;
}

namespace {

// The one command of the arguments: a switch with its value (joined to it or the next argument),
// and nothing else beside it. False for anything else: an argument it does not know is never
// skipped over, wherever it stands.
bool ReadCommand(const std::vector<std::string>& args, char* command, std::string* value) {
    if (args.empty() || args.size() > 2) return false;
    std::string first = args[0];
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first.size() < 2 || (first[0] != '-' && first[0] != '/')) return false;
    // Setting bit 0x20 folds ASCII capitals to small letters, so 'I' (0x49) becomes 'i' (0x69) and
    // -I works like -i.
    const char c = static_cast<char>(first[1] | 0x20);
    if (c != 'i' && c != 'u') return false;
    // A joined value must stand alone and a bare switch needs a second argument: "-ia.rpl" and "-i
    // a.rpl" pass, "-i" and "-ia.rpl b" do not.
    if (first.size() > 2 ? args.size() != 1 : args.size() != 2) return false;
    *command = c;
    return Helper::CmdLineSwitchValue(first.substr(0, 2), value, args);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, bool setupDatabase) {
    try {
        char command = 0;
        std::string value;
        if (ReadCommand(args, &command, &value) && !value.empty()) {
            // Settings are read only once a command is recognised, so the usage can be printed
            // without them.
            if (setupDatabase) SetupDatabase();
            return command == 'i' ? InstallCommand(value, out) : UninstallCommand(value, out);
        }
        out << "Syntax: PlugDeploy.exe -i report.rpl" << std::endl
            << std::string(20, ' ') << "-u report_name" << std::endl;
        // No argument, or the question for the usage, is answered; anything else was not done.
        const bool asked = args.empty() || (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"));
        return asked ? 0 : 4;
    } catch (const System::Exception& e) {
        out << Except::OneLineText(e.what()) << std::endl;
        return 3;
    }
}

}  // namespace PlugDeploy
