// The start-up version check: the version table, the upgrade that stops at a failed statement,
// the signed self-update with a fake launcher, the setup paths and the delayed deletes.
#include "station/admin/widgets/f_CheckVersionDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "platform/signverify/SetupSignature.h"
#include "platform/signverify/SignatureVerifier.h"
#include "station/admin/DBAdminLogin.h"
#include "station/admin/SetupInstall.h"
#include "station/admin/widgets/f_DBAdminLoginDlg.h"
#include "tests/admindlg/AdminFixture.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TextFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Dlg = TfrmCheckVersionDlg;

// Stands in for starting a process. Launch records the call whatever it then returns, so a test
// can tell "not tried" (Calls empty) from "tried and failed" (one call, Succeeds false).
class CFakeLauncher : public Admin::ISetupLauncher {
public:
    struct CCall {
        std::string Path;
        std::list<std::string> Args;
        std::string Bytes;  // the file's bytes when it was started
    };
    bool Succeeds = true;
    std::vector<CCall> Calls;

    bool Launch(const std::string& path, const std::list<std::string>& args, std::string* error) override {
        // The file is read during the call itself, because the dialog may delete it later. A path
        // that cannot be opened gives empty Bytes, not an error here.
        std::ifstream in(path, std::ios::binary);
        Calls.push_back({path, args, std::string(std::istreambuf_iterator<char>(in), {})});
        // The text is written only on failure and only when the caller passed a place for it.
        // FailedStartIsLoggedShownAndTheDialogStays looks for this same text at the end of the
        // message box.
        if (!Succeeds && error) *error = "Exec format error";
        return Succeeds;
    }
};

// Answers the administrator prompt from a list; an exhausted list cancels.
class CFakeAdminPrompt : public Admin::IDBAdminPrompt {
public:
    // Consumed from the front, one entry per question, so a test must supply as many answers as
    // the dialog will ask for.
    std::list<Admin::CDBAdminCredentials> Answers;
    std::vector<std::string> Errors;  // the error shown with each question
    std::vector<std::string> Suggested;
    bool Ask(Admin::CDBAdminCredentials* credentials, const std::string& error) override {
        // Both records are made before the answer is chosen, so a cancelled question is counted
        // too. Errors[n] and Suggested[n] belong to the same question.
        Errors.push_back(error);
        // The name must be read before the answer overwrites *credentials. What is kept is the
        // name the dialog proposed, not the one that was given.
        Suggested.push_back(credentials->User);
        if (Answers.empty()) return false;
        *credentials = Answers.front();
        Answers.pop_front();
        return true;
    }
};

// Opens its own CStationConfig for each read, so the tests compare what is stored in the
// configuration and not what a dialog object holds.
std::list<std::string> DelayedDelete() {
    Config::CStationConfig config(Config::StationConfigRoot);
    return config.ReadItem("frmCheckVersionDlg", "", "DelayedDelete").Values;
}

// Writes the same item that DelayedDelete reads. The list has to be in place before a Dlg is
// constructed, because the constructor already works through it.
void SetDelayedDelete(std::list<std::string> values) {
    Config::CStationConfig config(Config::StationConfigRoot);
    config.WriteItem("frmCheckVersionDlg", Config::CConfigItem{"", "DelayedDelete", std::move(values)});
}

// Gives each test a cleared Distrib table, a new key pair, a new temporary root and fake
// collaborators. The usual path is StoreSigned and SetDBVersion for the stored side, then Dlg and
// Prepare, then CheckVersion or ShowModal, then checks on m_Launcher, SetupFolders and the
// dialog's result.
class TfrmCheckVersionDlgTest : public AdminTest::CAdminFixture {
protected:
    void SetUp() override {
        // The base comes first: the statements and settings below need the database and
        // configuration it prepares.
        AdminTest::CAdminFixture::SetUp();
        ::Test::Exec("delete from Distrib");
        // Without this, a path left by an earlier test would be tried by the next Dlg constructor
        // and would show up in comparisons of the list.
        SetDelayedDelete({});
        // Self-update is on unless a test turns it off, so a missing install button has another
        // cause in the tests that leave this setting alone.
        SetIni("Refresh", "EnableClientSelfUpdate", "1");
        // An empty server name counts as the local machine, which keeps btnUpdateDB enabled; see
        // UpdateDBOnlyOnTheServerOrWithIgnoreServer.
        SetIni("DB", "Server", "");
        m_Keys = Sign::MakeKeyPair();
        m_Setups = std::make_unique<::Test::CTempFolder>("torvel-setups");
    }
    void TearDown() override {
        ::Test::Exec("delete from Distrib");
        // The temporary folder goes before the base is torn down, the reverse of the order in
        // SetUp.
        m_Setups.reset();
        AdminTest::CAdminFixture::TearDown();
    }

