// The replication loader: the proxy text, the server list and start moment, and whole loads
// through the folder client and a real import queue (done, cancelled, failing source, files
// left over by an earlier load).
#include "ImportFixture.h"
#include "MaintFixture.h"
#include "LoaderQueue.h"
#include "calccore/import/FileLoader.h"
#include "calccore/import/FileLoaderImport.h"
#include "calccore/replicator/ReplClient.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/ProxyText.h"
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"
#include "platform/system/Exception.h"
#include "tests/support/LogLines.h"
#include "tests/support/NextModal.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

using Replication::CReplicationParams;
namespace fs = std::filesystem;

TEST(ProxyText, TheSocksEntryWinsAndThePortEndsAtTheFirstNonDigit) {
    const struct {
        const char* Text;
        const char* Address;
        int Port;
    } rows[] = {
        {"http=web:8080;socks=sock:1080", "sock", 1080},
        {"socks=sock:1080;http=web:8080", "sock", 1080},
        {"http=web:8080;https=s:443", "web", 8080},
        {"proxy.local:3128", "proxy.local", 3128},
        {"3128", "", 3128},
        {"hostname", "", 0},
        {"http=web:8080x", "web", 8080},
        {"socks=", "", 0},
        {"", "", 0},
    };
    for (const auto& r : rows) {
        std::string address = "old";
        int port = -1;
        Alg::ParseProxyText(r.Text, address, port);
        EXPECT_EQ(address, r.Address) << r.Text;
        EXPECT_EQ(port, r.Port) << r.Text;
    }
}

TEST(ProxyText, EnvironmentTextLosesSchemeAndCredentials) {
    ::setenv("all_proxy", "socks5://user:secret@gate.example:1080/", 1);
    EXPECT_EQ(Alg::EnvironmentProxyText(), "gate.example:1080");
    ::unsetenv("all_proxy");
}

// Holds the queue's worker before each read while closed: the load's import stays in process
// until the test opens it. Open unless a test closes it.
class CImportGate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Open = true;
        }
        m_Opened.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Opened.wait(lock, [this] { return m_Open; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Opened;
    bool m_Open = true;
};

class CGatedImport : public FileLoader::CInputDataImport {
public:
    explicit CGatedImport(std::shared_ptr<CImportGate> gate) : m_Gate(std::move(gate)) {}
    bool ReadFromBlock(const Alg::CDataBlock& block, Alg::IImportObserver* observer, bool mayHold) override {
        m_Gate->Pass();
        return CInputDataImport::ReadFromBlock(block, observer, mayHold);
    }

private:
    std::shared_ptr<CImportGate> m_Gate;
};

class ReplLoaderDlgTest : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        m_Root = std::make_unique<::Test::CTempFolder>("repl-root");
        m_Source = std::make_unique<::Test::CTempFolder>("repl-source");
        Replication::CReplClient::SetReceiveRoot(m_Root->Path().string());
        FileLoader::CLoaderSetup setup;
        setup.SpoolFolder = (m_Root->Path() / "spool").string();
        setup.SearchLimit = 100;
        setup.MakeImport = [gate = m_Gate] {
            return std::unique_ptr<FileLoader::IBlockImport>(new CGatedImport(gate));
        };
        fs::create_directories(setup.SpoolFolder);
        m_Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
        m_Queue = std::make_unique<MaintTest::CLoaderQueue>(*m_Loader);
        Replication::CReplClient::SetFileQueue(m_Queue.get());
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    }
    void TearDown() override {
        Replication::CReplClient::SetFileQueue(nullptr);
        Replication::CReplClient::SetReceiveRoot({});
        m_Gate->Open();
        m_Loader->StopThread(20000, 1, false, false);
        m_Loader.reset();
    }
    // Three servers; the third reads from the source folder.
    void StoreServers(const std::string& thirdServer) {
        CReplicationParams params;
        for (int i = 1; i <= 3; ++i) {
            CReplicationParams::CServerParams entry;
            entry.m_Descript = "Сервер " + std::to_string(i);
            entry.m_Server = i == 3 ? thirdServer : "/nonexistent/repl-" + std::to_string(i);
            entry.m_RecvFlags = i == 2 ? 0x22 : CReplicationParams::RecvData | CReplicationParams::RecvStats;
            params.m_Servers.push_back(entry);
        }
        params.m_UseProxy = true;
        params.m_ProxyServer = "socks.local";
        params.m_ProxyPort = 1080;
        Config::CConfigMgr::Instance().SaveUserParams(0, CReplicationParams::UserParamsBase, params, nullptr);
    }
    static void SetServerOf(int tracker, const std::string& text) {
        ::Test::Exec(
            "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
            "DeviceParamsIdGen, " +
            std::to_string(tracker) + ", 1018, '" + text + "')");
    }
    std::unique_ptr<TfrmReplLoaderDlg> Dialog(int carId) {
        auto dlg = std::make_unique<TfrmReplLoaderDlg>(nullptr, m_Doc.get());
        dlg->SetFileLoader(m_Loader.get());
        Car::CCarsRef cars(carId);
        const Car::CCar car = cars.ById(carId);
        dlg->Init(&car);
        return dlg;
    }
    // Runs a load and lets the dialog poll the queue until it is idle again.
    static void Load(TfrmReplLoaderDlg& dlg) {
        dlg.btnLoad->click();
        WaitForTheEnd(dlg);
    }
    static void WaitForTheEnd(TfrmReplLoaderDlg& dlg) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!dlg.btnLoad->isEnabled() && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(dlg.btnLoad->isEnabled()) << "the load did not end";
    }
    int Points(int car) {
        return std::stoi(::Test::Scalar("select count(*) from DataSessions where CarId = " + std::to_string(car)));
    }

    std::shared_ptr<CImportGate> m_Gate = std::make_shared<CImportGate>();
    std::unique_ptr<::Test::CTempFolder> m_Root, m_Source;
    std::unique_ptr<FileLoader::CFileLoader> m_Loader;
    std::unique_ptr<MaintTest::CLoaderQueue> m_Queue;
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
};

