// LiveBoard's start-up: a wrong database path, a database without a map, a refused login, and
// a full start that opens the window.
#include "foundation/Customs/Customs.h"
#include "liveboard/widgets/LiveBoardStart.h"
#include "liveboard/widgets/f_LiveBoard.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/LoginPrompt.h"
#include "domain/geocanvas/MapsRef.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs LiveBoard::RunLiveBoard from start to end against a fixture database and checks both its
// result and what the user would have seen. Each test writes the ini file first, then starts the
// program with a callback that receives the window, or fails the test where no window may open.
// The login prompt and the message box are scripted, so nothing waits for a person, and what they
// collected is checked afterwards. The access warden, the maps reference and the connection pool
// are process-wide, so they are reset between tests or after direct SQL.
class LiveBoardStartup : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        Secure::CAccessWarden::Instance().Logout();
        Secure::CAccessWarden::Instance().SetLoginPrompt(&m_Login);
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so the warden must let go of
        // m_Login here or keep a dangling pointer.
        Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
        Secure::CAccessWarden::Instance().Logout();
        // In case a run left the pool aimed at the database its ini named, such as the absent one,
        // this points it back at the fixture's.
        Database().SetUpPool();
    }
    void WriteIni(const std::string& alias) {
        // The stream is a temporary, closed at the end of the statement, so the text is written
        // out before the program starts; trunc drops the settings of an earlier test.
        std::ofstream(Customs::CCustoms::Instance().FileName(), std::ios::trunc)
            << "[DB]\nServer=\nAlias=" << alias << "\nLogin=" << ::Test::CTestDatabase::User()
            << "\nPassword=" << ::Test::CTestDatabase::Password() << "\n";
    }
    Secure::CScriptedLoginPrompt m_Login;
    ::Test::CScriptedPrompt m_Prompt;
};

TEST_F(LiveBoardStartup, WrongDatabasePathShowsTheErrorAndEndsBeforeTheLogin) {
    WriteIni(Database().Folder() + "/absent.fdb");
    EXPECT_EQ(LiveBoard::RunLiveBoard([](TfrmLiveBoard&) { FAIL() << "no window"; }), LiveBoard::EStartResult::Failed);
    EXPECT_EQ(m_Login.LoginAsked + m_Login.NewPasswordAsked, 0);
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    // What failed and what to do in the program's words; the engine's message, once, under the
    // box's details.
    const std::string& text = m_Prompt.Messages[0].Text;
    const std::string& details = m_Prompt.Messages[0].Details;
    // rfind with position 0 can match only at the start, so 0 means the text begins with this
    // sentence and the full path.
    EXPECT_EQ(text.rfind("Не удалось подключиться к базе данных " + Database().Folder() + "/absent.fdb", 0), 0u)
        << text;
    EXPECT_NE(text.find("такой базы данных нет"), std::string::npos) << text;
    EXPECT_NE(text.find("Проверьте путь к ней (Alias"), std::string::npos) << text;
    EXPECT_EQ(text.find("No such file or directory"), std::string::npos) << text;
    const auto engine = details.find("No such file or directory");
    ASSERT_NE(engine, std::string::npos) << details;
    // Searching again from one character past the first hit would find a second copy.
    EXPECT_EQ(details.find("No such file or directory", engine + 1), std::string::npos) << details;
}

TEST_F(LiveBoardStartup, RefusedLoginEndsSilently) {
    WriteIni(Database().ConnectionString());
    EXPECT_EQ(LiveBoard::RunLiveBoard([](TfrmLiveBoard&) { FAIL() << "no window"; }),
              LiveBoard::EStartResult::LoginRefused);
    // Which question comes first depends on whether the user has a password yet, so either one
    // counts.
    EXPECT_GT(m_Login.LoginAsked + m_Login.NewPasswordAsked, 0);
    EXPECT_TRUE(m_Prompt.Messages.empty());
}

