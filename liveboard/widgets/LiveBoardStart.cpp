#include "liveboard/widgets/LiveBoardStart.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramStart.h"
#include "foundation/widgets/TypedDates.h"
#include "liveboard/widgets/f_LiveBoard.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/admin/widgets/f_Splash.h"

#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>

#include <exception>
#include <memory>

namespace LiveBoard {

// Two sentences on two lines (the platform's line break in place of a carriage return).
const char* const NoMapsMessage =
    "В базе данных нет ни одной карты.\nЗапустите программу Торвел.Net и загрузите хотя бы одну карту";

namespace {

// The splash's title line above the version.
void AddTitle(TfrmSplash& splash) {
    auto* title = new QLabel(QString::fromUtf8("Online мониторинг"), &splash);
    title->setObjectName("lbTitle");
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(14);
    title->setFont(font);
    title->setStyleSheet("color: #cc0000;");
    for (QBoxLayout* layout : splash.findChildren<QBoxLayout*>()) {
        const int index = layout->indexOf(splash.lbVersion);
        if (index >= 0) {
            layout->insertWidget(index, title);
            return;
        }
    }
    title->hide();
}

void Show(TfrmSplash& splash) {
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();
}

std::string ConnectionName(const Customs::CDBCustoms& db) {
    // No server: the embedded engine opens the file itself.
    return db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
}

}  // namespace

EStartResult RunLiveBoard(const std::function<void(TfrmLiveBoard&)>& runWindow) {
    // Every picker the program shows takes typed values.
    Helper::AcceptTypedValuesEverywhere();
    std::unique_ptr<TfrmSplash> splash;
    try {
        splash = std::make_unique<TfrmSplash>(nullptr);
        AddTitle(*splash);
        Show(*splash);

        // Settings that cannot be read would pass for settings that name no database.
        if (const std::string unreadable = Customs::CCustoms::Instance().UnreadableFile(); !unreadable.empty())
            throw System::Exception(unreadable);
        Config::CConfigMgr& config = Config::CConfigMgr::Instance();
        const Customs::CDBCustoms db = config.DBCustoms();
        DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
        pool.SetDatabaseName(ConnectionName(db));
        pool.SetLogin(db.Login, db.Password);
        pool.SetMode(0);
        pool.SetRestoreConnection(db.RestoreConnection);
        DB::TestConnection(ConnectionName(db));
        config.SetCacheEnabled(true);
        splash->hide();

        Secure::CAccessWarden& warden = Secure::CAccessWarden::Instance();
        if (!warden.Login()) return EStartResult::LoginRefused;
        config.SetActiveUserId(warden.ActiveUser().Id());

        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        if (!maps.IsLoaded()) {
            SystemHelper::CCSGuard guard(maps.Lock());
            maps.Refresh();
        }
        if (maps.Count() == 0) {
            Helper::ShowMessage(NoMapsMessage);
            return EStartResult::NoMaps;
        }

        Show(*splash);
        auto window = std::make_unique<TfrmLiveBoard>();
        splash->hide();
        if (runWindow) {
            runWindow(*window);
        } else {
            // Without a window manager a maximised request is not honoured: fill the screen anyway.
            window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
            window->showMaximized();
            QApplication::exec();
        }
        return EStartResult::Ran;
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "LiveBoard", Except::LogText(e.what()).c_str());
        splash.reset();
        // An error of the end (a server given up) is logged only: the program is closing.
        if (!SystemHelper::EndBegun()) Helper::ShowError(e.what());
        return EStartResult::Failed;
    }
}

int RunLiveBoardProgram(Secure::ILoginPrompt& prompt) {
    Helper::PrepareProgram("LiveBoard");
    Helper::CloseOnQuitSignals();
    Secure::CAccessWarden::Instance().SetLoginPrompt(&prompt);
    // A start that failed (its box said why) is no success to whoever started the program.
    const EStartResult result = RunLiveBoard();
    Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
    return DB::EndProgram(result == EStartResult::Failed ? 1 : 0);
}

}  // namespace LiveBoard
