// The settings dialog driven offscreen on a temporary ini file and a fresh database.
#include "foundation/widgets/f_CustomsDlg.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/SqlLog.h"
#include "platform/system/Exception.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "platform/ibx/IBQuery.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Test::Exec;
using Test::Scalar;

// Reads the stored text straight from the table, past the dialog and the manager, so a test can
// check the exact format written. User 7 is the one SetUp makes active; the rows that tests insert
// by hand carry the same id.
std::string UserValue(int idx) {
    return Scalar("select ParamValue from UserParams where UserId = 7 and ParamIdx = " + std::to_string(idx));
}

// Looks the control up by class and object name, so a control that is renamed or becomes another
// widget class is reported here by name. The fatal ASSERT macros need a function returning void,
// so a miss is recorded with ADD_FAILURE and the null pointer goes back to the caller.
template <class T>
T* W(QWidget& dlg, const char* name) {
    T* w = dlg.findChild<T*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
}

// One call of the user administration callback. The fields stand in the order of the callback's
// arguments, because Open fills the struct by position.
struct AdminCall {
    std::string server, login, password, adminPassword;
};

class CustomsDlg : public Test::CDatabaseTest {
public:
    // This static function hides the one of the base class, and GoogleTest calls just the derived
    // one, so the base has to be called by hand. Qt needs its application object before the first
    // widget is built, hence WidgetApp here rather than in a test.
    static void SetUpTestSuite() {
        ::Test::CDatabaseTest::SetUpTestSuite();
        ::Test::WidgetApp();
    }

protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        // Some tests expect count(*) of this table to be 0 and others insert their own rows, so a
        // row left by an earlier test would spoil both.
        Exec("delete from UserParams");
        folder = ::Test::MakeTempFolder("customsdlg");
        iniPath = folder + "/Torvel.ini";
        // Two values are picked for what they reveal. RestoreConnection is spelled "yes", so a
        // rewrite of the section shows. ViewDaies is negative, which means history off with the
        // number kept: -30 opens as an unticked box beside 30.
        WriteIni(
            "[DB]\nServer=dbhost\nAlias=/data/fleet.fdb\nLogin=FLEET\nPassword=secret\n"
            "RestoreConnection=yes\n[History]\nViewDaies=-30\n");
        customs = std::make_unique<Customs::CCustoms>(iniPath);
        mgr = std::make_unique<Config::CConfigMgr>(customs.get());
        // The id has to match the 7 in UserValue and in the inserted rows; with another one the
        // dialog would work on different rows than the tests look at.
        mgr->SetActiveUserId(7);
        Secure::CAccessWarden::Instance().SetActiveUser(Secure::CUser(7, "operator"));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Replaces the whole file, in binary mode so that the bytes on disk are exactly those of the
    // text.
    void WriteIni(const std::string& text) {
        std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Reads the file anew on each call, so it shows what has been saved and not what the settings
    // objects hold in memory.
    std::string IniText() const {
        std::ifstream in(iniPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A dialog whose user administration and error display are recorded.
    std::unique_ptr<TfrmCustomsDlg> Open(bool dbOnly = false) {
        auto dlg = std::make_unique<TfrmCustomsDlg>(nullptr, dbOnly, mgr.get());
        // Takes the place of the real user administration, so no database account is altered. The
        // lambdas capture the fixture, so a dialog must not outlive its test; the tests keep
        // theirs in local variables.
        dlg->SetUserAdmin(
            [this](const std::string& s, const std::string& l, const std::string& p, const std::string& a) {
                // Recorded before the password is judged, so a refused call counts in adminCalls
                // too.
                adminCalls.push_back({s, l, p, a});
                if (a != "masterkey") throw System::Exception("Your user name and password are not defined");
            });
        // Messages land in errors, which is how a test tells a refused save from an accepted one.
        dlg->SetErrorHandler([this](QWidget*, const std::string& m) { errors.push_back(m); });
        return dlg;
    }

    // click() runs the connected slots before it returns, so the result, the errors and the ini
    // file can be checked on the next line.
    void PressOk(TfrmCustomsDlg& dlg) { W<QPushButton>(dlg, "btnOk")->click(); }

    std::string folder, iniPath;
    // The manager keeps a plain pointer to customs. Members are destroyed in reverse order of
    // declaration, so customs has to stay declared before mgr to outlive it.
    std::unique_ptr<Customs::CCustoms> customs;
    std::unique_ptr<Config::CConfigMgr> mgr;
    std::vector<AdminCall> adminCalls;
    std::vector<std::string> errors;
};

TEST_F(CustomsDlg, OkWithoutChangesLeavesTheDBSectionAlone) {
    auto dlg = Open();
    EXPECT_EQ(W<QTabWidget>(*dlg, "pcCustoms")->currentWidget()->objectName(), "tsCommon");
    EXPECT_FALSE(W<QCheckBox>(*dlg, "cbHistory")->isChecked());
    EXPECT_EQ(W<QSpinBox>(*dlg, "seViewHistory")->value(), 30);
    PressOk(*dlg);
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list. The same holds for the later checks of this form.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(adminCalls.empty());
    // A rewrite of the section would have turned "yes" into "1".
    EXPECT_NE(IniText().find("RestoreConnection=yes"), std::string::npos) << IniText();
    EXPECT_EQ(mgr->ViewDays(), -30) << "an unchecked history keeps its number, negated";
}

// Looks at both places a setting can go: the ini file, compared byte for byte, and the user table,
// which SetUp left empty.
TEST_F(CustomsDlg, CancelWritesNothing) {
    const std::string before = IniText();
    auto dlg = Open();
    W<QLineEdit>(*dlg, "edtServer")->setText("elsewhere");
    W<QSpinBox>(*dlg, "seViewHistory")->setValue(5);
    W<QCheckBox>(*dlg, "cbShowReplServers")->setChecked(true);
    W<QSpinBox>(*dlg, "sePathWidth")->setValue(9);
    W<QPushButton>(*dlg, "Button2")->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(Scalar("select count(*) from UserParams"), "0");
}

TEST_F(CustomsDlg, DatabasePageAloneHidesAndSavesOnlyItself) {
    auto dlg = Open(true);
    QTabWidget* tabs = W<QTabWidget>(*dlg, "pcCustoms");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tsDB");
    // Hidden pages are still children of the dialog, so W finds them; what is checked is the
    // visibility of their tabs.
    for (const char* page : {"tsCommon", "tsColors", "tsGPS"})
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(W<QWidget>(*dlg, page)))) << page;
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(W<QWidget>(*dlg, "tsDB"))));
    EXPECT_EQ(W<QLineEdit>(*dlg, "edtLogin")->text(), "FLEET");

    W<QLineEdit>(*dlg, "edtPath")->setText("/data/other.fdb");
    PressOk(*dlg);
    EXPECT_EQ(mgr->DBCustoms().Alias, "/data/other.fdb");
    EXPECT_TRUE(adminCalls.empty()) << "a path change does not touch the user";
    // The ini of SetUp holds neither word, so finding one would mean that OK had saved the hidden
    // pages as well.
    EXPECT_EQ(IniText().find("Backup"), std::string::npos);
    EXPECT_EQ(IniText().find("RefreshPeriod"), std::string::npos);
    EXPECT_EQ(Scalar("select count(*) from UserParams"), "0");
}