TEST_F(ReplLoaderDlgTest, DefaultsWhenNothingIsStored) {
    ::Test::Exec("delete from UserParams where UserId = 0 and ParamIdx between 2000 and 2099");
    const int car = AddCar("Без параметров");
    auto dlg = Dialog(car);
    ASSERT_EQ(dlg->cbReplServers->count(), 1);
    EXPECT_EQ(dlg->cbReplServers->currentText().toStdString(), TORVEL_REPL_DEFAULT_SERVER);
    EXPECT_TRUE(dlg->cbData->isChecked());
    EXPECT_NEAR(dlg->StartMoment().Val, 0.0, 1e-9) << "30.12.1899 00:00:00 for a car without points";
}

TEST_F(ReplLoaderDlgTest, ServerFromTheTrackerAndRequestBoxesFollowTheEntry) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Газель");
    SetServerOf(AddTracker(car, "761001"), "Сервер 3");
    auto dlg = Dialog(car);
    EXPECT_EQ(dlg->cbReplServers->currentIndex(), 2);
    EXPECT_TRUE(dlg->cbData->isChecked());
    EXPECT_TRUE(dlg->cbStat->isChecked());
    EXPECT_FALSE(dlg->cbCarName->isChecked());
    EXPECT_TRUE(dlg->cbUseProxy->isChecked());
    EXPECT_TRUE(dlg->edtServer->isEnabled());
    // A user's proxy and request changes are dropped when the server changes.
    dlg->cbUseProxy->setChecked(false);
    dlg->edtServer->setText("typed");
    dlg->cbReplServers->setCurrentIndex(1);
    EXPECT_TRUE(dlg->cbCarName->isChecked());
    EXPECT_FALSE(dlg->cbData->isChecked());
    EXPECT_TRUE(dlg->cbUseProxy->isChecked());
    EXPECT_EQ(dlg->edtServer->text().toStdString(), "socks.local");
    EXPECT_EQ(dlg->sePort->value(), 1080);

    const int other = AddCar("Без сервера");
    SetServerOf(AddTracker(other, "761002"), "Неизвестный");
    EXPECT_EQ(Dialog(other)->cbReplServers->currentIndex(), 0);
}