    // Signs exactly the id, version text and bytes that it stores, as a client setup with this
    // test's key. BadSignatures calls SignSetup and StoreSetup separately instead, so that the
    // signed and the stored values can differ.
    void StoreSigned(int distribId, const std::string& versionText, const std::string& bytes) {
        Admin::StoreSetup(1, distribId, versionText, bytes,
                          Sign::SignSetup(Sign::TSetupKind::Client, distribId, versionText, bytes, m_Keys.SecretKey));
    }
    // Call it after construction and before CheckVersion or a click, so that the dialog uses the
    // fakes, the temporary root and the test's public key. The delayed deletes have already run by
    // then, since they belong to the constructor. A test that wants another key sets it after this
    // call.
    void Prepare(Dlg& dlg, int required, int build) {
        dlg.SetProgramVersions(required, build);
        dlg.SetLauncher(&m_Launcher);
        dlg.SetAdminPrompt(&m_AdminPrompt);
        dlg.SetTempRoot(m_Setups->Path().string());
        dlg.SetPublicKey(m_Keys.PublicKey);
    }
    // Counts the entries directly under the temporary root; a default-constructed
    // directory_iterator is the end position. Zero means no private setup folder remains there.
    std::size_t SetupFolders() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_Setups->Path()), fs::directory_iterator()));
    }

    Sign::CKeyPair m_Keys;
    CFakeLauncher m_Launcher;
    CFakeAdminPrompt m_AdminPrompt;
    std::unique_ptr<::Test::CTempFolder> m_Setups;
};

// One case of the version table. With shown false the fields after it are not looked at, and
// installCaption is compared only when installVisible is true. An empty screenshot name means no
// picture is taken.
struct VersionRow {
    const char* name;
    // db goes into the database and is compared with required, the version the program needs.
    // build is the running program's own number and is compared with setupId.
    int db, required, build;
    int setupId;  // 0: no setup stored
    bool selfUpdate;
    bool shown;
    const char* message;
    bool updateDBVisible, installVisible;
    const char* installCaption;
    const char* screenshot;
};

const char* const DbOld = "База данных устарела. Необходимо обновить базу данных.";
// The \r is part of the expected text, since the label is compared character by character.
const char* const AppOld = "Приложение обращается к новой версии БД.\rНеобходимо установить новую версию приложения";

class VersionTable : public TfrmCheckVersionDlgTest, public ::testing::WithParamInterface<VersionRow> {};

// Runs the real modal loop. A zero timer queued beforehand fires inside it, copies the state of
// the dialog into locals and presses the exit button; the checks follow once ShowModal has
// returned. If the dialog is not needed, ShowModal returns mrOk without running the callback.
TEST_P(VersionTable, ShowsMessageButtonsAndResult) {
    const VersionRow& row = GetParam();
    SetIni("Refresh", "EnableClientSelfUpdate", row.selfUpdate ? "1" : "0");
    // Id 0 leaves Distrib empty, which is how the "no setup" rows are made.
    if (row.setupId) StoreSigned(row.setupId, "1.5.6", "setup bytes");
    SetDBVersion(row.db);
    Dlg dlg;
    Prepare(dlg, row.required, row.build);
    std::string message;
    bool updateDB = false, install = false, timer = false;
    std::string caption;
    std::vector<std::string> cramped;
    // The state has to be gathered while the dialog is open: isVisible() is false for the buttons
    // of a closed window. The lambda writes to locals by reference, so they are declared before it
    // is queued.
    QTimer::singleShot(0, [&] {
        // A caption keeps a character's room from either edge of its button.
        cramped = ::Test::CrampedControls(dlg, dlg.fontMetrics().averageCharWidth());
        message = dlg.lblMessage->text().toStdString();
        updateDB = dlg.btnUpdateDB->isVisible();
        install = dlg.btnInstall->isVisible();
        caption = dlg.btnInstall->text().toStdString();
        timer = dlg.tmAutoUpdateClient->isActive();
        // An empty name begins with its terminating zero, so this test is false and no picture is
        // saved.
        if (*row.screenshot) ::Test::CStationFixture::SaveScreenshot(dlg, row.screenshot);
        // Ends the modal loop; ShowModal then returns mrAbort.
        dlg.btnExit->click();
    });
    const int result = dlg.ShowModal();
    if (!row.shown) {
        EXPECT_EQ(result, Dlg::mrOk);
        // The callback is what fills message, so an empty one shows that no modal loop ran.
        EXPECT_TRUE(message.empty()) << "the dialog appeared";
        return;
    }
    EXPECT_EQ(result, Dlg::mrAbort);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(updateDB, row.updateDBVisible);
    EXPECT_EQ(install, row.installVisible);
    if (row.installVisible) { EXPECT_EQ(caption, row.installCaption); }
    // The countdown must run exactly when the install button is offered: a running timer without a
    // button would start a setup the user cannot see.
    EXPECT_EQ(timer, row.installVisible);
    EXPECT_EQ(cramped, std::vector<std::string>{});
    // The dialog was closed before a tick could start anything, so showing an offer alone must not
    // launch.
    EXPECT_TRUE(m_Launcher.Calls.empty());
}

