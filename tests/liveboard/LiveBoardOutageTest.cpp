// LiveBoard's window on a Firebird server on loopback that goes away or stops taking the seats'
// login: the ticks of an outage log each kind of its errors once, and the status bar of a
// refused login says where the new password goes and that LiveBoard takes it when it starts;
// a reader whose login the server holds back holds no tick of the window.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "liveboard/filter/RTCarFilter.h"
#include "liveboard/widgets/f_LiveBoard.h"
#include "tests/liveboard/StorageRows.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/LogLines.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char* const kSeatLogin = "fleet_seat";
const char* const kSeatPassword = "Seat-pw-7";

// A database on a server of the test's own, with the seats' account and one car whose tracker
// sent a point a minute ago; LiveBoard watches all cars. The process's pool goes back to the
// suite's database at the end.
class CLiveBoardOnServer : public ::Test::CStationFixture {
protected:
    CLiveBoardOnServer() : m_Folder("torvel-lb-outage"), m_Server(m_Folder.Path().string()) {}

    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        m_Server.Start();
        ASSERT_TRUE(DB::CDBUpdater::CreateDatabase(Connection(), m_Server.User(), m_Server.Password(), false, nullptr));
        ::Test::PointPoolAt(Connection(), m_Server.User(), m_Server.Password());
        ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
        ::Test::Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (1, 1, 'Торвел 1', 1)");
        const double minuteAgo = Helper::Now().Val - 1.0 / 1440;
        const std::string at = "'" + Helper::DateTimeToText(minuteAgo) + "'";
        ::Test::Exec(
            "insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, LastChanged) values (1, 1, 1, " + at +
            ", " + at + ", " + at + ")");
        LiveBoardTest::AddPoint(1, 1, minuteAgo, 3301, 2256);
        Car::CRTCarFilter all;
        all.Add(Car::CCarIdSet::AllCars);
        all.SaveToRegistry();
        // Every tick reads the table of last changes, as ticks a second apart do.
        DB::CLastChangesCache::SetValidTimeSource([] { return 0; });
    }
    void TearDown() override {
        DB::CLastChangesCache::SetValidTimeSource(nullptr);
        DB::CConnectionPool::Instance().CloseAll();
        Database().SetUpPool();
    }

    std::string Server() const { return "localhost/" + std::to_string(m_Server.Port()); }
    std::string Alias() const { return m_Folder.File("lb.fdb"); }
    std::string Connection() const { return m_Server.ConnectionString(Alias()); }
    DB::SAdminLogin Admin() const { return DB::SAdminLogin{m_Server.User(), m_Server.Password()}; }

    // The window with a reader whose passes the test runs.
    static std::unique_ptr<TfrmLiveBoard> Open() {
        auto form = std::make_unique<TfrmLiveBoard>(nullptr, std::make_unique<Car::CLastCarsDataStorage>(1, false));
        form->resize(900, 640);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }
    // A pass of the reader and the program's own refresh tick, as a second of LiveBoard brings.
    static void Tick(TfrmLiveBoard& form) {
        form.Storage().RunPass();
        form.tmRefreshTimer();
    }

    ::Test::CTempFolder m_Folder;
    ::Test::CFirebirdServer m_Server;
};

// Thirty ticks of an outage (half a minute): the lost link, the unread table of last changes,
// the unread car list and the reader's failure are logged once each; the ticks after the first
// add nothing; the server back, each reading says so once.
using OutageLogs = CLiveBoardOnServer;

TEST_F(OutageLogs, LiveBoardLogsEachKindOfAnOutageOnceWhateverItsTicks) {
    ::Test::CScriptedPrompt prompt;
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 1u);
    const unsigned long window = SystemHelper::CurrentThreadId();

    const ::Test::CLogLines log;
    m_Server.Kill();
    for (int i = 0; i < 2; ++i) Tick(*form);
    const std::string firstTicks = log.Text(window);
    for (int i = 2; i < 30; ++i) Tick(*form);
    EXPECT_EQ(log.Text(window), firstTicks) << "the ticks after the first log nothing";
    EXPECT_EQ(form->lbState->text().toStdString().rfind("Нет связи с базой данных с ", 0), 0u)
        << form->lbState->text().toStdString();

    m_Server.Start();
    Tick(*form);
    EXPECT_FALSE(form->Storage().Health().Failing) << form->Storage().Health().LastError;
    EXPECT_EQ(log.Mismatches({{"DB Connection lost. Try to reconnect... ", 1},
                              {"Descript: Ошибка при получении таблицы последних изменений", 1},
                              {"[TfrmLiveBoard::RefreshCars][E]: ", 1},
                              {"[CLastCarsDataStorage::WorkThread][E]: Не удалось прочитать данные машин: ", 1},
                              {"[TfrmLiveBoard::tmRefreshTimer][E]: ", 0},
                              {"DB Connection restore", 1},
                              {"[CLastChangesCache::Refresh]: Таблица последних изменений снова получена", 1},
                              {"[CLastCarsDataStorage::WorkThread]: Чтение данных машин восстановлено", 1}},
                             window),
              "");
    // The error record's description and the engine's words, apart, each record on one line.
    EXPECT_EQ(log.Count("[TfrmLiveBoard::RefreshCars][E]: Ошибка при получении таблицы последних изменений: "
                        "Unable to complete network request",
                        window),
              1u)
        << log.Text(window);
    EXPECT_EQ(log.Text().find('\r'), std::string::npos) << log.Text();
    EXPECT_TRUE(prompt.Messages.empty()) << "the timer never asks";
}