// The account has to be altered before the new password is stored. In the other order a refused
// change would leave a password in the ini that the server does not accept. The first block takes
// the refusal, the second the success.
TEST_F(CustomsDlg, PasswordChangeAltersTheUserOnceOrWritesNothing) {
    {
        auto dlg = Open(true);
        W<QLineEdit>(*dlg, "edtPassword")->setText("new-secret");
        W<QLineEdit>(*dlg, "edtAdminPassword")->setText("wrong");
        PressOk(*dlg);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(dlg->result(), QDialog::Accepted) << "the dialog stays open";
        EXPECT_EQ(mgr->DBCustoms().Password, "secret");
        EXPECT_EQ(IniText().find("wrong"), std::string::npos);
    }
    // The refused attempt was recorded too; without this the count of 1 below would be 2.
    adminCalls.clear();
    auto dlg = Open(true);
    W<QLineEdit>(*dlg, "edtPassword")->setText("new-secret");
    W<QLineEdit>(*dlg, "edtAdminPassword")->setText("masterkey");
    PressOk(*dlg);
    ASSERT_EQ(adminCalls.size(), 1u);
    EXPECT_EQ(adminCalls[0].server, "dbhost");
    EXPECT_EQ(adminCalls[0].login, "FLEET");
    EXPECT_EQ(adminCalls[0].password, "new-secret");
    EXPECT_EQ(mgr->DBCustoms().Password, "new-secret");
    EXPECT_EQ(IniText().find("masterkey"), std::string::npos) << "the administrator password is never stored";
    // Nor is any of the passwords written to the trace log or the slow-statement log.
    for (const std::string& file : {Log::LogFileName(), Log::SQLLogFileName()}) {
        // A log file that does not exist reads as empty text and passes. As "wrong" is one of the
        // words searched for, a log message that merely contains this word would fail the test.
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses round the first iterator keep the line from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* secret : {"masterkey", "new-secret", "wrong"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file;
    }
}

// One row per control: how to change it, and how the reopened dialog must show it.
struct RoundTrip {
    const char* name;
    // Edits the first dialog, before OK is pressed.
    std::function<void(QWidget&)> change;
    // Gets a second dialog, opened after the save; it may also look at the stored text through
    // UserValue.
    std::function<void(QWidget&)> check;
};

// The rows run in order on one ini file and one database, so changes pile up. A check that relies
// on a default, such as cbRemoveAfter being unticked, holds just as long as no earlier row touches
// that control.
TEST_F(CustomsDlg, EveryPageRoundTrips) {
    const RoundTrip rows[] = {
        {"history",
         [](QWidget& d) {
             W<QCheckBox>(d, "cbHistory")->setChecked(true);
             W<QSpinBox>(d, "seViewHistory")->setValue(12);
         },
         [](QWidget& d) {
             EXPECT_TRUE(W<QCheckBox>(d, "cbHistory")->isChecked());
             EXPECT_EQ(W<QSpinBox>(d, "seViewHistory")->value(), 12);
         }},
        {"refresh off keeps its number",
         [](QWidget& d) {
             W<QCheckBox>(d, "cbAutoRefresh")->setChecked(false);
             // Switching the refresh off must not be saved as a bare zero, or the 45 would be lost
             // on reopening.
             W<QSpinBox>(d, "seAutoRefresh")->setValue(45);
         },
         [](QWidget& d) {
             EXPECT_FALSE(W<QCheckBox>(d, "cbAutoRefresh")->isChecked());
             EXPECT_EQ(W<QSpinBox>(d, "seAutoRefresh")->value(), 45);
         }},
        {"backup",
         [](QWidget& d) {
             W<QCheckBox>(d, "cbMakeCopy")->setChecked(true);
             W<QCheckBox>(d, "cbAbortOnError")->setChecked(false);
             // Letters outside ASCII show whether the path keeps its encoding through the save and
             // the reading back.
             W<QLineEdit>(d, "edtBackupDir")->setText("/srv/копии");
         },
         [](QWidget& d) {
             EXPECT_TRUE(W<QCheckBox>(d, "cbMakeCopy")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbRemoveAfter")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbAbortOnError")->isChecked());
             EXPECT_EQ(W<QLineEdit>(d, "edtBackupDir")->text(), QString::fromUtf8("/srv/копии"));
         }},
        {"view settings, highlighting off at 01:00",
         [](QWidget& d) {
             W<QCheckBox>(d, "cbShowReplServers")->setChecked(true);
             W<QCheckBox>(d, "cbShowReplDisconnect")->setChecked(false);
             W<QTimeEdit>(d, "dtReplDisconnect")->setTime(QTime(1, 0));
             W<QCheckBox>(d, "cbSelectCompleteTasks")->setChecked(true);
             W<QCheckBox>(d, "cbOnceShowCompleteTasks")->setChecked(true);
         },
         [](QWidget& d) {
             EXPECT_TRUE(W<QCheckBox>(d, "cbShowReplServers")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbShowReplDisconnect")->isChecked());
             EXPECT_EQ(W<QTimeEdit>(d, "dtReplDisconnect")->time(), QTime(1, 0));
             EXPECT_TRUE(W<QCheckBox>(d, "cbSelectCompleteTasks")->isChecked());
             EXPECT_TRUE(W<QCheckBox>(d, "cbOnceShowCompleteTasks")->isChecked());
             // The switch and the time share one stored value. With highlighting off the text
             // keeps 01:00 but bears the date 29.12.1899, the day before 30.12.1899, where
             // Delphi-style dates count from zero.
             EXPECT_EQ(UserValue(2202), "29.12.1899 01:00:00");
         }},
        {"colour flags",
         [](QWidget& d) {
             W<QCheckBox>(d, "cbLevel2")->setChecked(false);
             W<QCheckBox>(d, "cbFiltered")->setChecked(false);
         },
         [](QWidget& d) {
             EXPECT_FALSE(W<QCheckBox>(d, "cbLevel2")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbFiltered")->isChecked());
             EXPECT_TRUE(W<QCheckBox>(d, "cbLevel")->isChecked());
             EXPECT_TRUE(W<QCheckBox>(d, "cbSpeed")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbPowerOn")->isEnabled());
             // A cleared flag is stored as an explicit "0", not by leaving the row out.
             EXPECT_EQ(UserValue(1928), "0");
         }},
        {"map view",
         [](QWidget& d) {
             W<QSpinBox>(d, "sePathWidth")->setValue(4);
             // Holds while the list has at least five formats; an index past its end would leave
             // nothing selected.
             W<QComboBox>(d, "cbGPSTimeFormat")->setCurrentIndex(4);
             W<QComboBox>(d, "cbBitmapShowMode")->setCurrentIndex(1);
             W<QCheckBox>(d, "cbHideCompleteTasks")->setChecked(true);
             W<QCheckBox>(d, "cbMaxSiteNearst")->setChecked(false);
             W<QSpinBox>(d, "seMaxSiteNearst")->setValue(350);
             W<QTimeEdit>(d, "dtShowingPeriod")->setTime(QTime(0, 5));
             W<QLineEdit>(d, "edtGPSCache")->setText("/var/cache/maps");
             W<QCheckBox>(d, "cbStopoversPath")->setChecked(true);
         },
         [](QWidget& d) {
             EXPECT_EQ(W<QSpinBox>(d, "sePathWidth")->value(), 4);
             EXPECT_EQ(W<QComboBox>(d, "cbGPSTimeFormat")->currentIndex(), 4);
             EXPECT_EQ(W<QComboBox>(d, "cbBitmapShowMode")->currentIndex(), 1);
             EXPECT_TRUE(W<QCheckBox>(d, "cbHideCompleteTasks")->isChecked());
             EXPECT_FALSE(W<QCheckBox>(d, "cbMaxSiteNearst")->isChecked());
             EXPECT_EQ(W<QSpinBox>(d, "seMaxSiteNearst")->value(), 350);
             EXPECT_EQ(W<QTimeEdit>(d, "dtShowingPeriod")->time(), QTime(0, 5));
             EXPECT_EQ(W<QLineEdit>(d, "edtGPSCache")->text(), "/var/cache/maps");
             EXPECT_TRUE(W<QCheckBox>(d, "cbStopoversPath")->isChecked());
         }},
        {"database page", [](QWidget& d) { W<QLineEdit>(d, "edtServer")->setText("localhost/3051"); },
         [](QWidget& d) { EXPECT_EQ(W<QLineEdit>(d, "edtServer")->text(), "localhost/3051"); }},
    };
    for (const RoundTrip& r : rows) {
        SCOPED_TRACE(r.name);
        {
            // The inner scope destroys the first dialog before the second opens, so the check sees
            // what went through the manager and its stores, not leftover widget state.
            auto dlg = Open();
            r.change(*dlg);
            PressOk(*dlg);
            ASSERT_TRUE(errors.empty()) << errors.front();
        }
        auto reopened = Open();
        r.check(*reopened);
    }
    // No row edits the password, so even the save of a changed server must not reach the user
    // administration.
    EXPECT_TRUE(adminCalls.empty());
}

// A stored text without an item of its own is replaced on OK by the text of the item shown. "yyyy"
// opens at index 0 and is saved as "hh:nn:ss"; raster mode "2" opens at index 1 and is saved as
// "3".
TEST_F(CustomsDlg, UnknownStoredMapFormatsOpenAsTheFirstItems) {
    // Inserted after SetUp has made user 7 active, so the test also needs these rows to be picked
    // up later than that.
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1710, 'yyyy')");  // time format
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1718, '2')");     // raster mode
    {
        auto dlg = Open();
        EXPECT_EQ(W<QComboBox>(*dlg, "cbGPSTimeFormat")->currentIndex(), 0);
        EXPECT_EQ(W<QComboBox>(*dlg, "cbBitmapShowMode")->currentIndex(), 1);
        PressOk(*dlg);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    EXPECT_EQ(UserValue(1710), "hh:nn:ss");
    EXPECT_EQ(UserValue(1718), "3");
}

// Colours are stored as decimal numbers with red in the lowest byte: 255 is hex 0000FF and shows
// as QColor(255, 0, 0). A system colour is a negative number and has to come back as that number,
// since saving the colour it is painted with would cut its tie to the system.
TEST_F(CustomsDlg, SwatchesShowStoredColoursAndKeepSystemColours) {
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1909, '255.000000')");          // red
    Exec("insert into UserParams values (gen_id(UserParamsIdGen, 1), 7, 1907, '-2147483633.000000')");  // system
    {
        auto dlg = Open();
        const QColor shown = W<QFrame>(*dlg, "shLevel1")->palette().color(QPalette::Window);
        EXPECT_EQ(shown, QColor(255, 0, 0));
        EXPECT_EQ(W<QFrame>(*dlg, "shMoto")->toolTip(), QString::fromUtf8("Счётчик моточасов"));
        EXPECT_EQ(W<QFrame>(*dlg, "shLevel")->toolTip(), QString::fromUtf8("Общий уровень топлива"));
        PressOk(*dlg);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // The text has to match to the last of the six decimals, so pressing OK without a change
    // leaves both rows as they were.
    EXPECT_EQ(UserValue(1907), "-2147483633.000000");
    EXPECT_EQ(UserValue(1909), "255.000000");
}

// Counts the notices of the manager. Begin and end form a bracket round a group of changes, so the
// two counts must agree once a save is over, whether it succeeded or failed.
class BracketCounter : public Config::IConfigObserver {
public:
    int changed = 0, begins = 0, ends = 0;
    void OnConfigChanged() override { ++changed; }
    void OnConfigBeginUpdate() override { ++begins; }
    void OnConfigEndUpdate() override { ++ends; }
};

TEST_F(CustomsDlg, OneNoticePerOkAndTheBracketClosesWhenASaveFails) {
    BracketCounter counter;
    mgr->AddObserver(&counter);
    {
        auto dlg = Open();
        W<QSpinBox>(*dlg, "sePathWidth")->setValue(6);
        PressOk(*dlg);
    }
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
    // The whole save, with the values of several pages, is announced as one change.
    EXPECT_EQ(counter.changed, 1);

    auto dlg = Open();
    W<QLineEdit>(*dlg, "edtPassword")->setText("changed");
    W<QLineEdit>(*dlg, "edtAdminPassword")->setText("refused");
    // The recorded administration refuses this password and throws in the middle of the save, so
    // the bracket has to be closed on the error path.
    PressOk(*dlg);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(counter.ends, 2) << "the bracket closed although the save failed";
    // A setter called outside a bracket is announced at once. The 2 expected below is one notice
    // from the first OK, none from the failed save and one from this call.
    mgr->SetViewDays(3);
    EXPECT_EQ(counter.changed, 2) << "later changes are still announced";
    // The counter is a local variable while the manager belongs to the fixture and lives longer,
    // so it has to be taken off the list before the test returns.
    mgr->RemoveObserver(&counter);
}

}  // namespace