// With 54 required, database 53 asks for the database upgrade and 55 for a newer program. At 54
// the stored setup decides: 108 is above build 107 and is offered, while 107 is not and the start
// goes on. A required version of -1 shows the program message even with the database at 54.
// SelfUpdateOff has setup 108 stored and still shows no button.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionTable,
    ::testing::Values(
        VersionRow{"DatabaseOlder", 53, 54, 107, 0, true, true, DbOld, true, false, "", "TfrmCheckVersionDlg"},
        VersionRow{"DatabaseNewerWithSetup", 55, 54, 107, 108, true, true, AppOld, false, true, "Установить 1.5.6 (5)",
                   "TfrmCheckVersionDlg_Program"},
        VersionRow{"DatabaseNewerNoSetup", 55, 54, 107, 0, true, true, AppOld, false, false, "", ""},
        VersionRow{"NewerSetupStored", 54, 54, 107, 108, true, true, AppOld, false, true, "Установить 1.5.6 (5)", ""},
        VersionRow{"SameBuildStored", 54, 54, 107, 107, true, false, "", false, false, "", ""},
        VersionRow{"NothingStored", 54, 54, 107, 0, true, false, "", false, false, "", ""},
        VersionRow{"NoRequiredVersion", 54, -1, 107, 0, true, true, AppOld, false, false, "", ""},
        VersionRow{"SelfUpdateOff", 55, 54, 107, 108, false, true, AppOld, false, false, "", ""}),
    [](const ::testing::TestParamInfo<VersionRow>& info) { return std::string(info.param.name); });

// The constructor alone settles whether the button is enabled, so neither Prepare nor CheckVersion
// is called. The setting must be written before the Dlg is made.
TEST_F(TfrmCheckVersionDlgTest, UpdateDBOnlyOnTheServerOrWithIgnoreServer) {
    for (const auto& [server, enabled] : {std::pair<const char*, bool>{"", true},
                                          {"localhost", true},
                                          {"127.0.0.1", true},
                                          {"db.example.invalid", false}}) {
        SetIni("DB", "Server", server);
        Dlg dlg;
        EXPECT_EQ(dlg.btnUpdateDB->isEnabled(), enabled) << server;
    }
}

