// A stray Enter on the main window's deletion questions deletes nothing: the real question
// comes up, Enter answers it, and the rows are still in the database.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/support/EnterOnQuestions.h"

#include "domain/cars/Car.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/Language.h"

#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class DeletionDefaults : public MainTest::CMainFixture {
protected:
    // Sixty points ten seconds apart from 09:00:00 of `day`: s = 0 gives 32400 s after midnight, s
    // = 59 gives 32990 s, or 09:09:50. `day` must be a whole day number, since the hours are added
    // as a fraction of it.
    static std::vector<CPoint> Morning(double day) {
        std::vector<CPoint> points;
        for (int s = 0; s < 60; ++s) points.push_back({day + (9 * 3600 + 10 * s) / 86400.0, 2256, 3345, 50, 30, 1});
        return points;
    }
};

// Данные → Удалить on an archived series: the series and its points stay.
TEST_F(DeletionDefaults, EnterOnTheSeriesQuestionKeepsAnArchivedSeries) {
    Config::CConfigMgr::Instance().SetViewDays(40);
    const int car = AddCar("Газель", "А1");
    const int tracker = AddTracker(car, "1001");
    const double today = Helper::DatePart(Helper::Now()).Val;
    const int live = AddSeries(car, tracker, Morning(today - 1));
    // Dated a day before the live series, so that it lands in the second row, which the selection
    // below relies on.
    const int archived = AddSeries(car, tracker, Morning(today - 2));
    ::Test::Exec("update DataSessions set ArcTime = current_timestamp where IDs = " + std::to_string(archived));
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_EQ(w.lvSessions->topLevelItemCount(), 2);
    w.lvSessions->clearSelection();
    w.lvSessions->topLevelItem(1)->setSelected(true);  // the older, archived one
    Settle();
    ASSERT_TRUE(w.actDeleteSession->isEnabled());
    // The default button is compared by its caption "Нет" further down, so the translations go in
    // before the box is built.
    Helper::InstallToolkitTranslations();
    {
        ::Test::CEnterOnQuestions enter;
        enter.Shown = [](QWidget& box) { SaveScreenshot(box, "DeletionQuestion"); };
        w.actDeleteSession->trigger();
        Settle();
        // Exactly one question must have come up. Without this check the test would also pass if
        // the command had never run, because the rows would be there anyway.
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить данные?"});
        EXPECT_EQ(enter.Defaults, std::vector<std::string>{"Нет"});
    }
    for (int id : {live, archived})
        EXPECT_EQ(::Test::Count("from DataSessions where IDs = " + std::to_string(id)), 1) << id;
    // A deletion that went through would leave an entry under this journal code, as the period
    // deletion in FrameTest.cpp does.
    EXPECT_EQ(Journal(500), 0);
    EXPECT_EQ(w.lvSessions->topLevelItemCount(), 2);
}

// Машина → Удалить: the car stays.
TEST_F(DeletionDefaults, EnterOnTheCarQuestionKeepsTheCar) {
    const int car = AddCar("Омега");
    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    // The command takes its car from the selection, so a wrong or empty selection has to stop the
    // test here.
    ASSERT_EQ(w.SelectedCar().Id(), car);
    {
        ::Test::CEnterOnQuestions enter;
        w.actDeleteCar->trigger();
        Settle();
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Омега?"});
    }
    EXPECT_EQ(::Test::Count("from Cars where IDs = " + std::to_string(car)), 1);
    EXPECT_EQ(Journal(601), 0);
    EXPECT_EQ(w.SelectedCar().Id(), car);
}

}  // namespace
