// The window tests' fixture makes rows the domain reads back, and the prompt answers by script.
#include "domain/measurement/DataSession.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <filesystem>

namespace {

class StationFixtureTest : public ::Test::CStationFixture {};

// Stores one generated day of points for a new car and tracker, then counts them through the
// domain's own CDataSession rather than by SQL, so the fixture's rows have to be in the form the
// domain reads.
TEST_F(StationFixtureTest, SampleDayIsStoredAndReadBack) {
    const int car = AddCar("Газель", "А123");
    const int tracker = AddTracker(car, "205001");
    const auto day = SampleDay(45000);
    const int series = AddSeries(car, tracker, day);
    Device::CDataSession stored(series);
    stored.SetCarId(car);
    // TDateTime counts days, so 45000 to 45001 is exactly the one day that SampleDay made.
    stored.SetPeriod(System::TDateTime(45000), System::TDateTime(45001));
    EXPECT_EQ(stored.Count(), static_cast<int>(day.size()));
    EXPECT_EQ(::Test::Scalar("select ParamValue from DeviceParams where DeviceId = " + std::to_string(tracker)), "205001");
}

TEST_F(StationFixtureTest, ScreenshotLandsInTheBuildFolder) {
    QLabel label("Торвел");
    SaveScreenshot(label, "FixtureSelfTest");
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    // Stops here on null, since a path can't be built from a null pointer.
    ASSERT_NE(binary, nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(binary) / "screenshots" / "FixtureSelfTest.png"));
    // Removed so that a later run can't pass on the picture left by this one.
    std::filesystem::remove(std::filesystem::path(binary) / "screenshots" / "FixtureSelfTest.png");
}

TEST(ScriptedPromptTest, AnswersInOrderThenDefaults) {
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDNO};
    EXPECT_EQ(Helper::MessageBox("Удалить?", "", Helper::MB_YESNO), Helper::IDNO);
    // The one scripted answer is used up, so the prompt falls back to IDYES.
    EXPECT_EQ(Helper::MessageBox("Ещё?", "", Helper::MB_YESNO), Helper::IDYES);
    std::string value = "old";
    EXPECT_FALSE(Helper::InputQuery("c", "p", value));
    EXPECT_EQ(value, "old");
    prompt.Inputs = {{true, "new"}};
    EXPECT_TRUE(Helper::InputQuery("c", "p", value));
    EXPECT_EQ(value, "new");
    // Two message boxes and two input queries ran, so the queries are not counted in Messages.
    ASSERT_EQ(prompt.Messages.size(), 2u);
    EXPECT_EQ(prompt.Messages[0].Text, "Удалить?");
}

}  // namespace
