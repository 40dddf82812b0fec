// The colour scheme against a fresh database: what a new user's first store writes, that an
// unchanged scheme writes nothing, that one changed colour writes one row, and how stored
// texts read back.
#include "domain/charts/widgets/ChartKit.h"
#include "domain/charts/widgets/GraphDrawer.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/GraphColors.h"
#include "platform/system/Exception.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include "tests/charts/ChartPoints.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Config::CGraphColors;
using Config::TColor;
using ::Test::Exec;
using ::Test::Scalar;

// Runs the colour scheme against the test database for one active user and checks the rows it
// leaves behind. A CGraphColors loads that user's rows when it is built, its fields are then
// changed in memory, and UpdateDB stores what differs from the loaded or last stored state. The
// tests observe this from outside, through the stored texts and through the generator behind
// Writes(). Scheme key k lies in row 1900 + k, so the moving colour, key 5, is row 1905.
constexpr int kUser = 7;

class GraphColorsDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // With no rows left, user 7 counts as new and a scheme built next holds nothing but
        // defaults.
        Exec("delete from UserParams");
        // Must come before any CGraphColors is built, because the scheme is loaded and stored for
        // the active user.
        mgr.SetActiveUserId(kUser);
    }

    // Every update-or-insert of a user parameter draws one id from the generator.
    long long Writes() const { return std::stoll(Scalar("select gen_id(UserParamsIdGen, 0) from rdb$database")); }
    std::string Stored(int key) const {
        return Scalar("select ParamValue from UserParams where UserId = " + std::to_string(kUser) +
                      " and ParamIdx = " + std::to_string(1900 + key));
    }

    Config::CConfigMgr mgr;
};

// Colours are stored as decimals with six places and flags as a bare 0 or 1, so both forms appear
// in the table of defaults.
TEST_F(GraphColorsDb, NewUsersSchemeWritesAllRowsThenNothingUntilAColourChanges) {
    CGraphColors colors(mgr);
    struct Row {
        int key;
        const char* text;
    } defaults[] = {
        {1, "16777215.000000"},
        {2, "65535.000000"},
        {4, "8421504.000000"},
        {7, "0.000000"},
        {8, "255.000000"},
        {10, "16711680.000000"},
        {39, "16711935.000000"},
        {41, "16711680.000000"},
        {19, "1"},
        {30, "1"},
        {36, "1"},
        {42, "1"},
    };
    const Config::CStoredParams params = colors.Params();
    EXPECT_EQ(params.size(), 42u);
    for (const Row& r : defaults) EXPECT_EQ(params.at(r.key), r.text) << "key " << r.key;

    // The generator is not reset by the delete in SetUp, so only differences from a starting value
    // mean anything.
    const long long before = Writes();
    colors.UpdateDB();
    EXPECT_EQ(Writes() - before, 42);
    // Count, lowest and highest index together show that keys 1 to 42 are stored without a gap,
    // given one row per key.
    EXPECT_EQ(Scalar("select count(*) || ' ' || min(ParamIdx) || ' ' || max(ParamIdx) from UserParams"),
              "42 1901 1942");
    for (const Row& r : defaults) EXPECT_EQ(Stored(r.key), r.text) << "key " << r.key;

    colors.UpdateDB();
    EXPECT_EQ(Writes() - before, 42) << "an unchanged scheme writes nothing";

    // A second object has to take its idea of "unchanged" from the rows it reads, not from an
    // earlier store of its own.
    CGraphColors reloaded(mgr);
    reloaded.UpdateDB();
    EXPECT_EQ(Writes() - before, 42) << "a scheme just loaded writes nothing";
    reloaded.m_MovingColor = 0x123456;
    reloaded.UpdateDB();
    EXPECT_EQ(Writes() - before, 43) << "one changed colour writes one row";
    // 0x123456 is 1193046 in decimal.
    EXPECT_EQ(Stored(5), "1193046.000000");
    reloaded.UpdateDB();
    EXPECT_EQ(Writes() - before, 43);
    EXPECT_EQ(CGraphColors(mgr).m_MovingColor, 0x123456);
}

