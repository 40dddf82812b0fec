// The cars a user may see, as the main window shows them when the user's stored visibility
// filter holds a pattern that does not compile: none, and a box that says why.
#include "tests/mainwindow/OutageFixture.h"

#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/UserCarsRef.h"
#include "station/document/TorvelDoc.h"
#include "tests/support/TrapFiles.h"

#include <QLabel>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class DialogsAsGiven : public OutageTest::CStationWindowFixture {};

TEST_F(DialogsAsGiven, AVisibilityPatternThatDoesNotCompileShowsNoCarAndSaysWhy) {
    AddCar("Газель");
    AddCar("Бычок");
    // The administrator meant "every car but the Газель" and typed an unbalanced parenthesis.
    Config::CConfigMgr::Instance().SetUserParams(1, Car::CUserCarsRef::UserFilterKey, {{1, "Газ(ель"}, {9, "1"}},
                                                 nullptr);
    ::Test::CScriptedPrompt prompt;
    // As the program installs it: an error of the window's events reaches the window's handler.
    Station::CStationApplication::SetExceptionHandler([this](const std::string& type, const std::string& message) {
        if (m_Main) m_Main->GUIExceptionsHandler(type, message);
    });
    TfrmMain& w = Main();
    ASSERT_TRUE(OutageTest::WaitFor([&] {
        Settle();
        return !prompt.Messages.empty();
    }));
    EXPECT_EQ(w.lvCars->topLevelItemCount(), 0);
    EXPECT_THAT(prompt.Messages.front().Text, ::testing::StartsWith("Ошибка в выражении фильтра машин"));
    EXPECT_EQ(::Test::TakeTraps("Ошибка в выражении фильтра машин"), 1) << "the program's record of the error";
    // The main window's own filter is sound: its mark stays hidden.
    EXPECT_FALSE(w.lbCarFilterState->isVisible());
    SaveScreenshot(w, "TfrmMain-badVisibilityFilter");

    // Mended by the administrator, the next rebuild lists the cars the filter lets through.
    Config::CConfigMgr::Instance().SetUserParams(1, Car::CUserCarsRef::UserFilterKey, {{1, "Газель"}, {9, "1"}},
                                                 nullptr);
    Reopen();
    ASSERT_TRUE(OutageTest::WaitFor([&] {
        Settle();
        return Main().lvCars->topLevelItemCount() == 1;
    }));
    EXPECT_EQ(Main().lvCars->topLevelItem(0)->text(0).toStdString(), "Бычок");
}

}  // namespace
