#include "tools/chartloader/ChartLoaderStart.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/Exception.h"
#include "platform/system/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/TypedDates.h"
#include "tools/chartloader/f_Main.h"

#include <QApplication>

#include <exception>

namespace ChartLoader {

int RunChartLoader(const std::vector<std::string>& args, const std::function<void(TfrmMain&)>& runWindow) {
    Helper::AcceptTypedValuesEverywhere();
    try {
        // Settings that cannot be read would pass for settings that name no database.
        if (const std::string unreadable = Customs::CCustoms::Instance().UnreadableFile(); !unreadable.empty())
            throw System::Exception(unreadable);
        const Customs::CDBCustoms db = Config::CConfigMgr::Instance().DBCustoms();
        auto& pool = DB::CConnectionPool::Instance();
        const std::string database = db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
        pool.SetDatabaseName(database);
        pool.SetLogin(db.Login, db.Password);
        pool.SetMode(0);
        pool.SetRestoreConnection(db.RestoreConnection);
        // A database it cannot open is said as such before the window, which would meet it in
        // every list it reads.
        DB::TestConnection(database);
        // The program's title, as its boxes show it; a display name would be added to every
        // window title.
        QApplication::setApplicationName("Настройка карт");
        TfrmMain window(args);
        if (runWindow) {
            runWindow(window);
        } else {
            window.show();
            QApplication::exec();
        }
        return 0;
    } catch (const std::exception& e) {
        Log::WriteToLog("[ChartLoader][E]: %s", Except::LogText(e.what()).c_str());
        if (!SystemHelper::EndBegun()) Helper::ShowError(e.what());
        return 1;
    }
}

}  // namespace ChartLoader
