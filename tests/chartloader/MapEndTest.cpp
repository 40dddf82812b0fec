// ChartLoader told to end (SIGTERM, SIGINT, SIGHUP) while it loads the shipped city map (some
// 28 megapixels, seconds of tiles): it stops at its next tile, well inside the end's bound, names
// the signal in its log, shows no error box, and stores no part of the map.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

enum class Phase { BuildingTiles, StoringTiles };

struct EndRow {
    const char* Name;
    Phase At;
    int Signal;
};

// The program's store of the map's tiles takes a few milliseconds on a fast machine: too short
// to be caught from outside. A trigger on its second tile updates a row this gate holds in an
// open transaction of a thread of its own, so the program waits there, among the tiles it has
// stored, until the gate opens (the holder rolls back).
class CTileGate {
public:
    static constexpr const char* Trigger = "TILEGATEHOLD";
    static void Create() {
        ::Test::Exec("create table TileGate (Passed integer not null)");
        ::Test::Exec("insert into TileGate (Passed) values (0)");
        ::Test::Exec(std::string("create trigger ") + Trigger +
                     " for GpsMapTiles after insert as begin "
                     "if (new.Lvl = 0 and new.RowNo = 0 and new.ColNo = 1) then "
                     "update TileGate set Passed = Passed + 1; end");
    }
    CTileGate() : m_Holder([this] { Hold(); }) {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_Held; });
    }
    ~CTileGate() {
        Open();
        m_Holder.join();
    }
    CTileGate(const CTileGate&) = delete;
    CTileGate& operator=(const CTileGate&) = delete;
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Open = true;
        }
        m_Changed.notify_all();
    }
    const std::string& Error() const { return m_Error; }

private:
    void Hold() {
        DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
        try {
            DB::CConnectionPtr connection = pool.Connection();
            DB::CTransactionPtr transaction = connection->WriteTransaction();
            transaction->Start();
            TIBSQL q(transaction->IBTransaction());
            q.SetSQL("update TileGate set Passed = Passed + 1");
            q.ExecQuery();
            Tell([this] { m_Held = true; });
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Changed.wait(lock, [this] { return m_Open; });
            }
            transaction->Rollback();
        } catch (const std::exception& e) {
            Tell([&] {
                m_Error = e.what();
                m_Held = true;
            });
        }
        pool.CloseThreadConnections(pool.ThreadKey());
    }
    template <class F>
    void Tell(F change) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            change();
        }
        m_Changed.notify_all();
    }
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Held = false;
    bool m_Open = false;
    std::string m_Error;
    std::thread m_Holder;
};

class EndsWhole : public ::Test::CStationFixture, public ::testing::WithParamInterface<EndRow> {
protected:
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        s_Maps = std::make_unique<::Test::CTempFolder>("torvel-mapend");
        MapGen::WriteMapFolder(s_Maps->Path().string(), {MapGen::ShippedMaps()[1]});
        CTileGate::Create();
    }
    static void TearDownTestSuite() {
        s_Maps.reset();
        ::Test::CStationFixture::TearDownTestSuite();
    }
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        ::Test::Exec("delete from GpsMaps");
    }
    static long long Number(const std::string& sql) {
        const std::string n = ::Test::Scalar(sql);
        return n.empty() ? 0 : std::stoll(n);
    }
    // Another attachment (the program's) runs the gate's trigger: it waits at the gate.
    static bool AtTheGate() {
        return Number(std::string("select count(*) from mon$call_stack c join mon$statements s on s.mon$statement_id "
                                  "= c.mon$statement_id where s.mon$attachment_id <> current_connection and "
                                  "trim(c.mon$object_name) = '") +
                      CTileGate::Trigger + "'") > 0;
    }
    static std::unique_ptr<::Test::CTempFolder> s_Maps;
};

std::unique_ptr<::Test::CTempFolder> EndsWhole::s_Maps;

}  // namespace

