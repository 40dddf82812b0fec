// The document's observers are the windows: whatever thread changed a setting (the import
// queue's worker making the car of a new tracker, the replication loader's import, the task
// worker), they are called on the user-interface thread, once per change, and the worker never
// waits for them nor for the settings' lock while they run.
#include "ImportFixture.h"
#include "tests/maintenance/MaintFixture.h"
#include "tests/maintenance/LoaderQueue.h"
#include "calccore/algorithms/CalcTasksAlg.h"
#include "calccore/import/FileLoader.h"
#include "calccore/import/FileLoaderImport.h"
#include "calccore/replicator/ReplClient.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Torvel/DocObserver.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A window as the document sees it: notes on which thread each change reached it.
class CThreadNotes : public Torvel::IDocObserver {
public:
    void DocChanged(unsigned char bits) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        Bits.push_back(bits);
        OffTheUiThread += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
        if (During) During();
    }
    void CurrentPointChanged(int, void*) override {}
    int Calls() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return static_cast<int>(Bits.size());
    }

    std::vector<int> Bits;
    int OffTheUiThread = 0;
    std::function<void()> During;  // run inside each call

private:
    std::mutex m_Lock;
};

// True once the condition holds, the window's events flowing meanwhile; false after a minute.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

int CarsNamed(const std::string& name) {
    return static_cast<int>(::Test::Count("from Cars where Name = '" + name + "'"));
}

// An hour of a tracker's 10-second points.
Fixture::Bytes HourOf(int tracker, int day) {
    return Fixture::Tvk06File(tracker, ImportTest::TvkRecords({2024, 4, day, 8, 0, 0}, 360, 10));
}

class ThreadsAndOutages : public MaintTest::CMaintTest {
protected:
    void SetUp() override {
        MaintTest::CMaintTest::SetUp();
        m_Root = std::make_unique<::Test::CTempFolder>("threads-root");
        FileLoader::CLoaderSetup setup;
        setup.SpoolFolder = (m_Root->Path() / "spool").string();
        setup.SearchLimit = 100;
        fs::create_directories(setup.SpoolFolder);
        m_Loader = std::make_unique<FileLoader::CFileLoader>(false, setup);
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
        for (CThreadNotes& window : m_Windows) m_Doc->Attach(&window);
    }
    void TearDown() override {
        m_Loader->StopThread(20000, 1, false, false);
        m_Loader.reset();
        for (CThreadNotes& window : m_Windows) m_Doc->Detach(&window);
        m_Doc.reset();
        Config::CConfigMgr::Instance().SetCacheEnabled(false);
    }

    // Every window's calls: how many, and how many came off the user-interface thread.
    void ExpectOnTheUiThreadOnly(int rounds) {
        for (CThreadNotes& window : m_Windows) {
            EXPECT_EQ(window.OffTheUiThread, 0) << window.Calls() << " calls";
            EXPECT_EQ(window.Bits, std::vector<int>(rounds, Torvel::CTorvelDoc::ParamsChanged));
        }
    }

    std::unique_ptr<::Test::CTempFolder> m_Root;
    std::unique_ptr<FileLoader::CFileLoader> m_Loader;
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
    CThreadNotes m_Windows[3];
};

TEST_F(ThreadsAndOutages, ANewCarOfTheImportQueuesWorkerReachesTheWindowsOnTheirThreadOnce) {
    const std::string file = m_Root->File("765001.tvk");
    Fixture::WriteFile(file, HourOf(765001, 2));
    m_Loader->InsertFile(file, true, 0);
    ASSERT_TRUE(m_Loader->StartThread());
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(file) && m_Loader->QueueSize() == 0; }));
    ASSERT_EQ(CarsNamed("ID 765001"), 1);
    ExpectOnTheUiThreadOnly(1);
}

TEST_F(ThreadsAndOutages, ANewCarOfTheReplicationLoaderReachesTheWindowsOnTheirThread) {
    ::Test::CTempFolder source("threads-source");
    Replication::CReplClient::SetReceiveRoot(m_Root->Path().string());
    MaintTest::CLoaderQueue queue(*m_Loader);
    Replication::CReplClient::SetFileQueue(&queue);
    Replication::CReplicationParams params;
    Replication::CReplicationParams::CServerParams server;
    server.m_Descript = "Сервер 1";
    server.m_Server = source.Path().string();
    server.m_RecvFlags = Replication::CReplicationParams::RecvData;
    params.m_Servers.push_back(server);
    Config::CConfigMgr::Instance().SaveUserParams(0, Replication::CReplicationParams::UserParamsBase, params, nullptr);
    const int car = AddCar("Погрузчик");
    AddTracker(car, "766001");
    // Left over by an earlier load: a tracker the database no longer has.
    const std::string received = Replication::CReplClient::ReceiveFolder(server.m_Server);
    Fixture::WriteFile(received + "/left.tvk", HourOf(766009, 3));
    for (CThreadNotes& window : m_Windows) window.Bits.clear();

    {
        TfrmReplLoaderDlg dlg(nullptr, m_Doc.get());
        dlg.SetFileLoader(m_Loader.get());
        Car::CCarsRef cars(car);
        const Car::CCar chosen = cars.ById(car);
        dlg.Init(&chosen);
        dlg.cbData->setChecked(false);
        dlg.btnLoad->click();
        EXPECT_TRUE(WaitFor([&] { return dlg.btnLoad->isEnabled(); }));
        EXPECT_EQ(dlg.edtReplAction->text().toStdString(), "Загрузка данных завершена. Обработано 1 файлов");
    }
    Replication::CReplClient::SetFileQueue(nullptr);
    Replication::CReplClient::SetReceiveRoot({});
    ASSERT_EQ(CarsNamed("ID 766009"), 1);
    for (CThreadNotes& window : m_Windows) {
        EXPECT_EQ(window.OffTheUiThread, 0) << window.Calls() << " calls";
        EXPECT_GE(window.Calls(), 1) << "the new car was never told";
    }
}