// Another seat set a new password of the seats' account: the server back, LiveBoard's status
// says the server does not take the password, where the new one goes and that LiveBoard reads
// it when it starts, not that there is no link.
using SeatPasswordChange = CLiveBoardOnServer;

TEST_F(SeatPasswordChange, LiveBoardSaysWhereTheNewPasswordGoes) {
    DB::CreateSeatAccount(Server(), Alias(), Admin(), kSeatLogin, kSeatPassword);
    ::Test::PointPoolAt(Connection(), kSeatLogin, kSeatPassword);
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 1u);

    DB::AddServerUser(Server(), Admin(), kSeatLogin, "Other-seat-5");
    m_Server.Kill();
    m_Server.Start();
    Tick(*form);
    const std::string state = form->lbState->text().toStdString();
    EXPECT_EQ(state.rfind("Сервер не принимает пароль с ", 0), 0u) << state;
    EXPECT_NE(state.find("Torvel.ini"), std::string::npos) << state;
    EXPECT_NE(state.find("запустите LiveBoard снова"), std::string::npos) << state;
    const std::string why = form->lbState->toolTip().toStdString();
    for (const char* part : {"не принимает пользователя fleet_seat", "Password в разделе [DB]",
                             "паролем администратора сервера", "при следующем запуске", state.c_str()})
        EXPECT_NE(why.find(part), std::string::npos) << part << "\n in: " << why;

    // The database holds no map: the status bar's message says so beside the state, both
    // readable. The message keeps the room it needs; the state, cut when the bar is short, shows
    // its first words and holds its whole text in the tooltip.
    QCoreApplication::processEvents();
    const QString message = form->sbStats->currentMessage();
    EXPECT_EQ(message.toStdString(), "Не выбрана карта для показа");
    const QFontMetrics bar = form->sbStats->fontMetrics();
    EXPECT_GE(form->lbState->x(), bar.horizontalAdvance(message) + 8)
        << "the message is drawn left of the state, in " << form->lbState->x() << " px";
    const QFontMetrics label = form->lbState->fontMetrics();
    EXPECT_GE(form->lbState->width(), label.horizontalAdvance(QString::fromUtf8("Сервер не принимает пароль с 00:00:00")));
    // At the window's usual size the state reads whole beside the message.
    EXPECT_GE(form->lbState->contentsRect().width(), label.horizontalAdvance(form->lbState->text()))
        << form->lbState->text().toStdString();
    SaveScreenshot(*form, "TfrmLiveBoard_LoginRefused");
    // Without a message the state has the bar.
    form->sbStats->clearMessage();
    QCoreApplication::processEvents();
    EXPECT_GE(form->lbState->width(), label.horizontalAdvance(form->lbState->text()));
}

// A server that takes the connection and answers nothing, as a server holding a refused login
// back answers late: an attach to it waits until the test lets it go (the link closed).
class CMuteServer {
public:
    CMuteServer() {
        m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_Listener, 4) != 0 || ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no listener on loopback";
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] {
            const int client = ::accept(m_Listener, nullptr, nullptr);
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Client = client;
            m_Accepted.notify_all();
        });
    }
    ~CMuteServer() {
        LetGo();
        ::shutdown(m_Listener, SHUT_RDWR);
        m_Thread.join();
        ::close(m_Listener);
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Client >= 0) ::close(m_Client);
    }
    CMuteServer(const CMuteServer&) = delete;
    CMuteServer& operator=(const CMuteServer&) = delete;

    std::string Connection() const { return "127.0.0.1/" + std::to_string(m_Port) + ":/mute.fdb"; }
    bool WaitForAttach() {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Accepted.wait_for(lock, std::chrono::seconds(60), [this] { return m_Client >= 0; });
    }
    // Closes the attach's link: the client's attach fails at once.
    void LetGo() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_LetGo = true;
        if (m_Client >= 0) ::shutdown(m_Client, SHUT_RDWR);
    }
    bool LetGone() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_LetGo;
    }

private:
    int m_Listener = -1;
    int m_Port = 0;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Accepted;
    int m_Client = -1;
    bool m_LetGo = false;
};

using LiveBoardThreads = CLiveBoardOnServer;

// The reader's first connection waits on the server (a refused login held back for seconds):
// the window's tick, on its own connection, goes on meanwhile and does not wait for the pool.
TEST_F(LiveBoardThreads, AReaderAttachingHoldsNoTickOfTheWindow) {
    auto form = Open();
    Tick(*form);
    ASSERT_EQ(form->LastCarsData().size(), 1u);
    const unsigned long window = SystemHelper::CurrentThreadId();

    CMuteServer mute;
    DB::CConnectionPool::Instance().SetDatabaseName(mute.Connection());
    const ::Test::CLogLines log;
    ASSERT_TRUE(form->Storage().StartThread());
    ASSERT_TRUE(mute.WaitForAttach());
    // Lets the reader go should the tick wait for it after all, so that the test ends.
    std::atomic<bool> ticked{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ticked && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mute.LetGo();
    });
    form->tmRefreshTimer();
    const bool heldBack = mute.LetGone();
    ticked = true;
    watchdog.join();
    EXPECT_FALSE(heldBack) << "the tick waited for the reader's attach";
    EXPECT_EQ(log.Count("Заход в занятую критическую секцию", window), 0u) << log.Text();
    form->Storage().StopMonitoring();
}

}  // namespace