TEST_P(EndsWhole, ChartLoaderToldToEndWhileItLoadsAMapStoresNoPartOfIt) {
    const EndRow row = GetParam();
    ::Test::CTempFolder folder("torvel-mapend-run");
    const fs::path exe = ::Test::CopyProgram(CHARTLOADER_PROGRAM, folder.Path());
    {
        std::ofstream ini(folder.Path() / "Torvel.ini");
        ini << "[DB]\nServer=\nAlias=" << Database().ConnectionString() << "\nLogin=" << ::Test::CTestDatabase::User()
            << "\nPassword=" << ::Test::CTestDatabase::Password() << "\nRestoreConnection=1\n";
    }
    const std::string map = (s_Maps->Path() / "city.gps").string();
    const long long idsBefore = Number("select gen_id(GpsMapsIdGen, 0) from rdb$database");
    const fs::path log = exe.string() + ".log";
    const fs::path output = folder.Path() / "output.txt";
    std::optional<CTileGate> gate;
    if (row.At == Phase::StoringTiles) {
        gate.emplace();
        ASSERT_EQ(gate->Error(), "");
    }
    ::Test::CProgramRun run(exe, {map}, folder.Path() / "home", output);
    ASSERT_TRUE(run.Started());
    // Mid-step: the map is being read and cut into tiles, or its tiles are being stored.
    const bool midStep = run.WaitUntil(
        [&] {
            if (row.At == Phase::BuildingTiles)
                return ::Test::ReadAll(log).find("Добавление в базу карты " + map) != std::string::npos;
            return AtTheGate();
        },
        300000);
    ASSERT_TRUE(midStep) << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n" << ::Test::ReadAll(log);
    ASSERT_EQ(::kill(run.Pid(), row.Signal), 0);
    const std::string told = "сигнал " + std::to_string(row.Signal) + ": программа закрывается";
    if (gate) {
        // Let go once the signal is taken: the next tile is where the program must stop.
        run.WaitUntil([&] { return ::Test::ReadAll(log).find(told) != std::string::npos; }, 300000);
        gate->Open();
    }
    const int status = run.WaitForExit(SystemHelper::kEndBoundMs + 120000);
    const std::string text = ::Test::ReadAll(log);
    ASSERT_NE(status, -1) << "still running long past the bound\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text.find("ожидала"), std::string::npos) << text;
    EXPECT_NE(text.find(told), std::string::npos) << text;
    EXPECT_NE(text.find("Карта " + map + " не добавлена: Программа закрывается: карта не сохранена"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Добавлена карта"), std::string::npos) << text;
    EXPECT_EQ(::Test::ReadAll(output).find("shown: "), std::string::npos) << ::Test::ReadAll(output);

    EXPECT_EQ(Number("select count(*) from GpsMaps"), 0);
    EXPECT_EQ(Number("select count(*) from GpsMapTiles"), 0);
    EXPECT_EQ(Number("select count(*) from GpsMapPlaces"), 0);
    // Stopped among the tiles it cut, it never reached the database: no map id was taken; stopped
    // among those it stored, it had taken one (a generator is not rolled back).
    const long long idsAfter = Number("select gen_id(GpsMapsIdGen, 0) from rdb$database");
    if (row.At == Phase::BuildingTiles)
        EXPECT_EQ(idsAfter, idsBefore);
    else
        EXPECT_EQ(idsAfter, idsBefore + 1);
    EXPECT_EQ(::Test::ValidateDatabase(Database().ConnectionString()), "");
    Database().SetUpPool();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsWhole,
                         ::testing::Values(EndRow{"BuildingTiles_SIGTERM", Phase::BuildingTiles, SIGTERM},
                                           EndRow{"BuildingTiles_SIGINT", Phase::BuildingTiles, SIGINT},
                                           EndRow{"BuildingTiles_SIGHUP", Phase::BuildingTiles, SIGHUP},
                                           EndRow{"StoringTiles_SIGTERM", Phase::StoringTiles, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.Name); });