// The task worker and a plain worker change settings: a bracket of three changes is one round,
// run when the window's events next flow; the worker ends without waiting for it.
TEST_F(ThreadsAndOutages, ASettingChangedOnAWorkerReachesTheWindowsOnTheirThread) {
    const int car = AddCar("Газель");
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    {
        std::atomic<bool> written{false};
        Alg::CCalcTasksAlg tasks;
        Alg::CCalcTasksAlg::CEnvironment env;
        env.FindCars = [&](const System::TDateTime&) {
            if (!written.exchange(true)) config.SetCarParam(car, 40, "1.000000", Config::CConfigMgr::AllUsersId);
            return std::map<int, Car::CCarTask>();
        };
        tasks.SetEnvironment(env);
        ASSERT_TRUE(tasks.StartThread());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (tasks.Passes() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(tasks.Passes(), 0);
        tasks.StopThread(1000, 10, false, false);
    }
    for (CThreadNotes& window : m_Windows) EXPECT_EQ(window.Calls(), 0) << "told on the worker";
    QCoreApplication::processEvents();
    ExpectOnTheUiThreadOnly(1);

    std::thread worker([&] {
        const Config::CConfigUpdateGuard bracket(config);
        for (const char* value : {"10", "20", "30"})
            config.SetCarParam(car, 41, value, Config::CConfigMgr::AllUsersId);
    });
    worker.join();
    QCoreApplication::processEvents();
    ExpectOnTheUiThreadOnly(2);
}

// A worker's change comes while the windows answer the one before: it is a round of its own
// once their answer is over, not lost in the one under way.
TEST_F(ThreadsAndOutages, AChangeOfAWorkerWhileTheWindowsAnswerIsAnotherRound) {
    const int car = AddCar("Газель");
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    const auto change = [&](const char* value) {
        std::thread([&] { config.SetCarParam(car, 42, value, Config::CConfigMgr::AllUsersId); }).join();
    };
    bool changedDuring = false;
    m_Windows[0].During = [&] {
        if (std::exchange(changedDuring, true)) return;
        change("20");
    };
    change("10");
    ASSERT_TRUE(WaitFor([&] { return m_Windows[0].Calls() >= 1; }));
    ASSERT_TRUE(changedDuring);
    QCoreApplication::processEvents();
    m_Windows[0].During = nullptr;
    for (CThreadNotes& window : m_Windows) {
        EXPECT_EQ(window.OffTheUiThread, 0);
        EXPECT_GE(window.Calls(), 2) << "the second change was lost";
    }
}

// A window's answer reads settings while a worker reads them too: the worker is not held by the
// settings' lock for as long as the window answers.
TEST_F(ThreadsAndOutages, AWindowsAnswerHoldsNoWorkerOnTheSettingsLock) {
    const int car = AddCar("Газель");
    Config::CConfigMgr& config = Config::CConfigMgr::Instance();
    config.SetCacheEnabled(true);
    std::mutex lock;
    std::condition_variable read;
    bool workerRead = false;
    bool readInTime = false;
    std::thread worker;
    m_Windows[0].During = [&] {
        if (worker.joinable()) return;
        worker = std::thread([&] {
            config.CarParam(car, 12, "180.000000", Config::CConfigMgr::AllUsersId);
            std::lock_guard<std::mutex> guard(lock);
            workerRead = true;
            read.notify_all();
        });
        std::unique_lock<std::mutex> guard(lock);
        readInTime = read.wait_for(guard, std::chrono::seconds(60), [&] { return workerRead; });
    };
    config.SetCarParam(car, 12, "90.000000", Config::CConfigMgr::AllUsersId);
    ASSERT_TRUE(worker.joinable()) << "the window was not told";
    worker.join();
    EXPECT_TRUE(readInTime) << "the worker waited for the window's answer";
    m_Windows[0].During = nullptr;
}

}  // namespace
