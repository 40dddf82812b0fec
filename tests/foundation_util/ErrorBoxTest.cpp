// What the UI thread's boxes tell the seat's window of an outage: told with the time of the
// outage's first box at that box and at every box held back because it was said already, so
// that a command in an outage never ends in nothing; the next outage's box is its own, with
// its own time.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"
#include "foundation/widgets/ErrorBox.h"
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ErrorBox, TellsTheOutageAtItsBoxAndAtEveryBoxHeldBackAsSaid) {
    ::Test::CScriptedPrompt prompt;
    std::vector<double> told;
    Helper::SetOutageNotice([&](const System::TDateTime& since) { told.push_back(since.Val); });
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    // A thread of its own: what its boxes said ends with it.
    std::thread([&] {
        const std::string box = Except::LinkLostText;
        pool.ThreadMetOutage();
        EXPECT_TRUE(Helper::ShowErrorBox(box, nullptr)) << "the outage's box";
        EXPECT_FALSE(Helper::ShowErrorBox(box, nullptr)) << "said already";
        EXPECT_FALSE(Helper::ShowErrorBox(box, nullptr)) << "said already";
        ASSERT_EQ(told.size(), 3u) << "a box held back told nothing of the outage";
        EXPECT_EQ(told[1], told[0]) << "since the outage's first box";
        EXPECT_EQ(told[2], told[0]) << "since the outage's first box";

        // The link is back and goes again: a new outage with its own box.
        pool.LinkRestored();
        pool.ThreadMetOutage();
        EXPECT_TRUE(Helper::ShowErrorBox(box, nullptr)) << "the new outage's box";
        EXPECT_EQ(told.size(), 4u);
    }).join();
    EXPECT_EQ(prompt.Messages.size(), 2u);
    pool.LinkRestored();
    Helper::SetOutageNotice(nullptr);
}

}  // namespace
