// ChartLoader told to end (SIGTERM, SIGINT, SIGHUP) while it loads the shipped city map (some
// 28 megapixels, seconds of tiles): it stops at its next tile, well inside the end's bound, names
// the signal in its log, shows no error box, and stores no part of the map.
#include "foundation/SystemHelper/ProgramEnd.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Phase { BuildingTiles, StoringTiles };

struct EndRow {
    const char* Name;
    Phase At;
    int Signal;
};

class EndsWhole : public ::Test::CStationFixture, public ::testing::WithParamInterface<EndRow> {
protected:
    static void SetUpTestSuite() {
        ::Test::CStationFixture::SetUpTestSuite();
        s_Maps = std::make_unique<::Test::CTempFolder>("torvel-mapend");
        MapGen::WriteMapFolder(s_Maps->Path().string(), {MapGen::ShippedMaps()[1]});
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
    // Rows the other attachments (the program's) have inserted so far.
    static long long InsertedByOthers() {
        return Number(
            "select coalesce(sum(r.mon$record_inserts), 0) from mon$attachments a "
            "join mon$record_stats r on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id <> current_connection");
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
    ::Test::CProgramRun run(exe, {map}, folder.Path() / "home", output);
    ASSERT_TRUE(run.Started());
    // Mid-step: the map is being read and cut into tiles, or its tiles are being stored.
    const bool midStep = run.WaitUntil(
        [&] {
            if (row.At == Phase::BuildingTiles)
                return ::Test::ReadAll(log).find("Добавление в базу карты " + map) != std::string::npos;
            return InsertedByOthers() > 0;
        },
        300000);
    ASSERT_TRUE(midStep) << ::Test::DescribeStatus(run.WaitForExit(0)) << "\n" << ::Test::ReadAll(log);
    ASSERT_EQ(::kill(run.Pid(), row.Signal), 0);
    const int status = run.WaitForExit(SystemHelper::kEndBoundMs + 120000);
    const std::string text = ::Test::ReadAll(log);
    ASSERT_NE(status, -1) << "still running long past the bound\n" << text;
    ASSERT_TRUE(WIFEXITED(status)) << ::Test::DescribeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text.find("ожидала"), std::string::npos) << text;
    EXPECT_NE(text.find("сигнал " + std::to_string(row.Signal) + ": программа закрывается"), std::string::npos)
        << text;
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