TEST_F(GraphColorsDb, StoredTextsReadBackAsColoursAndFlags) {
    struct Row {
        const char* name;
        int key;
        const char* text;
        // Holds either kind of expectation: the colour's number, or 0 and 1 for a flag. The system
        // colour is negative because 0x8000000F does not fit a positive 32-bit int.
        long long colorOrFlag;
    } rows[] = {
        {"system colour", 7, "-2147483633.000000", static_cast<int>(0x8000000F)},
        {"colour with leading blanks", 2, "  255.000000", 255},
        {"colour not a number", 3, "red", 0},
        {"flag 2", 25, "2", 1},
        {"flag 0", 26, "0", 0},
        {"flag not a number", 27, "yes", 0},
    };
    // These inserts draw from the generator that Writes() reads, which is why the starting value
    // is taken only after them.
    for (const Row& r : rows)
        Exec("insert into UserParams(IDs, UserId, ParamIdx, ParamValue) values (gen_id(UserParamsIdGen, 1), " +
             std::to_string(kUser) + ", " + std::to_string(1900 + r.key) + ", '" + r.text + "')");
    CGraphColors colors(mgr);
    for (const Row& r : rows) {
        // ColorByKey gives null for the key of a flag, and that decides which of the two lookups
        // is checked.
        if (TColor* c = colors.ColorByKey(r.key))
            EXPECT_EQ(*c, r.colorOrFlag) << r.name;
        else
            EXPECT_EQ(*colors.FlagByKey(r.key), r.colorOrFlag != 0) << r.name;
    }
    EXPECT_EQ(colors.m_BackColor, 0xFFFFFF) << "a key without a row keeps its default";

    // Stored back: texts that read differently from how they are written are rewritten
    // (the system colour is not: it survives unchanged).
    const long long before = Writes();
    // The four rewritten rows are keys 2, 3, 25 and 27: the blanks go, "red" becomes a zero
    // colour, "2" becomes "1" and "yes" becomes "0".
    colors.UpdateDB();
    EXPECT_EQ(Stored(7), "-2147483633.000000");
    EXPECT_EQ(Stored(2), "255.000000");
    EXPECT_EQ(Stored(25), "1");
    EXPECT_EQ(Stored(27), "0");
    // 36 rows were missing; of the six stored, all but the system colour and flag 0 change.
    EXPECT_EQ(Writes() - before, 36 + 4);
    EXPECT_EQ(CGraphColors(mgr).m_LevelColor, static_cast<int>(0x8000000F));
}

TEST_F(GraphColorsDb, ExtraStoredKeyIsKeptUntilTheNextStore) {
    CGraphColors(mgr).UpdateDB();
    // Key 43 lies just past the scheme's last key, 42, so the loaded rows outnumber the scheme's
    // entries by one.
    Exec("insert into UserParams(IDs, UserId, ParamIdx, ParamValue) values (gen_id(UserParamsIdGen, 1), " +
         std::to_string(kUser) + ", 1943, '5')");
    CGraphColors colors(mgr);
    const long long before = Writes();
    colors.UpdateDB();  // the sizes differ, but no entry does
    EXPECT_EQ(Writes(), before);
    colors.m_ShowMoto = false;
    colors.UpdateDB();
    EXPECT_EQ(Writes() - before, 1);
    EXPECT_EQ(Stored(42), "0");
    EXPECT_EQ(Stored(43), "5") << "keys outside the scheme are never deleted";
}

TEST_F(GraphColorsDb, FailedStoreIsRetriedByTheNextUpdate) {
    CGraphColors colors(mgr);
    colors.UpdateDB();
    // Row 1905 exists by now, so the constraint makes the database refuse the update of the moving
    // colour alone.
    Exec("alter table UserParams add constraint CK_NoMoving check (ParamIdx <> 1905)");
    colors.m_MovingColor = 0x0000FF;
    EXPECT_THROW(colors.UpdateDB(), System::Exception);
    Exec("alter table UserParams drop constraint CK_NoMoving");
    // Taken after the failed try, since a generator keeps the ids it gave out even when the
    // transaction rolls back.
    const long long before = Writes();
    // Works only if the failed store left the colour marked as unsaved; otherwise this call would
    // find no difference and write nothing.
    colors.UpdateDB();
    EXPECT_EQ(Writes() - before, 1);
    EXPECT_EQ(Stored(5), "255.000000");
}

// A graph window's drawer loads the active user's scheme, and its fills use it.
TEST_F(GraphColorsDb, DrawerFillsWithTheStoredScheme) {
    ::Test::WidgetApp();
    CGraphColors stored(mgr);
    stored.m_BackColor = 0x00EEEE;
    stored.m_SpeedColor = 0x00AA00;
    stored.UpdateDB();

    // Built after the store, because the drawer reads the scheme once, on construction.
    const Drawer::CGraphDrawer drawer(mgr);
    EXPECT_EQ(drawer.m_Colors.m_SpeedColor, 0x00AA00);
    Drawer::CChart chart;
    Drawer::CSeries& speed = chart.AddSeries("speed", 0);
    ::Test::CChartPoints none;
    // The point list is empty, yet the series still gets its colour and the chart that owns it
    // gets its background.
    drawer.FillSpeedSeries(none, speed);
    EXPECT_EQ(speed.Color(), 0x00AA00);
    EXPECT_EQ(chart.BackColor(), 0x00EEEE);
    EXPECT_EQ(drawer.StateColor(2, false, 1), stored.m_MovingColor);
}

}  // namespace
