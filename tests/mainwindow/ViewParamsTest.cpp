// The window's layout, last car and seen change times in the user's settings.
#include "tests/mainwindow/MainTestUtil.h"

#include "domain/cars/Car.h"
#include "foundation/Config/CommonConfig.h"

#include <QSplitter>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Puts values straight into the station's settings, reopens the main window so that it loads them,
// has it save, and reads the store again. Write has to come before Reopen, or the window would
// still hold what it loaded earlier. Read and Write each open a store of their own, so what is
// compared has gone through the settings and not through a shared object.
class ViewParamsTest : public MainTest::CMainFixture {
protected:
    static Config::CConfigItem Read(const char* name) {
        Config::CStationConfig store(Config::StationConfigRoot);
        return store.ReadItem("frmMain", "", name);
    }
    static void Write(const char* name, std::list<std::string> values) {
        Config::CStationConfig store(Config::StationConfigRoot);
        store.WriteItem("frmMain", {"", name, std::move(values)});
    }
};

TEST_F(ViewParamsTest, SavedLayoutAndSeenTimes) {
    struct CRow {
        const char* Name;
        std::list<std::string> Ids, Times;
        // Ids pair with times by position and come back in ascending order: 5, 3 is saved as 3, 5.
        // An id with no time is dropped, so 5, 3, 9 with one time leaves only 5, while an
        // unreadable time keeps its id with the value 0.
        std::list<std::string> SavedIds;  // after a save with no car selected
    } rows[] = {
        {"pairs", {"5", "3"}, {"01.03.2026 10:00:00", "02.03.2026 11:00:00"}, {"3", "5"}},
        {"more ids than times", {"5", "3", "9"}, {"01.03.2026 10:00:00"}, {"5"}},
        {"a time that cannot be read", {"4"}, {"not a date"}, {"4"}},
        {"nothing stored", {}, {}, {}},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        // Both lists are written even when empty, so the last row does not inherit the ids of the
        // row before it.
        Write("LastViewCarId", r.Ids);
        Write("LastViewCarTime", r.Times);
        Write("SelCarId", {"777"});
        Reopen();
        TfrmMain& w = Main();
        EXPECT_EQ(w.ViewedChanges().size(), r.SavedIds.size());
        if (std::string(r.Name) == "a time that cannot be read") { EXPECT_EQ(w.ViewedChanges().at(4).Val, 0.0); }
        EXPECT_EQ(w.SelectedCar().Id(), -1);  // car 777 does not exist
        w.SaveViewParams();
        EXPECT_EQ(Read("LastViewCarId").Values, r.SavedIds);
        EXPECT_EQ(Read("LastViewCarTime").Values.size(), r.SavedIds.size());
        EXPECT_EQ(Read("SelCarId").Values, std::list<std::string>{"-1"});
        EXPECT_EQ(Read("SessionWidth").Values.size(), 1u);
    }
}

TEST_F(ViewParamsTest, PanelsDraggedToNothingAreStoredAsOne) {
    TfrmMain& w = Main();
    auto* outer = qobject_cast<QSplitter*>(w.centralWidget());
    ASSERT_NE(outer, nullptr);
    // A splitter size of 0 collapses the first panel; each of the two widths read below is then
    // stored as 1, not 0.
    outer->setSizes({0, 1000});
    w.spSessions->setSizes({0, 100});
    w.SaveViewParams();
    EXPECT_EQ(Read("MainWidth").Values, std::list<std::string>{"1"});
    EXPECT_EQ(Read("pnlCarsWidth").Values, std::list<std::string>{"1"});
}

}  // namespace
