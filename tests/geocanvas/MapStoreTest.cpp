// Maps stored from files: the good file, the bad ones, the caller's transaction.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/system/Exception.h"
#include "foundation/geocanvas/CacheMgr.h"
#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "platform/ibx/IBSQL.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QPainter>

#include <minizip/zip.h>
#include <zlib.h>

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks that map files are stored in the database, listed, drawn and removed, and that refused
// files store nothing. The suite writes one synthetic map file up front; the tests insert it
// through a maps reference, then compare what that object returns with what plain SQL counts in
// the tables. Broken files are built by hand from small ZIP and PNG helpers. Tests share the
// database, the map folder and the process-wide cache manager, so they compare counts with a
// starting value, or clear the table or cache first. The last test needs no database and works on
// a temporary folder alone.
long long Scalar(const std::string& sql) {
    auto connection = DB::CConnectionPool::Instance().Connection();
    auto tr = connection->ReadTransaction();
    TIBSQL q(tr->IBTransaction());
    q.SetSQL(sql);
    q.ExecQuery();
    const long long v = q.Fields(0).AsInt64();
    q.Close();
    tr->Commit();
    return v;
}

// Packs the given name and content pairs as deflated entries, in the order of the list, and
// returns the path, so a call can stand directly in a table row as the file to load.
std::string WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo fi{};
        zipOpenNewFileInZip64(zip, name.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

// Encodes a plain green image in memory. The result is a complete PNG that decodes, so a row using
// it can fail only for another reason, such as its map.ini.
std::string Png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Only the signature and the header chunk: enough for the size check, far too little to decode.
std::string PngHeader(unsigned w, unsigned h) {
    // The chunk type opens this string because a PNG chunk's CRC covers the type and the data, but
    // not the length in front of them. Width and height follow, high byte first: 16385 becomes 00
    // 00 40 01.
    std::string ihdr = "IHDR";
    for (unsigned v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += char((v >> shift) & 0xFF);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
    std::string png = "\x89PNG\r\n\x1a\n";
    // The chunk length counts the data alone: 4 bytes of width, 4 of height and the 5 above make
    // 13, or 0x0d. Type and CRC are left out of it.
    png += std::string("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) png += char((crc >> shift) & 0xFF);
    return png;
}

// A valid description, for rows whose fault lies in the image or in an added section. West is
// below East and South below North; the rows with a faulty [Map] section spell out their own text.
const char* const kGoodIni = "[Map]\nFormat=1\nName=Тест\nWest=2220\nEast=2310\nNorth=3390\nSouth=3300\n";

class MapStore : public ::Test::CDatabaseTest {
protected:
    static void SetUpTestSuite() {
        ::Test::CDatabaseTest::SetUpTestSuite();
        ::Test::WidgetApp();
        s_Folder = ::Test::MakeTempFolder("torvel-maps");
        // Takes a shipped map's description but shrinks the picture. The first test repeats these
        // two sizes to work out the expected places, so both spots must change together.
        MapGen::CMapSpec spec = MapGen::ShippedMaps()[1];
        spec.Info.Width = 700;
        spec.Info.Height = 1250;
        MapGen::WriteMapFolder(s_Folder, {spec});
        GPS::CCacheMgr::Instance().SetCacheDir("");
    }
    static void TearDownTestSuite() {
        fs::remove_all(s_Folder);
        ::Test::CDatabaseTest::TearDownTestSuite();
    }
    // Static because googletest builds a new fixture object for each test, while the folder is
    // made once for the suite.
    static std::string s_Folder;
};
std::string MapStore::s_Folder;

TEST_F(MapStore, ShippedMapIsStoredListedAndDrawn) {
    // A step of 0 reads the generator without advancing it, so the later comparison sees just what
    // the insert did.
    const long long version = Scalar("select gen_id(GEN_GPSMAPS_TABLE_DATA_VERSION, 0) from rdb$database");
    GPS::CMapsRef maps;
    const int id = maps.InsertFromFile(s_Folder + "/city.gps");
    EXPECT_GE(id, 100);
    EXPECT_GT(Scalar("select gen_id(GEN_GPSMAPS_TABLE_DATA_VERSION, 0) from rdb$database"), version);
    const GPS::CMapPtr map = maps.ById(id);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Name(), "Москва и окрестности");
    EXPECT_EQ(map->Width(), 700);
    EXPECT_EQ(map->Height(), 1250);
    EXPECT_EQ(map->Info().Levels, 4);  // 700x1250 -> 350x625 -> 175x313 -> 88x157
    // Three columns by five rows, with partly filled edge tiles counted. Tiles of 256 pixels, for
    // instance, need 700/256 = 2.7 and 1250/256 = 4.9, both rounded up.
    EXPECT_EQ(Scalar("select count(*) from GpsMapTiles where MapId = " + std::to_string(id) + " and Lvl = 0"), 3 * 5);
    // The grid and the places come back from the database as the file gave them, in its order.
    MapGen::CMapSpec spec = MapGen::ShippedMaps()[1];
    spec.Info.Width = 700;
    spec.Info.Height = 1250;
    std::vector<GPS::CMapPlace> places;
    // Drawn again for the list of places it fills in; the picture itself is dropped.
    MapGen::DrawMap(spec, &places);
    // With no places the loop below would pass without comparing anything.
    ASSERT_FALSE(places.empty());
    maps.Refresh();
    const GPS::CMapInfo& info = maps.ById(id)->Info();
    EXPECT_TRUE(info.Grid);
    // Stops the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(info.Places.size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(info.Places[i].Name, places[i].Name);
        EXPECT_DOUBLE_EQ(info.Places[i].Latitude, places[i].Latitude);
        EXPECT_DOUBLE_EQ(info.Places[i].Longitude, places[i].Longitude);
    }

    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    map->InitView(400, 300);
    map->SetScale(map->OverviewScale(400, 300));
    // Starts at a value that is not the expected one, so the 0 checked below must have been
    // written by Draw.
    int pending = -1;
    map->Draw(&p, 0, 0, 400, 300, &pending);
    p.end();
    EXPECT_EQ(pending, 0);
    // The land colour of the synthetic map fills the middle of the view.
    EXPECT_EQ(QColor(image.pixel(200, 150)).red() > 150, true);
    EXPECT_NE(image.pixel(200, 150), QColor(Qt::black).rgb());

    // Its places named over it.
    EXPECT_TRUE(std::any_of(map->Labels().begin(), map->Labels().end(),
                            [](const GPS::CMapLabel& l) { return l.Kind == GPS::CMapLabel::Place; }));

    // Removing drops the tiles and the places with the map.
    maps.RemoveItem(map);
    EXPECT_EQ(Scalar("select count(*) from GpsMapTiles where MapId = " + std::to_string(id)), 0);
    EXPECT_EQ(Scalar("select count(*) from GpsMapPlaces where MapId = " + std::to_string(id)), 0);
}

TEST_F(MapStore, BadFilesRaiseAndStoreNothing) {
    const std::string good = s_Folder + "/city.gps";
    std::string bytes;
    {
        // Read in binary and whole, so that the truncated row is a true prefix of a good file. A
        // ZIP keeps its central directory at the end, which a cut at two thirds loses.
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct CRow {
        const char* Name;
        std::string Path;
        // Text the error message must contain. It shows that the file was refused for the intended
        // fault and not for some other one.
        const char* Reason;
    };
    const std::string dir = s_Folder + "/bad";
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the path is returned.
    auto file = [&](const char* name, const std::string& content) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    // The files are written while this table is built, before the first insert. Each row breaks
    // one thing and keeps the rest valid where it can. The two size rows fail separately: 16385x1
    // has a long side but few pixels, while 10001x10000 has shorter sides but 100,010,000 pixels.
    // Their images are bare headers, so the size must be refused before decoding is tried.
    const std::vector<CRow> rows = {
        {"truncated zip", file("truncated.gps", bytes.substr(0, bytes.size() * 2 / 3)), "ZIP"},
        {"foreign file", file("foreign.gps", "GIF89a not a map at all"), "ZIP"},
        {"missing key",
         WriteZip(dir + "/nowest.gps", {{"map.ini", "[Map]\nFormat=1\nName=X\nEast=2310\nNorth=3390\nSouth=3300\n"},
                                        {"map.png", Png(10, 10)}}),
         "West"},
        {"key not a number",
         WriteZip(dir + "/nan.gps",
                  {{"map.ini", "[Map]\nFormat=1\nName=X\nWest=abc\nEast=2310\nNorth=3390\nSouth=3300\n"},
                   {"map.png", Png(10, 10)}}),
         "West"},
        {"corners swapped",
         WriteZip(dir + "/swapped.gps",
                  {{"map.ini", "[Map]\nFormat=1\nName=X\nWest=2310\nEast=2220\nNorth=3390\nSouth=3300\n"},
                   {"map.png", Png(10, 10)}}),
         "границы"},
        {"no image", WriteZip(dir + "/noimage.gps", {{"map.ini", kGoodIni}}), "map.png"},
        {"image not png", WriteZip(dir + "/notpng.gps", {{"map.ini", kGoodIni}, {"map.png", "garbage"}}), "PNG"},
        {"side too long", WriteZip(dir + "/wide.gps", {{"map.ini", kGoodIni}, {"map.png", PngHeader(16385, 1)}}),
         "16385x1"},
        {"too many pixels", WriteZip(dir + "/huge.gps", {{"map.ini", kGoodIni}, {"map.png", PngHeader(10001, 10000)}}),
         "10001x10000"},
        {"ini too long",
         WriteZip(dir + "/longini.gps", {{"map.ini", std::string(70000, ';')}, {"map.png", Png(10, 10)}}), "map.ini"},
        {"place without a name",
         WriteZip(dir + "/place.gps",
                  {{"map.ini", std::string(kGoodIni) + "[Places]\nP1=3345.5,2260\n"}, {"map.png", Png(10, 10)}}),
         "Places"},
        {"missing file", dir + "/nothing.gps", "файл не найден"},
    };
    GPS::CMapsRef maps;
    // Other tests may have left maps in the table, so the rows are held to this count and not to
    // zero.
    const long long before = Scalar("select count(*) from GpsMaps");
    for (const CRow& row : rows) {
        try {
            maps.InsertFromFile(row.Path);
            // Records the failure and goes on, so one accepted file does not hide the results of
            // the rows after it.
            ADD_FAILURE() << row.Name << ": no error";
        } catch (const System::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(row.Reason), std::string::npos) << row.Name << ": " << e.what();
        }
        // Counted after each row, so a map left behind is blamed on the file that left it.
        EXPECT_EQ(Scalar("select count(*) from GpsMaps"), before) << row.Name;
    }
}

TEST_F(MapStore, CallersRollbackTakesTheMapBack) {
    const long long before = Scalar("select count(*) from GpsMaps");
    GPS::CMapsRef maps;
    {
        auto connection = DB::CConnectionPool::Instance().Connection();
        // Opened before the insert, which must join this transaction: had it committed on its own,
        // the rollback below would not take the map back.
        auto outer = connection->WriteTransaction();
        const int id = maps.InsertFromFile(s_Folder + "/city.gps");
        // Inside the caller's transaction the map is there.
        EXPECT_TRUE(maps.ById(id));
        outer->Rollback();
    }
    EXPECT_EQ(Scalar("select count(*) from GpsMaps"), before);
    // The join drops tiles whose map is gone, so equal counts mean that no tile was left without
    // its map.
    EXPECT_EQ(Scalar("select count(*) from GpsMapTiles"),
              Scalar("select count(*) from GpsMapTiles t join GpsMaps m on m.IDs = t.MapId"));
}

}  // namespace