// Follows one self-update from the offer to the cleanup at the next start. Ticks are called by
// hand, so the test neither waits for seconds nor depends on the speed of the machine.
TEST_F(TfrmCheckVersionDlgTest, CountdownThreeTwoOneThenStartsTheSignedSetup) {
    SetIni("Refresh", "AutoUpdateClient", "3");
    // The length is given because the text holds a zero byte, at which a plain conversion would
    // stop after "MZ". The 20 bytes are 4 in front, 15 of text and the literal's own terminating
    // zero.
    const std::string bytes("MZ\0\x01 the new client", 20);
    StoreSigned(108, "1.5.6", bytes);
    // The database matches the required 54, so the offer comes from setup 108 being newer than
    // build 107 and not from a version mismatch.
    SetDBVersion(54);
    Dlg dlg;
    Prepare(dlg, 54, 107);
    dlg.CheckVersion();
    EXPECT_TRUE(dlg.tmAutoUpdateClient->isActive());
    // The caption before the first tick is kept too, giving four captions for three ticks.
    std::vector<std::string> captions{dlg.btnInstall->text().toStdString()};
    for (int tick = 0; tick < 3; ++tick) {
        // Checked before each tick, so the launch can come from nothing but the third one: 3
        // becomes 2, 2 becomes 1, and the tick at 1 starts the setup.
        EXPECT_TRUE(m_Launcher.Calls.empty());
        dlg.tmAutoUpdateClientTimer();  // the injected tick of the one-second timer
        captions.push_back(dlg.btnInstall->text().toStdString());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Установить 1.5.6 (3)", "Установить 1.5.6 (2)",
                                                  "Установить 1.5.6 (1)", "Установка 1.5.6..."}));
    EXPECT_FALSE(dlg.tmAutoUpdateClient->isActive());
    ASSERT_EQ(m_Launcher.Calls.size(), 1u);
    const fs::path path = m_Launcher.Calls[0].Path;
    EXPECT_EQ(path.filename(), "1.5.6.exe");
    // The file sits exactly one folder below the temporary root, so the version text has added no
    // folders of its own.
    EXPECT_EQ(path.parent_path().parent_path(), m_Setups->Path());
    EXPECT_EQ(path.parent_path().filename().string().rfind("torvel-setup-", 0), 0u);
    // Masked with all permission bits, the folder must have the owner's three and none for group
    // or others, so other accounts cannot replace the file before it is started.
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(m_Launcher.Calls[0].Args, (std::list<std::string>{"/silent", "/auto"}));
    // Compares the bytes found at launch time with the stored ones, the zero byte included.
    EXPECT_EQ(m_Launcher.Calls[0].Bytes, bytes);
    // mrAbort tells the caller not to go on with this program. The dialog was never shown here;
    // the code is set by the install step itself.
    EXPECT_EQ(dlg.result(), Dlg::mrAbort);
    // The setup is still needed while it is being started, so its path is queued for a later start
    // instead of being deleted now.
    EXPECT_EQ(DelayedDelete(), (std::list<std::string>{path.string()}));
    const std::string log = TraceLog();
    EXPECT_NE(log.find("Копирование 1.5.6 в " + path.string() + " для установки..."), std::string::npos) << log;
    EXPECT_NE(log.find("Установка программы..."), std::string::npos);

    // The next start deletes the setup and its private folder.
    Dlg next;
    // Constructing the dialog was enough. The folder is gone as well as the file, so private
    // folders do not pile up from update to update.
    EXPECT_FALSE(fs::exists(path.parent_path()));
    EXPECT_TRUE(DelayedDelete().empty());
}

// A setting of 0 means no countdown, not an immediate start: the caption has no number and the
// timer stays off until the button is pressed.
TEST_F(TfrmCheckVersionDlgTest, ZeroCountdownLeavesTheStartToTheUser) {
    SetIni("Refresh", "AutoUpdateClient", "0");
    StoreSigned(108, "1.5.6", "bytes");
    SetDBVersion(54);
    Dlg dlg;
    Prepare(dlg, 54, 107);
    dlg.CheckVersion();
    EXPECT_FALSE(dlg.tmAutoUpdateClient->isActive());
    EXPECT_EQ(dlg.btnInstall->text().toStdString(), "Установить 1.5.6");
    dlg.btnInstall->click();
    EXPECT_EQ(m_Launcher.Calls.size(), 1u);
}

// One version text and the file name it must lead to. Administrators type this text, so it may
// contain folders or nothing usable.
struct PathRow {
    const char* name;
    const char* versionText;
    const char* fileName;  // "" = no file may be made
};

class SetupPaths : public TfrmCheckVersionDlgTest, public ::testing::WithParamInterface<PathRow> {};

// Checks the naming rule on its own first, then through the dialog, so that a right SetupFileName
// which the dialog does not use would still fail.
TEST_P(SetupPaths, FileDirectlyInAPrivateFolder) {
    const PathRow& row = GetParam();
    EXPECT_EQ(Admin::SetupFileName(row.versionText), row.fileName);
    ::Test::CScriptedPrompt prompt;
    // The odd version text is signed as it stands, so the signature holds and a refusal in this
    // test comes from the file name.
    StoreSigned(108, row.versionText, "bytes");
    SetDBVersion(54);
    Dlg dlg;
    Prepare(dlg, 54, 107);
    dlg.CheckVersion();
    dlg.btnInstall->click();
    // Rows without a usable name must stop before the private folder is made, tell the user once
    // and leave the dialog open.
    if (!*row.fileName) {
        EXPECT_TRUE(m_Launcher.Calls.empty());
        EXPECT_EQ(SetupFolders(), 0u);
        EXPECT_EQ(prompt.Messages.size(), 1u);
        EXPECT_NE(dlg.result(), Dlg::mrAbort);
        return;
    }
    ASSERT_EQ(m_Launcher.Calls.size(), 1u);
    const fs::path path = m_Launcher.Calls[0].Path;
    EXPECT_EQ(path.filename(), row.fileName);
    EXPECT_EQ(path.parent_path().parent_path(), m_Setups->Path());
}

