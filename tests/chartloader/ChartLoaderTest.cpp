// ChartLoader's window over a map folder and maps made by SQL or loaded from synthetic files.
#include "foundation/Config/CommonConfig.h"
#include "foundation/Except/Exception.h"
#include "domain/geocanvas/MapsRef.h"
#include "tests/support/LogLines.h"
#include "tests/support/TextFit.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/chartloader/f_Main.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the ChartLoader window, which compares the maps listed in a folder's GpsMaps.cfg with those
// stored in the GpsMaps table. A test writes the list and the rows first, because the window reads
// both when it is built, then calls the click handlers directly and looks at the tree, the list of
// stored maps, the log and the prompts. TypedEntry instead enters through RunChartLoader and so
// needs the connection settings in place beforehand. One test runs the map generator as a separate
// process.
class ChartLoaderTest : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        ::Test::Exec("delete from GpsMaps");
        // The map list is a single object shared by the tests, and the SQL above goes past it;
        // without clearing, it could still hold maps of the test before.
        GPS::CMapsRef::Instance().Clear();
        m_Folder = std::make_unique<::Test::CTempFolder>("torvel-chartloader");
    }
    std::string Folder() const { return m_Folder->Path().string(); }
    // Entries are numbered from 0 and MapFileCount holds how many there are. An entry reads
    // caption, file, map id, level.
    void WriteList(const std::vector<std::string>& entries) {
        std::ofstream out(m_Folder->Path() / "GpsMaps.cfg");
        out << "[\\]\nMapFileCount=" << entries.size() << "\n";
        for (std::size_t i = 0; i < entries.size(); ++i) out << "MapFile" << i << "=" << entries[i] << "\n";
    }
    // The caller picks the id, to match an entry of the list or to collide with the next one the
    // generator gives.
    static void AddMapRow(int id, const std::string& name) {
        ::Test::Exec(
            fmt::format("insert into GpsMaps (IDs, Name, Width, Height, West, East, North, South) "
                        "values ({}, '{}', 256, 256, 2220, 2310, 3390, 3300)",
                        id, name));
    }
    // Colours of the tree by caption: true lime, false yellow.
    static std::map<std::string, bool> Colours(TfrmMain& window) {
        // Keyed by caption, so the captions in one list must differ. Anything but pure lime counts
        // as false.
        std::map<std::string, bool> colours;
        for (QTreeWidgetItemIterator it(window.tvMaps); *it; ++it)
            colours[(*it)->text(0).toStdString()] = (*it)->background(0).color() == QColor(0, 255, 0);
        return colours;
    }
    static std::vector<std::string> DBMaps(const TfrmMain& window) {
        std::vector<std::string> names;
        for (int i = 0; i < window.lvDBMaps->topLevelItemCount(); ++i)
            names.push_back(window.lvDBMaps->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    std::unique_ptr<::Test::CTempFolder> m_Folder;
};

TEST_F(ChartLoaderTest, MapListGivesItsTreeAndColours) {
    // A level 1 entry goes under the level 0 entry before it, so Area gets both towns and Lake
    // stands alone. Area has no file; its colour depends on its branch and turns lime only when
    // both TownA and TownB are stored.
    WriteList({"Area,,0,0", "TownA,a.gps,12,1", "TownB,b.gps,13,1", "Lake,c.gps,14,0"});
    AddMapRow(12, "Town A map");
    TfrmMain window({"-Dir:" + Folder()});
    ASSERT_EQ(window.tvMaps->topLevelItemCount(), 2);
    QTreeWidgetItem* area = window.tvMaps->topLevelItem(0);
    EXPECT_EQ(area->text(0).toStdString(), "Area");
    ASSERT_EQ(area->childCount(), 2);
    EXPECT_EQ(area->child(0)->text(0).toStdString(), "TownA");
    EXPECT_EQ(area->child(1)->text(0).toStdString(), "TownB");
    EXPECT_EQ(window.tvMaps->topLevelItem(1)->text(0).toStdString(), "Lake");
    EXPECT_EQ(Colours(window),
              (std::map<std::string, bool>{{"Area", false}, {"TownA", true}, {"TownB", false}, {"Lake", false}}));
    AddMapRow(13, "Town B map");
    // Reloads the stored maps and colours the tree again. The argument is the id of the map to
    // select; 0 is none of these rows.
    window.RefreshDBMaps(0);
    EXPECT_EQ(Colours(window),
              (std::map<std::string, bool>{{"Area", true}, {"TownA", true}, {"TownB", true}, {"Lake", false}}));
    // Every caption between the lists keeps a character's width from its button's edges.
    EXPECT_EQ(::Test::CrampedControls(window, window.fontMetrics().averageCharWidth()), std::vector<std::string>{});
    ::Test::CStationFixture::SaveScreenshot(window, "ChartLoader-TfrmMain");
}

TEST_F(ChartLoaderTest, EntriesAreSplitAsCommaText) {
    // Outside quotes a space separates just as a comma does: "Town A,a.gps,12,1" falls into five
    // parts, so the file is "A", the id is read from "a.gps" and becomes 0, and the level is 12.
    // Fewer than three parts are refused, a missing level is 0, and so is a number that cannot be
    // read.
    struct {
        const char* Text;
        bool Taken;
        const char *Caption, *File;
        int Id, Level;
    } rows[] = {
        {"Town A,a.gps,12,1", true, "Town", "A", 0, 12},   {"\"Town A\",a.gps,12,1", true, "Town A", "a.gps", 12, 1},
        {"Town,a.gps,12", true, "Town", "a.gps", 12, 0},   {"Town,a.gps", false, "", "", 0, 0},
        {"Town,a.gps,x12,y", true, "Town", "a.gps", 0, 0},
    };
    for (const auto& row : rows) {
        TfrmMain::CFileInfo info;
        EXPECT_EQ(TfrmMain::ParseEntry(row.Text, info), row.Taken) << row.Text;
        if (!row.Taken) continue;
        EXPECT_EQ(info.Caption, row.Caption) << row.Text;
        EXPECT_EQ(info.FileName, row.File) << row.Text;
        EXPECT_EQ(info.MapId, row.Id) << row.Text;
        EXPECT_EQ(info.Level, row.Level) << row.Text;
    }
}

TEST_F(ChartLoaderTest, GroupWithoutDescendantsIsYellowAndAddsNothing) {
    // Next has the same level as Empty, so it does not become its child. Its stored map 14 must
    // not colour Empty.
    WriteList({"Empty,,0,1", "Next,c.gps,14,1"});
    AddMapRow(14, "Lake");
    TfrmMain window({"-Dir:" + Folder()});
    EXPECT_FALSE(window.MapColor(0));
    window.tvMaps->topLevelItem(0)->setSelected(true);
    window.btnAddToDBClick();
    EXPECT_EQ(window.lbLog->count(), 0);
}

TEST_F(ChartLoaderTest, DirSwitchWithoutSeparatorStillJoinsBareNames) {
    // Only a bare name is joined to the folder, with a separator added if needed. A name that
    // already holds one, even the relative "sub/x.gps", is kept as it is.
    struct {
        const char *Folder, *File, *Path;
    } rows[] = {{"/maps/", "a.gps", "/maps/a.gps"},
                {"/maps", "a.gps", "/maps/a.gps"},
                {"/maps", "/other/x.gps", "/other/x.gps"},
                {"/maps", "sub/x.gps", "sub/x.gps"}};
    for (const auto& row : rows)
        EXPECT_EQ(TfrmMain::MapFilePath(row.Folder, row.File), row.Path) << row.Folder << " " << row.File;
    TfrmMain window({"-Dir:" + Folder()});
    EXPECT_EQ(window.MapFolder(), Folder()) << "taken unchanged";
    // With nothing after the colon, the folder is taken from the next argument.
    TfrmMain next({"-Dir:", Folder() + "/"});
    EXPECT_EQ(next.MapFolder(), Folder() + "/");
}

TEST_F(ChartLoaderTest, AddingLoadsTheBranchAndSkipsMapsAlreadyStored) {
    MapGen::CMapSpec spec = MapGen::ShippedMaps()[1];
    spec.Info.Width = 300;
    spec.Info.Height = 500;
    MapGen::WriteMapFolder(Folder(), {spec});
    // A step of 0 reads the generator without moving it on, so adding 1 gives the id the next
    // stored map will get.
    const int firstId = std::stoi(::Test::Scalar("select gen_id(GpsMapsIdGen, 0) + 1 from rdb$database"));
    // Written after WriteMapFolder, so this list replaces any GpsMaps.cfg already in the folder.
    // The listed id lies 50 past the next generated one, so the city does not pass for a stored
    // map.
    WriteList({"Region,,0,0", fmt::format("City,city.gps,{},1", firstId + 50), "Missing,nothing.gps,999,1"});
    ::Test::CScriptedPrompt prompt;
    TfrmMain window({"-Dir:" + Folder()});
    window.tvMaps->topLevelItem(0)->setSelected(true);
    window.btnAddToDBClick();
    EXPECT_EQ(DBMaps(window), (std::vector<std::string>{"Москва и окрестности"}));
    // Two lines for each file, the start and the outcome; Region itself has no file and logs
    // nothing.
    ASSERT_EQ(window.lbLog->count(), 4);
    EXPECT_NE(window.lbLog->item(0)->text().toStdString().find("Добавление в базу карты " + Folder() + "/city.gps"),
              std::string::npos);
    EXPECT_NE(window.lbLog->item(1)->text().toStdString().find("Добавлена карта Москва и окрестности"),
              std::string::npos);
    EXPECT_NE(window.lbLog->item(2)->text().toStdString().find("Добавление в базу карты " + Folder() + "/nothing.gps"),
              std::string::npos);
    // A listed file that is not there is said to be missing, and the log says it was not added.
    EXPECT_NE(window.lbLog->item(3)->text().toStdString().find("Карта " + Folder() + "/nothing.gps не добавлена"),
              std::string::npos);
    ASSERT_EQ(prompt.Messages.size(), 1u) << "the missing file is reported, the branch goes on";
    EXPECT_NE(prompt.Messages[0].Text.find("nothing.gps: файл не найден"), std::string::npos) << prompt.Messages[0].Text;
    EXPECT_EQ(prompt.Messages[0].Text.find("ZIP"), std::string::npos) << prompt.Messages[0].Text;
    // A map whose id is stored already: nothing loaded, nothing logged.
    const int stored = GPS::CMapsRef::Instance().Begin()->Id();
    // AddMapToDB hands back the id it was given when that map exists, without a new log line.
    EXPECT_EQ(window.AddMapToDB("city.gps", stored), stored);
    EXPECT_EQ(window.lbLog->count(), 4);
    // Loading from a file always stores and selects the new map.
    window.ChooseMapFile = [this] { return Folder() + "/city.gps"; };
    window.btnLoadFromFileClick();
    EXPECT_EQ(DBMaps(window).size(), 2u);
    ASSERT_EQ(window.lvDBMaps->selectedItems().size(), 1);
    // The new map goes to the end of the list, after the copy already there.
    EXPECT_EQ(window.lvDBMaps->indexOfTopLevelItem(window.lvDBMaps->selectedItems().front()), 1);
}

// A map the database refuses (another seat took the id its generator gives) is said in the
// window's log and the trace log with the record's description and the engine's words apart.
TEST_F(ChartLoaderTest, AMapTheDatabaseRefusesIsLoggedWithTheRecordsPartsApart) {
    MapGen::WriteMapFolder(Folder(), {MapGen::ShippedMaps()[1]});
    const int next = std::stoi(::Test::Scalar("select gen_id(GpsMapsIdGen, 0) + 1 from rdb$database"));
    // Occupies the id the generator gives next, so storing the city fails on a duplicate key. The
    // list names a different id, otherwise the map would be skipped as already stored.
    AddMapRow(next, "Занята");
    WriteList({"Region,,0,0", fmt::format("City,city.gps,{},1", next + 50)});
    ::Test::CScriptedPrompt prompt;
    TfrmMain window({"-Dir:" + Folder()});
    const ::Test::CLogLines log;
    window.tvMaps->topLevelItem(0)->setSelected(true);
    window.btnAddToDBClick();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    // The start of the loading and the refusal, which has to fit on one line: hence no carriage
    // return between the description and the engine's words.
    ASSERT_EQ(window.lbLog->count(), 2);
    const std::string said = window.lbLog->item(1)->text().toStdString();
    const std::string words = "Карта " + Folder() + "/city.gps не добавлена: Ошибка при сохранении карты в базе данных: ";
    EXPECT_NE(said.find(words), std::string::npos) << said;
    EXPECT_EQ(said.find('\r'), std::string::npos) << said;
    EXPECT_EQ(log.Count(words), 1u) << log.Text();
    EXPECT_EQ(log.Count("[TfrmMain::AddMapToDB][E]: Ошибка при сохранении карты в базе данных: "), 1u) << log.Text();
    EXPECT_EQ(log.Text().find('\r'), std::string::npos) << log.Text();
}

// mapgen draws into images only: it runs where there is no display and no platform is named.
TEST(MapGen, RunsWithoutADisplay) {
    ::Test::CTempFolder folder("torvel-mapgen");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed from the copy handed to the child process only; the test's own environment stays as
    // it was.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    run.setProcessEnvironment(env);
    run.start(TORVEL_MAPGEN, {QString::fromStdString(folder.Path().string())});
    // Waits up to two minutes. It also returns false if the program could not be started, which
    // errorString() then explains.
    ASSERT_TRUE(run.waitForFinished(120000)) << run.errorString().toStdString();
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::exists(folder.Path() / "GpsMaps.cfg"));
}