namespace {

TEST_F(MapStore, ByCarGivesTheCarsMapElseTheFirstElseNone) {
    ::Test::Exec("delete from GpsMaps");
    GPS::CMapsRef maps;
    EXPECT_FALSE(maps.ByCar(1));
    // The higher number goes in first, so a result of 200 cannot come from insertion order.
    for (int id : {201, 200})
        ::Test::Exec("insert into GpsMaps (IDs, Name, Width, Height, West, East, North, South) values (" +
                     std::to_string(id) + ", 'M" + std::to_string(id) + "', 256, 256, 2220, 2310, 3390, 3300)");
    ::Test::Exec("insert into Cars (IDs, Name) values (77, 'Газель')");
    // The rows were added by plain SQL after this object had already been asked for a map, so what
    // it holds has to be dropped first.
    maps.Clear();
    ASSERT_TRUE(maps.ByCar(77));
    EXPECT_EQ(maps.ByCar(77)->Id(), 200) << "no map chosen (100 is not stored): the first map";
    Config::CConfigMgr::Instance().SetCarMapId(77, 201, 0);
    // Asked of the same object with no Clear in between: a newly chosen map must take effect at
    // once.
    EXPECT_EQ(maps.ByCar(77)->Id(), 201);
}

}  // namespace

namespace {

TEST_F(MapStore, TilesAreKeptInTheCacheFolderOfTheMap) {
    ::Test::CTempFolder cache("torvel-map-cache");
    GPS::CCacheMgr& tiles = GPS::CCacheMgr::Instance();
    tiles.SetCacheDir(cache.Path().string());
    // Empties the memory left by earlier tests, so the files and the byte count checked below come
    // from this test's own map.
    tiles.ClearMemory();
    GPS::CMapsRef maps;
    const int id = maps.InsertFromFile(s_Folder + "/city.gps");
    const GPS::CMapPtr map = maps.ById(id);
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    map->InitView(300, 200);
    map->SetScale(map->OverviewScale(300, 200));
    map->Draw(&p, 0, 0, 300, 200, nullptr);
    p.end();
    const fs::path folder = cache.Path() / std::to_string(id);
    // Must stop the test on failure, because listing a folder that does not exist throws.
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_GT(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    EXPECT_GT(tiles.MemoryBytes(), 0);
    EXPECT_LE(tiles.MemoryBytes(), GPS::CCacheMgr::MemoryLimitBytes);
    maps.RemoveItem(map);
    EXPECT_FALSE(fs::exists(folder)) << "a removed map leaves no tiles behind";
    // The manager outlives this test, while the temporary folder does not.
    tiles.SetCacheDir("");
}

TEST(MapCacheClear, RemovesOnlyWhatTheCacheWrote) {
    // The folder is the user's choice: it may be one that holds other files too.
    ::Test::CTempFolder cache("torvel-map-cache-clear");
    const fs::path root = cache.Path();
    // Three cases: "12" holds nothing but tiles and goes entirely, "7" mixes tiles with a user's
    // file and loses just the tiles, and "docs" has no tiles and stays.
    fs::create_directories(root / "12");
    fs::create_directories(root / "docs");
    fs::create_directories(root / "7");
    for (const char* tile : {"12/0_0_0.png", "12/1_3_14.png", "7/0_0_0.png"}) std::ofstream(root / tile) << "png";
    std::ofstream(root / "notes.txt") << "mine";
    std::ofstream(root / "docs" / "report.odt") << "mine";
    // Shares the tiles' extension and folder, so a clear that matched on .png alone would delete
    // it.
    std::ofstream(root / "7" / "photo.png") << "mine";
    GPS::CCacheMgr::Clear(root.string());
    EXPECT_FALSE(fs::exists(root / "12"));
    EXPECT_FALSE(fs::exists(root / "7" / "0_0_0.png"));
    EXPECT_TRUE(fs::exists(root / "7" / "photo.png"));
    EXPECT_TRUE(fs::exists(root / "notes.txt"));
    EXPECT_TRUE(fs::exists(root / "docs" / "report.odt"));
}

}  // namespace