// The part after the last separator counts, with both kinds of slash treated as separators:
// "a\\b/c.exe" gives "c.exe". ".exe" is added unless the name ends in it in some letter case, so
// "2.0.1" becomes "2.0.1.exe" and "setup.EXE" stays. If the last part is empty, "." or "..", as in
// "dist/" or "x\\..", there is no file name.
INSTANTIATE_TEST_SUITE_P(Table, SetupPaths,
                         ::testing::Values(PathRow{"Plain", "1.5.6", "1.5.6.exe"},
                                           PathRow{"UpperExe", "setup.EXE", "setup.EXE"},
                                           PathRow{"MixedExe", "Torvel.Exe", "Torvel.Exe"},
                                           PathRow{"WindowsFolders", "C:\\dist\\torvel\\2.0.1", "2.0.1.exe"},
                                           PathRow{"UnixFolders", "../../etc/cron.d/job", "job.exe"},
                                           PathRow{"MixedSeparators", "a\\b/c.exe", "c.exe"},
                                           PathRow{"DotDot", "..", ""}, PathRow{"Dot", ".", ""},
                                           PathRow{"EndsInDotDot", "x\\..", ""}, PathRow{"EndsInSlash", "dist/", ""},
                                           PathRow{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

struct SignatureRow {
    const char* name;
    // 0 no signature, 1 bytes altered after signing, 2 another key, 3 garbage, 4 an older build's
    // signature on a setup relabelled as newer, 5 version text changed after signing, 6 signed
    // as a server setup, 7 the bytes' signature alone
    int kind;
};

class BadSignatures : public TfrmCheckVersionDlgTest, public ::testing::WithParamInterface<SignatureRow> {};

// The stored setup is the same in each case, a newer build 108 with a usable name; the signature
// alone varies. The refusal must therefore come from verification, and it must come before a
// folder, a file or a delayed-delete entry is made.
TEST_P(BadSignatures, SetupIsNeitherWrittenNorStarted) {
    const std::string bytes = "the setup";
    std::string signature;
    switch (GetParam().kind) {
        case 0:
            break;
        case 1:
            // The signed text differs from the stored one in its last letter.
            signature = Sign::SignSetup(Sign::TSetupKind::Client, 108, "1.5.6", "the setuq", m_Keys.SecretKey);
            break;
        case 2:
            // A correct signature over the right values, made with a second key pair that the
            // dialog was not given.
            signature = Sign::SignSetup(Sign::TSetupKind::Client, 108, "1.5.6", bytes, Sign::MakeKeyPair().SecretKey);
            break;
        case 4:
            // The signature covers the build number: one made for 100 must not let the same bytes
            // pass as 108.
            signature = Sign::SignSetup(Sign::TSetupKind::Client, 100, "1.5.6", bytes, m_Keys.SecretKey);
            break;
        case 5:
            signature = Sign::SignSetup(Sign::TSetupKind::Client, 108, "1.5.5", bytes, m_Keys.SecretKey);
            break;
        case 6:
            signature = Sign::SignSetup(Sign::TSetupKind::Server, 108, "1.5.6", bytes, m_Keys.SecretKey);
            break;
        case 7:
            // Covers the bytes without kind, number or version text, so it would fit the same file
            // under other labels and must not be accepted.
            signature = Sign::SignDetached(bytes, m_Keys.SecretKey);
            break;
        // Kind 3 has no case of its own and lands here.
        default:
            signature = "bm90IGEgc2lnbmF0dXJl";
            break;
    }
    // Stored directly and not through StoreSigned, which would replace the signature under test
    // with a matching one.
    Admin::StoreSetup(1, 108, "1.5.6", bytes, signature);
    SetDBVersion(54);
    ::Test::CScriptedPrompt prompt;
    Dlg dlg;
    Prepare(dlg, 54, 107);
    dlg.CheckVersion();
    dlg.btnInstall->click();
    EXPECT_TRUE(m_Launcher.Calls.empty());
    EXPECT_EQ(SetupFolders(), 0u);
    // An entry here would mean that a path had been prepared before the signature was checked.
    EXPECT_TRUE(DelayedDelete().empty());
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Подпись программы установки не подтверждена. Установка отменена");
    EXPECT_NE(dlg.result(), Dlg::mrAbort);
    EXPECT_NE(TraceLog().find("не подтверждена"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, BadSignatures,
                         ::testing::Values(SignatureRow{"Unsigned", 0}, SignatureRow{"Altered", 1},
                                           SignatureRow{"OtherKey", 2}, SignatureRow{"Garbage", 3},
                                           SignatureRow{"OlderBuildRelabelled", 4},
                                           SignatureRow{"VersionTextChanged", 5}, SignatureRow{"ServerSetup", 6},
                                           SignatureRow{"BytesOnly", 7}),
                         [](const ::testing::TestParamInfo<SignatureRow>& info) {
                             return std::string(info.param.name);
                         });

// A setup honestly signed for an older build than the running one is never offered nor started.
TEST_F(TfrmCheckVersionDlgTest, OlderSignedSetupIsNeitherOfferedNorInstalled) {
    // 100 lies below the running build 107 and the second value equals it; the setup must be
    // strictly newer.
    for (const int older : {100, 107}) {
        SCOPED_TRACE(older);
        // The signature is valid for these values, so the comparison of builds is what has to
        // refuse the setup.
        StoreSigned(older, "1.4.0", "an old client");
        // Database 55 against the required 54 makes the dialog appear for a reason of its own, so
        // the missing offer is not just a dialog with nothing to say.
        SetDBVersion(55);
        ::Test::CScriptedPrompt prompt;
        Dlg dlg;
        Prepare(dlg, 54, 107);
        dlg.CheckVersion();
        EXPECT_EQ(dlg.lblMessage->text().toStdString(), AppOld);
        // isHidden() is used because this dialog is never shown: isVisible() would be false for
        // its buttons in either case.
        EXPECT_TRUE(dlg.btnInstall->isHidden());
        EXPECT_FALSE(dlg.tmAutoUpdateClient->isActive());
        // click() works on a hidden button that is enabled, so this reaches the handler and shows
        // that it repeats the check itself.
        dlg.btnInstall->click();  // even when clicked somehow
        EXPECT_TRUE(m_Launcher.Calls.empty());
        EXPECT_EQ(SetupFolders(), 0u);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, "Программа установки не новее работающей программы. Установка отменена");
        EXPECT_NE(dlg.result(), Dlg::mrAbort);
    }
}

TEST_F(TfrmCheckVersionDlgTest, NoKeyAcceptsNoSetupAndSwitchOffStartsNothing) {
    StoreSigned(108, "1.5.6", "bytes");
    SetDBVersion(54);
    ::Test::CScriptedPrompt prompt;
    {
        Dlg dlg;
        Prepare(dlg, 54, 107);
        // Must follow Prepare, which sets the matching key; the stored signature is good, so the
        // missing key is what refuses it.
        dlg.SetPublicKey("");
        dlg.CheckVersion();
        dlg.btnInstall->click();
    }
    SetIni("Refresh", "EnableClientSelfUpdate", "0");
    {
        Dlg dlg;
        Prepare(dlg, 54, 107);
        // CheckVersion was not called, so the click goes straight to the handler, which has to
        // look at the switch itself.
        dlg.btnInstall->click();  // even when clicked somehow
    }
    EXPECT_TRUE(m_Launcher.Calls.empty());
    EXPECT_EQ(SetupFolders(), 0u);
}

TEST_F(TfrmCheckVersionDlgTest, FailedStartIsLoggedShownAndTheDialogStays) {
    StoreSigned(108, "1.5.6", "bytes");
    SetDBVersion(54);
    // Launch still records the call, so the test sees one attempt that was reported as failed.
    m_Launcher.Succeeds = false;
    ::Test::CScriptedPrompt prompt;
    Dlg dlg;
    Prepare(dlg, 54, 107);
    dlg.CheckVersion();
    dlg.btnInstall->click();
    EXPECT_EQ(m_Launcher.Calls.size(), 1u);
    // The running program must remain usable when no setup was started, so the closing result is
    // not set.
    EXPECT_NE(dlg.result(), Dlg::mrAbort);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Не удалось запустить установку: Exec format error");
    EXPECT_NE(TraceLog().find("[TfrmCheckVersionDlg::btnInstallClick][E]: не удалось запустить"), std::string::npos);
    // The written file is still deleted at a later start.
    EXPECT_EQ(DelayedDelete().size(), 1u);
}

// Uses the real launcher. /bin/true stands for a program that starts; a name that was not created
// in the new folder stands for one that cannot.
TEST_F(TfrmCheckVersionDlgTest, PosixSpawnLauncherStartsTheFileItselfAndReportsFailures) {
    Admin::CPosixSpawnLauncher launcher;
    std::string error;
    EXPECT_TRUE(launcher.Launch("/bin/true", {"/silent", "/auto"}, &error)) << error;
    EXPECT_FALSE(launcher.Launch(m_Setups->File("missing.exe"), {"/silent", "/auto"}, &error));
    EXPECT_FALSE(error.empty());
}

// Runs two upgrades on one dialog, first with a script that breaks in the middle and then with a
// good one, to show that a failure leaves both the database and the dialog usable.
TEST_F(TfrmCheckVersionDlgTest, FailingStatementStopsTheUpgrade) {
    const int before = DBVersion();
    ::Test::CTempFolder schema("torvel-schema");
    // The first statement works and the second fails, so the third and fourth must not run. The
    // version is raised by the last statement, which is why a script that stops early leaves the
    // old version in place.
    std::ofstream(schema.File("0900_broken.sql")) << "CREATE TABLE T900A (X INTEGER);\n"
                                                     "INSERT INTO NoSuchTable VALUES (1);\n"
                                                     "CREATE TABLE T900B (X INTEGER);\n"
                                                     "ALTER SEQUENCE DBVersion RESTART WITH 900;\n";
    ::Test::CScriptedPrompt prompt;
    Dlg dlg;
    Prepare(dlg, 900, 107);
    // One answer for each of the two runs of btnUpdateDBClick.
    m_AdminPrompt.Answers = {{"SYSDBA", "masterkey"}, {"SYSDBA", "masterkey"}};
    dlg.SetSchemaDir(schema.Path().string());
    dlg.CheckVersion();
    dlg.btnUpdateDBClick();
    EXPECT_EQ(DBVersion(), before);
    // The count can be taken only if T900A exists: work done before the failing statement is kept,
    // and the table is simply empty.
    EXPECT_EQ(::Test::Count("from T900A"), 0) << "the database stays usable";
    EXPECT_EQ(::Test::Count("from rdb$relations where rdb$relation_name = 'T900B'"), 0);
    ASSERT_EQ(prompt.Messages.size(), 2u);
    // The message names the table in capitals, as the server folds unquoted names, while the log
    // below repeats the script's own spelling.
    EXPECT_NE(prompt.Messages[0].Text.find("NOSUCHTABLE"), std::string::npos) << prompt.Messages[0].Text;
    EXPECT_EQ(prompt.Messages[1].Text, "При обновлении были ошибки");
    EXPECT_EQ(prompt.Messages[1].Caption, "Обновление");
    EXPECT_TRUE(dlg.LogExpanded());
    const std::string log = dlg.lbLogScript->toPlainText().toStdString();
    EXPECT_NE(log.find("NoSuchTable"), std::string::npos);
    // The log must end at the failing statement; the next one would have brought in this name.
    EXPECT_EQ(log.find("T900B"), std::string::npos);
    EXPECT_NE(dlg.result(), Dlg::mrOk);
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmCheckVersionDlg_UpgradeLog");

    // A sound script brings the database up and lets the start-up go on.
    ::Test::CTempFolder good("torvel-schema");
    std::ofstream(good.File("0900_good.sql")) << "CREATE TABLE T900C (X INTEGER);\n"
                                                 "ALTER SEQUENCE DBVersion RESTART WITH 900;\n";
    // Drops the two messages of the failed run so that the count below covers the second run
    // alone.
    prompt.Messages.clear();
    dlg.SetSchemaDir(good.Path().string());
    dlg.btnUpdateDBClick();
    EXPECT_EQ(DBVersion(), 900);
    // SYSDBA is proposed at both questions, even the first, when nobody had typed a name yet.
    EXPECT_EQ(m_AdminPrompt.Suggested, (std::vector<std::string>{"SYSDBA", "SYSDBA"}));
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Обновление завершено");
    // The log opened by the failure is folded away again after a run without errors.
    EXPECT_FALSE(dlg.LogExpanded());
    EXPECT_EQ(dlg.result(), Dlg::mrOk);
}

// Before the login anyone may sit at a seat: nothing of the upgrade runs until the database's
// administrator has given his name and password.
TEST_F(TfrmCheckVersionDlgTest, UpgradeIsNotRunWithoutTheAdministratorsCredentials) {
    const int before = DBVersion();
    ::Test::CTempFolder schema("torvel-schema");
    std::ofstream(schema.File("0900_new.sql")) << "CREATE TABLE T901 (X INTEGER);\n"
                                                  "ALTER SEQUENCE DBVersion RESTART WITH 900;\n";
    // answers feeds the prompt and messages lists the boxes expected afterwards, in order.
    struct Row {
        const char* name;
        std::list<Admin::CDBAdminCredentials> answers;
        std::vector<std::string> messages;  // message boxes
    };
    const std::string notAdmin = "Пользователь OPERATOR не является администратором базы данных";
    // Three refused logins end the attempt with one box. In the last row one answer is refused and
    // the list is then empty, which counts as a cancel and gives no box, just like cancelling at
    // once.
    const Row rows[] = {
        {"Cancelled", {}, {}},
        {"NotAnAdministrator",
         {{"OPERATOR", "x"}, {"OPERATOR", "x"}, {"OPERATOR", "x"}},
         {"Обновление базы данных отменено: " + notAdmin}},
        {"CancelledAfterARefusal", {{"OPERATOR", "x"}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::Test::CScriptedPrompt prompt;
        // The fake is shared by the rows, so it is replaced whole; otherwise Errors[1] could
        // belong to an earlier row.
        m_AdminPrompt = {};
        m_AdminPrompt.Answers = row.answers;
        Dlg dlg;
        Prepare(dlg, 900, 107);
        dlg.SetSchemaDir(schema.Path().string());
        dlg.CheckVersion();
        dlg.btnUpdateDBClick();
        EXPECT_EQ(DBVersion(), before);
        EXPECT_EQ(::Test::Count("from rdb$relations where rdb$relation_name = 'T901'"), 0);
        EXPECT_TRUE(dlg.lbLogScript->toPlainText().isEmpty()) << "no statement ran";
        std::vector<std::string> shown;
        for (const auto& m : prompt.Messages) shown.push_back(m.Text);
        EXPECT_EQ(shown, row.messages);
        EXPECT_NE(dlg.result(), Dlg::mrOk);
        // A refusal is shown with the next question.
        if (row.answers.size() >= 2) {
            // Errors[0] belongs to the first question, before there was anything to refuse.
            EXPECT_EQ(m_AdminPrompt.Errors[1], notAdmin);
        }
    }
}

TEST_F(TfrmCheckVersionDlgTest, AdministratorLoginDialog) {
    TfrmDBAdminLoginDlg dlg;
    dlg.SetUser("SYSDBA");
    dlg.SetMessage("Пользователь OPERATOR не является администратором базы данных");
    dlg.edtPassword->setText("secret");
    EXPECT_EQ(dlg.edtPassword->echoMode(), QLineEdit::Password);
    dlg.show();
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmDBAdminLoginDlg");
    EXPECT_EQ(dlg.UserText(), "SYSDBA");
    // Taking the password also clears the field, so a second call would not return it again.
    EXPECT_EQ(dlg.TakePassword(), "secret");
    EXPECT_TRUE(dlg.edtPassword->text().isEmpty()) << "the typed password stays nowhere else";
}

TEST_F(TfrmCheckVersionDlgTest, UndeletableFileStaysListedWithItsLogLine) {
    ::Test::CTempFolder old("torvel-old");
    const std::string gone = old.File("gone.exe");
    const std::string deletable = old.File("old.exe");
    std::ofstream(deletable) << "x";
    const std::string busy = old.File("busy");  // a folder with a file: unlink refuses it
    fs::create_directory(busy);
    std::ofstream(busy + "/inside") << "x";
    // The entry that cannot be deleted stands between the other two, so the test also shows that
    // one failure does not stop the rest.
    SetDelayedDelete({gone, busy, deletable});
    Dlg dlg;
    // A file that is already gone counts as done and leaves the list along with the deleted one.
    EXPECT_EQ(DelayedDelete(), (std::list<std::string>{busy}));
    EXPECT_FALSE(fs::exists(deletable));
    const std::string log = TraceLog();
    for (const std::string& p : {gone, busy, deletable})
        EXPECT_NE(log.find("Отложенное удаление " + p), std::string::npos);
    // 21 is EISDIR, which Linux gives when unlink is called on a folder.
    EXPECT_NE(log.find("Ошибка при удалении файла " + busy +
                       " Is a directory (21). Удаление будет отложено до "
                       "следующего запуска программы"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Ошибка при удалении файла " + gone), std::string::npos);
}

}  // namespace