TEST_F(ChartLoaderTest, RemoveSelectsTheNeighbour) {
    AddMapRow(101, "Первая");
    AddMapRow(102, "Вторая");
    AddMapRow(103, "Третья");
    ::Test::CScriptedPrompt prompt;
    TfrmMain window({"-Dir:" + Folder()});
    // Selects the last map. Removing it moves the selection to the one above, "Вторая"; removing
    // the first, further down, moves it to the one below.
    window.RefreshDBMaps(103);
    window.btnRemoveFromDBClick();
    EXPECT_EQ(prompt.Messages.at(0).Text, "Вы уверены, что хотите удалить Третья из БД?");
    EXPECT_EQ(prompt.Messages.at(0).Caption, "Удаление карты из БД");
    EXPECT_EQ(DBMaps(window), (std::vector<std::string>{"Первая", "Вторая"}));
    ASSERT_EQ(window.lvDBMaps->selectedItems().size(), 1);
    EXPECT_EQ(window.lvDBMaps->selectedItems().front()->text(0).toStdString(), "Вторая");
    window.RefreshDBMaps(101);
    window.btnRemoveFromDBClick();
    EXPECT_EQ(window.lvDBMaps->selectedItems().front()->text(0).toStdString(), "Вторая");
    // One scripted No, used up by the next click. The click after it is confirmed again and
    // removes the last map, leaving nothing to select.
    prompt.Answers = {Helper::IDNO};
    window.btnRemoveFromDBClick();
    EXPECT_EQ(DBMaps(window).size(), 1u) << "No keeps the map";
    window.btnRemoveFromDBClick();
    EXPECT_TRUE(DBMaps(window).empty());
    EXPECT_TRUE(window.lvDBMaps->selectedItems().isEmpty());
    EXPECT_EQ(::Test::Scalar("select count(*) from GpsMaps"), "0");
}

