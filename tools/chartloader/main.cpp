// ChartLoader: loads map files into the database and removes maps from it.
//   ChartLoader [-Dir:<map folder>]
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramStart.h"
#include "tools/chartloader/f_Main.h"

#include <QApplication>


int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Helper::PrepareProgram("ChartLoader");
    try {
        const Customs::CDBCustoms db = Config::CConfigMgr::Instance().DBCustoms();
        auto& pool = DB::CConnectionPool::Instance();
        pool.SetDatabaseName(db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias);
        pool.SetLogin(db.Login, db.Password);
        pool.SetMode(0);
        pool.SetRestoreConnection(db.RestoreConnection);
        QApplication::setApplicationDisplayName("Настройка карт");
        TfrmMain window(Helper::ProcessArguments());
        window.show();
        app.exec();
        return 0;
    } catch (const std::exception& e) {
        Log::WriteToLog("[ChartLoader][E]: %s", e.what());
        Helper::ShowError(e.what());
        return 0;
    }
}
