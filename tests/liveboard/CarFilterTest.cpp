// Car::CRTCarFilter in filter files and in the user's settings: the exact stored layout, a
// shorter filter over a longer one, and values that are not numbers.
#include "foundation/Config/CommonConfig.h"
#include "liveboard/filter/RTCarFilter.h"
#include "tests/support/TempFolder.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the line ends as stored, which the exact comparison depends on. A file that
// cannot be opened gives an empty text.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller loads it.
    std::ofstream(path, std::ios::binary) << text;
}

Car::CRTCarFilter Make(std::initializer_list<int> ids) {
    Car::CRTCarFilter filter;
    for (int id : ids) filter.Add(id);
    return filter;
}

class RTCarFilterFile : public ::testing::Test {
protected:
    ::Test::CTempFolder m_Folder{"torvel-jqf"};
    std::string File() const { return (m_Folder.Path() / "cars.jqf").string(); }
};

TEST_F(RTCarFilterFile, ExactTextOfAFilterWithAllCars) {
    // The ids are added out of order and come out ascending, with -999 first, so the numbering of
    // the keys follows the sorted ids and not the order of adding.
    Make({40, -999, 12}).SaveToFile(File());
    EXPECT_EQ(ReadText(File()),
              "[CarFilter\\]\n"
              "FilteredCount=3\n"
              "Filtered0=-999\n"
              "Filtered1=12\n"
              "Filtered2=40\n");
    Car::CRTCarFilter read;
    read.LoadFromFile(File());
    EXPECT_EQ(read.Ids(), (std::set<int>{-999, 12, 40}));
}

TEST_F(RTCarFilterFile, ShorterFilterOverALongerOneReadsOnlyItsIds) {
    Make({1, 2, 3, 4}).SaveToFile(File());
    // The second save rewrites only the count and Filtered0; Filtered1 to Filtered3 keep 2, 3 and
    // 4. A reader must therefore stop at the count and not take every key it finds.
    Make({7}).SaveToFile(File());
    const std::string text = ReadText(File());
    EXPECT_NE(text.find("FilteredCount=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Filtered3=4"), std::string::npos) << "old values stay behind the count";
    // Starting from 99 shows that loading replaces the ids held before instead of adding to them.
    Car::CRTCarFilter read = Make({99});
    read.LoadFromFile(File());
    EXPECT_EQ(read.Ids(), (std::set<int>{7}));
}

TEST_F(RTCarFilterFile, MissingFileIsAnEmptyFilter) {
    // The filter starts with car 5, so an empty result means that the load cleared it, not that it
    // was empty all along.
    Car::CRTCarFilter read = Make({5});
    read.LoadFromFile((m_Folder.Path() / "none.jqf").string());
    EXPECT_TRUE(read.Ids().empty());
}

// A hand-edited or damaged file: values that are not whole numbers are skipped, never car 0.
TEST_F(RTCarFilterFile, ValuesThatAreNotNumbersAreSkipped) {
    // The count of 7 has indexes 0 to 6 read. 12 is taken, the next three values are skipped, 40
    // is taken despite the spaces around it, and 2.5 and the absent Filtered6 are skipped. A bad
    // value thus does not end the reading.
    WriteText(File(),
              "[CarFilter\\]\n"
              "FilteredCount=7\n"
              "Filtered0=12\n"
              "Filtered1=abc\n"
              "Filtered2=15x\n"
              "Filtered3=\n"
              "Filtered4= 40 \n"
              "Filtered5=2.5\n");  // Filtered6 missing below the count
    Car::CRTCarFilter read;
    read.LoadFromFile(File());
    EXPECT_EQ(read.Ids(), (std::set<int>{12, 40}));
    // A conversion that gives 0 for unreadable text would put car 0 in the filter.
    EXPECT_FALSE(read.Contains(0));
}

class RTCarFilterRegistry : public ::testing::Test {
protected:
    void SetUp() override { Registry::TRegIniFile::SetTestFolder(m_Folder.Path().string()); }
    // The test folder is set through a static call and outlives the test object, so it is reset
    // here for the tests that follow.
    void TearDown() override { Registry::TRegIniFile::SetTestFolder({}); }
    QSettings Settings() const {
        // QSettings cannot be copied; the returned temporary is built directly in the caller's
        // variable.
        return QSettings(QString::fromStdString((m_Folder.Path() / "ZRX" / "Torvel.ini").string()),
                         QSettings::IniFormat);
    }
    ::Test::CTempFolder m_Folder{"torvel-reg"};
};

TEST_F(RTCarFilterRegistry, LayoutUnderTheLiveBoardKey) {
    Make({3, -999}).SaveToRegistry();
    QSettings s = Settings();
    // Slashes in a QSettings key separate groups. The values are compared as text, the form in
    // which an ini file holds them.
    EXPECT_EQ(s.value("LiveBoard/CarFilter/FilteredCount").toString(), "2");
    EXPECT_EQ(s.value("LiveBoard/CarFilter/Filtered0").toString(), "-999");
    EXPECT_EQ(s.value("LiveBoard/CarFilter/Filtered1").toString(), "3");
    Car::CRTCarFilter read;
    read.LoadFromRegistry();
    EXPECT_EQ(read.Ids(), (std::set<int>{-999, 3}));
}

TEST_F(RTCarFilterRegistry, ShorterOverLongerAndNonNumbers) {
    Make({1, 2, 3}).SaveToRegistry();
    Make({9}).SaveToRegistry();
    {
        QSettings s = Settings();
        EXPECT_EQ(s.value("LiveBoard/CarFilter/FilteredCount").toString(), "1");
        EXPECT_EQ(s.value("LiveBoard/CarFilter/Filtered2").toString(), "3");
    }
    Car::CRTCarFilter read;
    read.LoadFromRegistry();
    EXPECT_EQ(read.Ids(), (std::set<int>{9}));
    {
        // The block ends before the next load because the destructor of QSettings writes out
        // pending changes.
        QSettings s = Settings();
        // Raising the count to 3 uncovers the value left by the longer filter: Filtered0 is 9,
        // Filtered1 is no number and is skipped, Filtered2 is still 3, hence {3, 9}.
        s.setValue("LiveBoard/CarFilter/FilteredCount", "3");
        s.setValue("LiveBoard/CarFilter/Filtered1", "машина");
    }
    read.LoadFromRegistry();
    EXPECT_EQ(read.Ids(), (std::set<int>{3, 9}));
}

TEST(RTCarFilterRegistryEmpty, FirstStartWatchesNothing) {
    ::Test::CTempFolder folder("torvel-reg");
    Registry::TRegIniFile::SetTestFolder(folder.Path().string());
    Car::CRTCarFilter read = Make({4});
    read.LoadFromRegistry();
    // Without a fixture there is no TearDown, so the folder is reset by hand once the load is
    // done. Nothing was stored in it, and the load still had to drop car 4.
    Registry::TRegIniFile::SetTestFolder({});
    EXPECT_TRUE(read.Ids().empty());
    EXPECT_FALSE(read.Contains(4));
}

}  // namespace