TEST_F(ChartLoaderTest, ChosenFolderIsRememberedWithoutItsSeparator) {
    WriteList({"Lake,c.gps,14,0"});
    TfrmMain window({});
    // Takes the place of the folder dialog: true means a folder was chosen, and the path goes back
    // through the reference.
    window.ChooseFolder = [this](std::string& folder) {
        folder = Folder() + "/";
        return true;
    };
    window.btnSelectFolderClick();
    EXPECT_EQ(window.MapFolder(), Folder() + "/");
    EXPECT_EQ(window.tvMaps->topLevelItemCount(), 1);
    // Built without a -Dir switch, so the folder comes from the settings: stored without the final
    // separator, it is given back with one.
    TfrmMain next({});
    EXPECT_EQ(next.MapFolder(), Folder() + "/");
    Config::CCommonConfig<Registry::TRegIniFile> registry(TfrmMain::RegistryRoot);
    // The whole list is compared, so exactly one folder may be stored.
    EXPECT_EQ(registry.ReadItem("frmMain", "", "LastMapFolder").Values, std::list<std::string>{Folder()});
}

}  // namespace

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/TypedKeys.h"
#include "tools/chartloader/ChartLoaderStart.h"

#include <QTimeEdit>

namespace {

class DeletionDefaults : public ChartLoaderTest {};

// A stray Enter on the question before a map is removed from the database keeps the map.
TEST_F(DeletionDefaults, EnterOnTheMapQuestionKeepsTheMap) {
    AddMapRow(101, "Первая");
    TfrmMain window({"-Dir:" + Folder()});
    window.show();
    window.RefreshDBMaps(101);
    ASSERT_FALSE(window.lvDBMaps->selectedItems().isEmpty());
    {
        ::Test::CEnterOnQuestions enter;
        // No scripted prompt is set up here, so the question itself opens inside this call. The
        // object that presses Enter has to exist before it, and the default button decides the
        // outcome.
        window.btnRemoveFromDBClick();
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Первая из БД?"});
    }
    // Asked of the table as well as the window, whose list alone would not prove the row is still
    // there.
    EXPECT_EQ(::Test::Scalar("select count(*) from GpsMaps where IDs = 101"), "1");
    EXPECT_EQ(DBMaps(window), std::vector<std::string>{"Первая"});
}

class TypedEntry : public ChartLoaderTest {
protected:
    void SetUp() override {
        ChartLoaderTest::SetUp();
        // The program's start reads the server and login from the settings.
        Customs::CDBCustoms db;
        db.Alias = Database().ConnectionString();
        db.Login = ::Test::CTestDatabase::User();
        db.Password = ::Test::CTestDatabase::Password();
        Config::CConfigMgr::Instance().SetDBCustoms(db);
    }
    void TearDown() override {
        // Sets up the database's pool again after the program's run and before the base class
        // tears down; keep this order.
        Database().SetUpPool();
        ChartLoaderTest::TearDown();
    }
};

// The program's own start gives every picker it shows the typed values: a time typed with its
// colons is taken whole, one no clock shows is refused with the hint.
TEST_F(TypedEntry, ChartLoadersStartGivesItsPickersTypedValues) {
    std::string typed;
    // The callback is given the window once the program's start is done, and the run ends after it
    // returns, so no user is needed to close the window.
    const int code = ChartLoader::RunChartLoader({"-Dir:" + Folder()}, [&](TfrmMain& window) {
        window.show();
        // Made after the start, so what the start installs must reach pickers created later. It is
        // a local child of the window and is destroyed first, which takes it off the window's list
        // of children.
        QTimeEdit picker(&window);
        picker.setDisplayFormat("HH:mm:ss");
        // Noon differs from the expected 08:45:30, so that value can only come from the typing.
        picker.setTime(QTime(12, 0));
        picker.show();
        typed = ::Test::TypedTimes(&picker);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(typed, "08:45:30 08:45:30 hint");
}

// An error record that ends the program's run is logged with its description and the engine's
// words apart ("…базе данных: connection shutdown"), not run together.
TEST_F(TypedEntry, AnErrorThatEndsTheRunIsLoggedWithTheRecordsPartsApart) {
    ::Test::CScriptedPrompt prompt;
    const ::Test::CLogLines log;
    // The error raised in the callback does not reach the test: RunChartLoader catches it, shows
    // one message and logs it.
    ChartLoader::RunChartLoader({"-Dir:" + Folder()}, [](TfrmMain&) {
        Except::RaiseError("Ошибка при чтении списка карт из базы данных", "connection shutdown", 335544856);
    });
    EXPECT_EQ(prompt.Messages.size(), 1u);
    // The newline is part of the searched text, so nothing may follow the engine's words on that
    // line.
    EXPECT_EQ(log.Count("[ChartLoader][E]: Ошибка при чтении списка карт из базы данных: connection shutdown\n"), 1u)
        << log.Text();
}

}  // namespace