TEST_F(LiveBoardStartup, NoMapMeansTheMessageThenAMapMeansTheWindow) {
    WriteIni(Database().ConnectionString());
    ::Test::Exec("delete from GpsMaps");
    // The rows were changed by direct SQL, behind the back of the in-memory reference, so it is
    // emptied.
    GPS::CMapsRef::Instance().Clear();
    m_Login.NewPasswords = {{"Пароль-1", "Пароль-1"}};
    // These answers serve both runs below; nothing is queued again before the second.
    m_Login.Logins = {{"admin", "Пароль-1"}, {"admin", "Пароль-1"}};
    EXPECT_EQ(LiveBoard::RunLiveBoard([](TfrmLiveBoard&) { FAIL() << "no window"; }), LiveBoard::EStartResult::NoMaps);
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text,
              "В базе данных нет ни одной карты.\nЗапустите программу Торвел.Net и загрузите хотя бы одну карту");

    // With a map the window opens on it, for the logged-in user.
    ::Test::Exec(
        "insert into GpsMaps(IDs, Name, Width, Height, West, East, North, South, Levels) "
        "values (5, 'Пустая', 256, 256, 2250, 2262, 3351, 3339, 1)");
    GPS::CMapsRef::Instance().Clear();
    Secure::CAccessWarden::Instance().Logout();
    bool shown = false;
    EXPECT_EQ(LiveBoard::RunLiveBoard([&](TfrmLiveBoard& form) {
                  shown = true;
                  EXPECT_EQ(form.windowTitle().toStdString(), "Он-лайн мониторинг");
                  EXPECT_EQ(form.SelectedMapId(), 5);
                  // The splash, hidden while the window runs, carries the program's title.
                  QLabel* title = nullptr;
                  // topLevelWidgets lists hidden windows too, which is how the splash can be found
                  // while it is not visible.
                  for (QWidget* w : QApplication::topLevelWidgets())
                      if (w->objectName() == "frmSplash") title = w->findChild<QLabel*>("lbTitle");
                  ASSERT_NE(title, nullptr);
                  EXPECT_EQ(title->text().toStdString(), "Online мониторинг");
                  EXPECT_FALSE(title->window()->isVisible());
                  form.close();
              }),
              LiveBoard::EStartResult::Ran);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Secure::CAccessWarden::Instance().ActiveUser().Id(), 0);
    // Still the one message of the first run: the second added none.
    EXPECT_EQ(m_Prompt.Messages.size(), 1u);
}

}  // namespace

#include "tests/support/TypedKeys.h"

#include <QTimeEdit>

namespace {

class TypedEntry : public LiveBoardStartup {};

// The program's own start gives every picker it shows the typed values: a time typed with its
// colons is taken whole, one no clock shows is refused with the hint.
TEST_F(TypedEntry, LiveBoardsStartGivesItsPickersTypedValues) {
    WriteIni(Database().ConnectionString());
    ::Test::Exec(
        "update or insert into GpsMaps(IDs, Name, Width, Height, West, East, North, South, Levels) "
        "values (5, 'Пустая', 256, 256, 2250, 2262, 3351, 3339, 1) matching (IDs)");
    GPS::CMapsRef::Instance().Clear();
    m_Login.NewPasswords = {{"Пароль-1", "Пароль-1"}};
    m_Login.Logins = {{"admin", "Пароль-1"}};
    std::string typed;
    EXPECT_EQ(LiveBoard::RunLiveBoard([&](TfrmLiveBoard& form) {
                  form.show();
                  // A stack object with a parent: it is destroyed when the callback returns,
                  // before the form, and so leaves the form's children instead of being deleted
                  // twice.
                  QTimeEdit picker(&form);
                  picker.setDisplayFormat("HH:mm:ss");
                  picker.setTime(QTime(12, 0));
                  picker.show();
                  typed = ::Test::TypedTimes(&picker);
                  form.close();
              }),
              LiveBoard::EStartResult::Ran);
    EXPECT_EQ(typed, "08:45:30 08:45:30 hint");
}

}  // namespace
