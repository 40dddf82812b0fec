#include "tools/plugdeploy/PlugDeploy.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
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

namespace {

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

void SetupDatabase() {
    const auto customs = Config::CConfigMgr::Instance().DBCustoms();
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(customs.Server.empty() ? customs.Alias : customs.Server + ":" + customs.Alias);
    pool.SetLogin(customs.Login, customs.Password);
    pool.SetMode(0);
}

std::vector<std::string> MatchingFiles(const std::string& pattern) {
    namespace fs = std::filesystem;
    const auto cut = pattern.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string file = entry.path().filename().string();
        if (fnmatch(name.c_str(), file.c_str(), FNM_PERIOD) == 0) found.push_back(folder + file);
    }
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
    for (const std::string& path : files) {
        if (SystemHelper::EndBegun()) return 1;
        out << "Installing " << path << " ..." << std::flush;
        std::string error;
        if (manager.InstallReport(path, &error)) {
            out << " OK" << std::endl;
        } else {
            out << " FAILED: " << OneLine(error) << std::endl;
            result = 1;
        }
    }
    return result;
}

int UninstallCommand(const std::string& name, std::ostream& out) {
    Report::CReportMgr manager;
    if (manager.UninstallReport(name)) {
        out << "Removed " << name << std::endl;
        return 0;
    }
    out << "Отчёт " << name << " не найден" << std::endl;
    return 2;
}

int Run(const std::vector<std::string>& args, std::ostream& out, bool setupDatabase) {
    try {
        std::string value;
        for (const char* sw : {"-i", "/i", "-I", "/I"})
            if (Helper::CmdLineSwitchValue(sw, &value, args)) {
                if (setupDatabase) SetupDatabase();
                return InstallCommand(value, out);
            }
        for (const char* sw : {"-u", "/u", "-U", "/U"})
            if (Helper::CmdLineSwitchValue(sw, &value, args)) {
                if (setupDatabase) SetupDatabase();
                return UninstallCommand(value, out);
            }
        out << "Syntax: PlugDeploy.exe -i report.rpl" << std::endl
            << std::string(20, ' ') << "-u report_name" << std::endl;
        // No argument, or the question for the usage, is answered; anything else was not done.
        const bool asked = args.empty() || (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"));
        return asked ? 0 : 4;
    } catch (const System::Exception& e) {
        out << OneLine(e.what()) << std::endl;
        return 3;
    }
}

}  // namespace PlugDeploy
