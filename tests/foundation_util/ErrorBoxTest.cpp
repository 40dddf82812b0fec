// What the UI thread's boxes tell the seat's window of an outage: told with the time of the
// outage's first box at that box and at every box held back because it was said already, so
// that a command in an outage never ends in nothing; the next outage's box is its own, with
// its own time. A box reads what the operator reads and does; the error's record and the
// engine's words are under its details.
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"
#include "foundation/widgets/ErrorBox.h"
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A clock a minute on at every reading: each box's time is its own.
struct CMinuteClock {
    CMinuteClock() {
        Helper::SetBoxClockForTests([this] { return System::TDateTime(45000.0 + ++Readings / 1440.0); });
    }
    ~CMinuteClock() { Helper::SetBoxClockForTests(nullptr); }
    int Readings = 0;
};

double Minute(int n) {
    return 45000.0 + n / 1440.0;
}

// A lost link as the lists pass it on: an inner name in the record, the engine's English.
Except::EHandledError LostLink() {
    return Except::EHandledError(
        "CCarsRef::LastChangesTimeMap: Ошибка при получении времени изменения данных машины\rUnable to complete "
        "network request to host \"localhost\".\r\n-Failed to establish a connection.",
        Except::EHandledKind::LinkLost);
}

// The boxes answered, the times they tell the seat's window kept; each test's outages end with it.
class ErrorBox : public ::testing::Test {
protected:
    void SetUp() override {
        Helper::SetOutageNotice([this](const System::TDateTime& since) { told.push_back(since.Val); });
    }
    void TearDown() override {
        Helper::SetOutageNotice(nullptr);
        pool.LinkRestored();
    }

    ::Test::CScriptedPrompt prompt;
    CMinuteClock clock;
    std::vector<double> told;
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
};

TEST_F(ErrorBox, TellsTheOutageAtItsBoxAndAtEveryBoxHeldBackAsSaid) {
    // A thread of its own: what its boxes said ends with it.
    std::thread([&] {
        const std::string box = Except::LinkLostText;
        pool.ThreadMetOutage();
        EXPECT_TRUE(Helper::ShowErrorBox(box, nullptr)) << "the outage's box";
        EXPECT_FALSE(Helper::ShowErrorBox(box, nullptr)) << "said already";
        EXPECT_FALSE(Helper::ShowErrorBox(LostLink(), nullptr)) << "said already";
        ASSERT_EQ(told.size(), 3u) << "a box held back told nothing of the outage";
        EXPECT_EQ(told[0], Minute(1)) << "the first box's time";
        EXPECT_EQ(told[1], told[0]) << "since the outage's first box";
        EXPECT_EQ(told[2], told[0]) << "since the outage's first box";

        // The link is back and goes again: a new outage with its own box and time.
        pool.LinkRestored();
        pool.ThreadMetOutage();
        EXPECT_TRUE(Helper::ShowErrorBox(box, nullptr)) << "the new outage's box";
        EXPECT_FALSE(Helper::ShowErrorBox(box, nullptr)) << "said already";
        ASSERT_EQ(told.size(), 5u);
        EXPECT_GT(told[3], told[0]) << "the new outage kept the last one's time";
        EXPECT_EQ(told[4], told[3]);
    }).join();
    EXPECT_EQ(prompt.Messages.size(), 2u);
}

// A statement of a transaction under way meets the lost link before any reconnect: its box is
// the outage's first, whatever meets the outage afterwards (the reconnect of the next request).
TEST_F(ErrorBox, ALostLinkBoxOfAThreadThatMetNoOutageYetIsTheOutagesBox) {
    std::thread([&] {
        ASSERT_EQ(pool.ThreadOutage(), 0u);
        EXPECT_TRUE(Helper::ShowErrorBox(LostLink(), nullptr)) << "the outage's box";
        EXPECT_NE(pool.ThreadOutage(), 0u) << "the box left the thread outside the outage";
        pool.ThreadMetOutage();  // the next request's reconnect
        EXPECT_FALSE(Helper::ShowErrorBox(LostLink(), nullptr)) << "a second box for the outage";
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[1], Minute(1)) << "the bar took a later box's time";
    }).join();
    EXPECT_EQ(prompt.Messages.size(), 1u);
}

// The box holds the operator's words; the record (its description with its inner name) and
// the engine's words are under its details, whole: a lost link, a refused login.
TEST_F(ErrorBox, TheEnginesWordsAndInnerNamesAreUnderTheDetails) {
    const std::string refusal = "Сервер базы данных не принимает пользователя TORVEL с паролем из настроек этого "
                                "рабочего места.";
    const struct {
        const char* Name;
        Except::EHandledError Error;
        std::string Text;                  // the box's words
        std::vector<std::string> Details;  // what its details hold, in order
    } rows[] = {
        {"lost link", LostLink(), Except::LinkLostText,
         {"CCarsRef::LastChangesTimeMap: Ошибка при получении времени изменения данных машины",
          "Unable to complete network request to host \"localhost\".\r\n-Failed to establish a connection."}},
        {"refused login",
         Except::EHandledError(refusal + "\rYour user name and password are not defined. Ask your database "
                                         "administrator to set up a Firebird login.",
                               Except::EHandledKind::LoginRefused),
         refusal,
         {"Your user name and password are not defined. Ask your database administrator to set up a "
          "Firebird login."}},
        // Another error's parts may all be the operator's: it reads as it is, each part on a line
        // of its own (a lone carriage return is no break in a box).
        {"record", Except::EHandledError("Ошибка при экспорте данных\rНе выбрано ни одной машины", Except::EHandledKind::None),
         "Ошибка при экспорте данных\nНе выбрано ни одной машины", {}},
        {"a refusal under a list's words",
         Except::EHandledError("CCarsRef::ReplServers: Ошибка при получении информации о серверах репликации\rБаза "
                               "данных /srv/torvel.fdb уже открыта программой с другой папкой блокировок Firebird",
                               Except::EHandledKind::None),
         "CCarsRef::ReplServers: Ошибка при получении информации о серверах репликации\nБаза данных /srv/torvel.fdb "
         "уже открыта программой с другой папкой блокировок Firebird",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        prompt.Messages.clear();
        std::thread([&] { EXPECT_TRUE(Helper::ShowErrorBox(row.Error, nullptr)); }).join();
        pool.LinkRestored();
        ASSERT_EQ(prompt.Messages.size(), 1u);
        const ::Test::CScriptedPrompt::CMessage& box = prompt.Messages[0];
        EXPECT_EQ(box.Text, row.Text);
        size_t at = 0;
        for (const std::string& part : row.Details) {
            at = box.Details.find(part, at);
            ASSERT_NE(at, std::string::npos) << "details without \"" << part << "\": " << box.Details;
        }
        EXPECT_EQ(box.Details.find('\x1e'), std::string::npos) << box.Details;
        // The box's words are not said again under its details, where they would push the
        // engine's out of sight.
        if (!row.Details.empty()) {
            EXPECT_EQ(box.Details.find(row.Text), std::string::npos) << box.Details;
        }
        if (row.Details.empty()) {
            EXPECT_EQ(box.Details, "");
        }
    }
    // The plain error box splits a box text as well.
    prompt.Messages.clear();
    Helper::ShowError(Except::BoxText(LostLink()));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, Except::LinkLostText);
    EXPECT_NE(prompt.Messages[0].Details.find("Unable to complete network request"), std::string::npos);
}

}  // namespace
