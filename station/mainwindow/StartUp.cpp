#include "station/mainwindow/StartUp.h"

#include "station/mainwindow/HostName.h"

#include "calccore/replicator/ReplClient.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/Trap/Trap.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"

#include <exception>

namespace Station {

namespace {

// The pool's database name: the file alone opens it with the embedded engine, "server:path"
// goes through a server.
std::string DatabaseName(const Customs::CDBCustoms& db) {
    return db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
}

}  // namespace

int RunStartUp(CStartUpSteps steps) {
    // Every picker of every window from here on, the report and reference dialogs included.
    Helper::AcceptTypedValuesEverywhere();
    if (!steps.Splash) steps.Splash = [](bool) {};
    if (!steps.HostName) steps.HostName = &CanonicalHostName;
    steps.Splash(true);

    // Settings that cannot be read would pass for settings that name no database.
    if (const std::string unreadable = Customs::CCustoms::Instance().UnreadableFile(); !unreadable.empty()) {
        steps.Splash(false);
        Log::WriteToLog("[RunStartUp]: %s", unreadable.c_str());
        Helper::ShowError(unreadable);
        return 1;
    }
    bool connected = false, cancelled = false;
    while (!connected && !cancelled) {
        std::string database;
        try {
            const Customs::CDBCustoms db = Config::CConfigMgr::Instance().DBCustoms();
            DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
            database = DatabaseName(db);
            pool.SetDatabaseName(database);
            pool.SetLogin(db.Login, db.Password);
            pool.SetMode(0);
            pool.SetRestoreConnection(db.RestoreConnection);
            { DB::CConnectionPtr connection = pool.Connection(); }
            connected = true;
        } catch (const std::exception& e) {
            // Told to end meanwhile (a server that never answered was given up): logged, and
            // nothing more is asked.
            if (SystemHelper::EndBegun()) {
                Log::WriteToLog("[RunStartUp]: %s", Except::LogText(e.what()).c_str());
                cancelled = true;
                break;
            }
            Helper::ShowError(DB::ConnectionErrorText(database, e));
        }
        if (!connected) {
            steps.Splash(false);
            if (!steps.ConnectionDialog || steps.ConnectionDialog() != Helper::IDOK) cancelled = true;
            steps.Splash(true);
        }
    }
    // The database never opened: whoever started the program learns it failed.
    if (cancelled) {
        steps.Splash(false);
        return 1;
    }
    int status = 0;

    try {
        try {
            steps.Splash(false);
            if (steps.CheckVersion && !steps.CheckVersion()) connected = false;
            if (connected && steps.Login && steps.Login()) {
                Config::CConfigMgr::Instance().SetActiveUserId(Secure::CAccessWarden::Instance().ActiveUser().Id());
                const std::string host = steps.HostName();
                Log::CLogMgr::Instance().WriteUserAction(1, "Вход в программу с компьютера " + host);
                steps.Splash(true);
                Replication::CReplClient::SetRefreshEvent();
                if (steps.RunMainWindow) steps.RunMainWindow();
                try {
                    Log::CLogMgr::Instance().WriteUserAction(2, "Выход из программы с компьютера " + host);
                } catch (const std::exception& e) {
                    // The database's trouble (a lost link, a refused login) was the window's to
                    // say while it ran: the program closes with it logged, not with another box.
                    if (Except::HandledKind(e) == Except::EHandledKind::None) throw;
                    Log::WriteToLog("[RunStartUp]: %s", Except::LogText(e.what()).c_str());
                }
                if (steps.FreeMainWindow) steps.FreeMainWindow();
            }
        } catch (const std::exception& e) {
            Log::WriteToLog("[RunStartUp]: %s", Except::LogText(e.what()).c_str());
            Helper::ShowError(Except::BoxText(e));
            status = 1;
        }
    } catch (...) {
        if (!SystemHelper::TrapFilter("RunStartUp")) throw;
    }
    steps.Splash(false);
    return status;
}

}  // namespace Station