TEST_F(ReplLoaderDlgTest, LoadTakesTheCarsFilesOnlyAndMovesTheStart) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Погрузчик");
    const int t1 = AddTracker(car, "762001");
    AddTracker(car, "762002");
    SetServerOf(t1, "Сервер 3");
    const int stranger = AddCar("Чужая");
    AddTracker(stranger, "762009");
    for (int i = 0; i < 3; ++i)
        Fixture::WriteFile(m_Source->File("a" + std::to_string(i) + ".tvk"),
                           MaintTest::TvkFile(762001, {2024, 4, 1 + i, 8, 0, 0}));
    fs::create_directories(m_Source->Path() / "sub");
    for (int i = 0; i < 2; ++i)
        Fixture::WriteFile(m_Source->File("sub/b" + std::to_string(i) + ".tvk"),
                           MaintTest::TvkFile(762002, {2024, 4, 5 + i, 8, 0, 0}));
    Fixture::WriteFile(m_Source->File("other.tvk"), MaintTest::TvkFile(762009, {2024, 4, 1, 8, 0, 0}));
    fs::create_symlink(m_Source->File("a0.tvk"), m_Source->File("link.tvk"));

    auto dlg = Dialog(car);
    Load(*dlg);
    EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Загрузка данных завершена. Обработано 5 файлов");
    EXPECT_EQ(Points(stranger), 0);
    EXPECT_GT(Points(car), 0);
    EXPECT_FALSE(m_Loader->IsRunning());
    const std::string newest =
        ::Test::Scalar("select max(LastDate) from DataSessions where CarId = " + std::to_string(car));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    ASSERT_EQ(std::sscanf(newest.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec), 6) << newest;
    EXPECT_NEAR(dlg->StartMoment().Val,
                Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, sec, 0).Val + 1.0 / 86400, 1e-7);
    // The received files went with their import.
    EXPECT_TRUE(MaintTest::FilesBelow(Replication::CReplClient::ReceiveFolder(m_Source->Path().string())).empty());
    ::Test::CStationFixture::SaveScreenshot(*dlg, "TfrmReplLoaderDlg");

    // Unchecking "Данные" sends the entry without bit 0; the stored entry keeps it.
    dlg->cbData->setChecked(false);
    Load(*dlg);
    EXPECT_EQ(dlg->LastEntry().m_RecvFlags, CReplicationParams::RecvStats);
    EXPECT_EQ(dlg->Params().m_Servers[2].m_RecvFlags, CReplicationParams::RecvData | CReplicationParams::RecvStats);
}

// Opened by the main window's command, which holds the busy cursor: the dialog waits for the
// user with the ordinary cursor, shows the busy one while it loads, and the ordinary one again
// after each load.
TEST_F(ReplLoaderDlgTest, TheDefaultCursorWhileWaitingAndAfterEachLoad) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Погрузчик");
    SetServerOf(AddTracker(car, "763001"), "Сервер 3");
    Fixture::WriteFile(m_Source->File("a.tvk"), MaintTest::TvkFile(763001, {2024, 4, 1, 8, 0, 0}));
    auto dlg = Dialog(car);
    std::vector<std::string> seen;
    const auto note = [&seen](const char* when) {
        const QCursor* cursor = QApplication::overrideCursor();
        seen.push_back(std::string(when) + (cursor ? " busy" : " ordinary"));
    };
    ::Test::OnNextModal([&](QWidget& modal) {
        note("waiting");
        for (int load = 0; load < 2; ++load) {
            // The received file waits at the gate: the load is still running after the click.
            m_Gate->Close();
            QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
            note("loading");
            m_Gate->Open();
            WaitForTheEnd(*dlg);
            note("after a load");
        }
        modal.close();
    });
    {
        const Helper::CCursorGuard command;
        dlg->exec();
        note("back in the command");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"waiting ordinary", "loading busy", "after a load ordinary",
                                              "loading busy", "after a load ordinary", "back in the command busy"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReplLoaderDlgTest, CancelAndAFailingSourceEndWithTheirOwnLines) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Отмена");
    SetServerOf(AddTracker(car, "763001"), "Сервер 3");
    for (int i = 0; i < 3; ++i)
        Fixture::WriteFile(m_Source->File("c" + std::to_string(i) + ".tvk"),
                           MaintTest::TvkFile(763001, {2024, 4, 1 + i, 8, 0, 0}));
    auto dlg = Dialog(car);
    bool pressed = false;
    QObject::connect(dlg->edtReplAction, &QLineEdit::textChanged, dlg.get(), [&](const QString& text) {
        if (!pressed && text.startsWith(QStringLiteral("Принят файл"))) {
            pressed = true;
            dlg->btnCancel->click();
        }
    });
    Load(*dlg);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Загрузка данных прервана пользователем");
    EXPECT_FALSE(dlg->btnCancel->isEnabled());

    // A received file the cancelled load left waiting in the queue is imported by the next load's
    // worker, and that import is still running when the load from the first server (whose folder
    // does not exist) fails: its progress is shown, then the client's error stays the last line.
    const std::string left = Replication::CReplClient::ReceiveFolder(m_Source->Path().string()) + "/left.tvk";
    Fixture::WriteFile(left, MaintTest::TvkFile(763001, {2024, 4, 9, 8, 0, 0}));
    m_Queue->InsertFile(left);
    m_Gate->Close();
    dlg->cbReplServers->setCurrentIndex(0);
    dlg->btnLoad->click();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!dlg->edtReplAction->text().startsWith(QStringLiteral("Идёт загрузка принятых данных")) &&
           std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(dlg->edtReplAction->text().startsWith(QStringLiteral("Идёт загрузка принятых данных")))
        << dlg->edtReplAction->text().toStdString();
    m_Gate->Open();
    WaitForTheEnd(*dlg);
    EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Сервер репликации /nonexistent/repl-1 недоступен");
    EXPECT_FALSE(fs::exists(left)) << "imported meanwhile";
}

