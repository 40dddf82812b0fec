// The main window's exceptions handler as an operator meets an outage: one command after another
// meets the lost link, each with its own description, and support reads the handler's record of
// the outage once.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/OutageFixture.h"

#include "foundation/Except/HandledError.h"
#include "station/mainwindow/StationApplication.h"
#include "tests/support/LogLines.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

using OutageTest::CServerDatabase;
using OutageTest::WaitFor;

using OperatorScreens = OutageTest::CStationWindowFixture;

TEST_F(OperatorScreens, BoxesTwoCommandsInOneOutageLogOneHandlerRecord) {
    ::Test::CScriptedPrompt prompt;
    CServerDatabase database;
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    ::Test::Exec("insert into Cars(IDs, Name) values (2, 'КамАЗ')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 2; }));
    const std::string record = "TfrmMain::GUIExceptionsHandler: ExcMessage: ";
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE("outage " + std::to_string(outage));
        const ::Test::CLogLines log;
        database.Kill();
        // A car chosen, the window's refresh, another car: each meets the loss with a
        // description of its own.
        ClickCar(outage % 2);
        RefreshTick();
        ClickCar((outage + 1) % 2);
        EXPECT_EQ(prompt.Messages.size(), static_cast<size_t>(outage)) << "one box for the outage";
        EXPECT_EQ(log.Count(record), 1u) << log.Text();
        EXPECT_EQ(log.Count(record + Except::LinkLostText), 1u) << log.Text();
        database.Restart(false);
        RefreshTick();
    }
    Station::CStationApplication::SetExceptionHandler(nullptr);
}

}  // namespace