TEST_F(ReplLoaderDlgTest, FilesLeftByAnEarlierLoadAreQueuedFirst) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Остаток");
    SetServerOf(AddTracker(car, "764001"), "Сервер 3");
    // A file received by a load whose dialog was closed before its import.
    const std::string folder = Replication::CReplClient::ReceiveFolder(m_Source->Path().string());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    Fixture::WriteFile(folder + "/left.tvk", MaintTest::TvkFile(764001, {2024, 4, 9, 8, 0, 0}));
    {
        auto dlg = Dialog(car);
        dlg->cbData->setChecked(false);
        Load(*dlg);
        EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Загрузка данных завершена. Обработано 1 файлов");
    }
    EXPECT_GT(Points(car), 0);
    EXPECT_FALSE(fs::exists(folder + "/left.tvk")) << "removed by its import";
}

}  // namespace

namespace {

// A queue whose server went away as the first received file was handed over: the error as the
// database layer raises it, its description and then the engine's words.
class CLostQueue : public Replication::IReplFileQueue {
public:
    void InsertFile(const std::string&) override {
        throw System::Exception(
            "Ошибка при получении списка устройств\rUnable to complete network request to host \"localhost\".\r\n"
            "-Failed to establish a connection.");
    }
};

}  // namespace

// The transfer fails with an error of the database layer: the status line says the program's
// words, the engine's stand under them (the line's tool tip) and the log keeps both apart.
TEST_F(ReplLoaderDlgTest, AFailedTransferSaysItsWordsAndKeepsTheEnginesForDetails) {
    StoreServers(m_Source->Path().string());
    const int car = AddCar("Обрыв");
    SetServerOf(AddTracker(car, "764001"), "Сервер 3");
    Fixture::WriteFile(m_Source->File("d0.tvk"), MaintTest::TvkFile(764001, {2024, 4, 1, 8, 0, 0}));
    CLostQueue lost;
    Replication::CReplClient::SetFileQueue(&lost);
    auto dlg = Dialog(car);
    const ::Test::CLogLines log;
    QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
    WaitForTheEnd(*dlg);
    Replication::CReplClient::SetFileQueue(m_Queue.get());
    EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Ошибка при получении списка устройств");
    EXPECT_EQ(dlg->edtReplAction->toolTip().toStdString(),
              "Unable to complete network request to host \"localhost\".\n-Failed to establish a connection.");
    EXPECT_EQ(log.Count("[CReplClient::LoadFromServer]: Ошибка при получении списка устройств: Unable to complete"), 1u)
        << log.Text();
    ::Test::CStationFixture::SaveScreenshot(*dlg, "TfrmReplLoaderDlg_Failed");
}
