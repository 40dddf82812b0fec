/*
 * Checks what Portwarden's main window and its remote server dialog do to the ini file, the
 * UserParams rows, the service, the firewall and the database user. A typical test prepares the
 * fakes and stored settings, builds the form, which loads them, edits widgets and then confirms.
 * Ok() lets exceptions through, btnOkClick() turns them into a message and a log line, and
 * RunAuto() into an exit code. The expectations also pin the order of the steps: a missing service
 * is installed and the ini written before the firewall is changed, and the parameters are stored
 * and the service restarted after it. Near the end the real program and its start function are run
 * as well.
 */
#include "domain/replication/ReplicationParams.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/LogTestHooks.h"
#include "foundation/widgets/Language.h"
#include "platform/firewall/Firewall.h"
#include "platform/ini/IniFile.h"
#include "platform/servicectl/Service.h"
#include "platform/system/Exception.h"
#include "portwarden/widgets/f_Main.h"
#include "portwarden/widgets/f_ReplServerOptionsDlg.h"
#include "tests/portwarden/WindowFixture.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ServiceCtl::EServiceState;

using PortwardenTest::CFakeFirewall;
using PortwardenTest::CFakeServices;
using PortwardenTest::PortwardenWindow;

TEST_F(PortwardenWindow, AutoWithNothingChanged) {
    Portwarden::TfrmMain form(nullptr, Env({"-auto"}));
    ASSERT_TRUE(form.IsAuto());
    // Checked on a finished form, so the values found further down come from RunAuto and not from
    // the constructor.
    EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "<none>");
    EXPECT_EQ(form.RunAuto(), 0);
    // The fake is Stopped after the install, so no "stop" comes between the two calls.
    EXPECT_THAT(Services.Calls, ElementsAre("install", "start"));
    // The environment's OwnFolder, /opt/torvel, with the program's name appended.
    EXPECT_EQ(Services.Unit.Executable, "/opt/torvel/Datagate");
    EXPECT_EQ(Services.Unit.Name, "Quillon");
    EXPECT_EQ(Services.Unit.DisplayName, "Сервер данных Torvel");
    // The rules are set even though no port changed; a delete is expected only for a changed port.
    EXPECT_THAT(Fw.Calls, ElementsAre("set 5853 Torvel GPS/GPRS", "set 5854 Torvel TR102"));
    // The defaults reach the ini even when nobody touched the widgets.
    EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "90");
    EXPECT_EQ(IniValue("Backup", "CopyToDB"), "1");
    EXPECT_EQ(::Test::Count("from UserParams"), 6);  // the updater's, stored by the fixture
    EXPECT_TRUE(UserAdmins.empty());
}

// The program the service runs as root may be named in Torvel.ini: a file that others may
// write could name any program, so it is taken only from a file that is root's alone.
TEST_F(PortwardenWindow, AServicePathFromAnIniOthersMayWriteIsRefused) {
    Ini->WriteString("Portwarden", "DatagatePath", "/usr/local/torvel/Datagate");
    // Mode 0666 gives the group and others the write permission that makes the form refuse the
    // path.
    std::filesystem::permissions(Ini->FileName(), std::filesystem::perms(0666));
    {
        Portwarden::TfrmMain form(nullptr, Env({"-auto"}));
        // The refusal ends as exit code 1, and it comes before the install, so the service is
        // still missing for the second run below.
        EXPECT_EQ(form.RunAuto(), 1);
        EXPECT_THAT(Services.Calls, ::testing::Not(::testing::Contains("install")));
    }
    if (::geteuid() != 0) return;  // only root's own file can be accepted
    // Replaces the whole mode: only the owner, here root, can read and write the file now.
    std::filesystem::permissions(Ini->FileName(), std::filesystem::perms(0600));
    Portwarden::TfrmMain form(nullptr, Env({"-auto"}));
    EXPECT_EQ(form.RunAuto(), 0);
    EXPECT_EQ(Services.Unit.Executable, "/usr/local/torvel/Datagate");
}

// The automatic run restarts a running service even if no setting changed. As the service is
// installed, no "install" is recorded.
TEST_F(PortwardenWindow, InstalledRunningServiceIsStoppedAndStartedAgain) {
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env({"-auto"}));
    EXPECT_EQ(form.RunAuto(), 0);
    EXPECT_THAT(Services.Calls, ElementsAre("stop", "start"));
}

// Unlike the automatic run, a confirmed window leaves the service alone when no stored parameter
// changed. The database path lives in the ini only, so the six rows of the fixture stay as they
// are.
TEST_F(PortwardenWindow, ChangingOnlyTheDatabasePathWritesTheIniOnly) {
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtPath->setText("/srv/other.fdb");
    form.Ok();
    EXPECT_EQ(IniValue("DB", "Alias"), "/srv/other.fdb");
    EXPECT_TRUE(UserAdmins.empty());
    EXPECT_TRUE(Services.Calls.empty());
    EXPECT_EQ(::Test::Count("from UserParams"), 6);
    EXPECT_FALSE(form.RestartFlag());
}

TEST_F(PortwardenWindow, ChangedLoginAltersTheUserOnceWithTheTypedAdminPassword) {
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtLogin->setText("DATAGATE");
    form.edtPassword->setText("n3w");
    form.edtAdminPassword->setText("adm1n");
    form.Ok();
    // Exactly one entry, although login and password both changed: the two go to the server in a
    // single call, as server, login, password and administrator password.
    EXPECT_THAT(UserAdmins, ElementsAre("|DATAGATE|n3w|adm1n"));
    EXPECT_EQ(IniValue("DB", "Login"), "DATAGATE");
    // The administrator password is cleared from the window once it has served.
    EXPECT_TRUE(form.edtAdminPassword->text().isEmpty());
}

TEST_F(PortwardenWindow, ChangedPortDeletesTheOldRuleFirstAndRestarts) {
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtPort->setText("6000");
    form.Ok();
    // The delete names the port that was stored before, 5853, not the typed one. Port 5854 did not
    // change, so it is set again without a delete.
    EXPECT_THAT(Fw.Calls, ElementsAre("delete 5853", "set 6000 Torvel GPS/GPRS", "set 5854 Torvel TR102"));
    EXPECT_EQ(::Test::Scalar("select ParamValue from UserParams where UserId = 0 and ParamIdx = 1402"), "6000");
    EXPECT_EQ(Rows(1400), 1);  // only what differs from the stored set
    // A changed port is a stored parameter, so here the running service is restarted.
    EXPECT_THAT(Services.Calls, ElementsAre("stop", "start"));
}

TEST_F(PortwardenWindow, FailingFirewallCommandStopsWithItsMessageAndKeepsEarlierSteps) {
    // With no port changed there are no deletes: index 0 is the set for 5853, index 1 the set for
    // 5854.
    Fw.FailAt = 1;  // the second set command
    ::Test::CScriptedPrompt prompt;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtServer->setText("dbhost");
    // A changed parameter that would be stored if OK got that far; without it the count of 0 rows
    // below would prove nothing.
    form.edtTimeout->setText("2000");
    // The button's handler, not Ok(): the failure arrives as a message in the prompt instead of an
    // exception.
    form.btnOkClick();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_THAT(prompt.Messages[0].Text, HasSubstr("Ошибка при изменении правил брандмауэра: \"nft add table inet torvel\""));
    EXPECT_THAT(Services.Calls, ElementsAre("install"));       // done before, no restart after
    EXPECT_EQ(IniValue("DB", "Server"), "dbhost");             // done before
    EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "90");    // done before
    EXPECT_EQ(Rows(1400), 0);                                  // not reached
    // After a failure the window is not accepted, so the user can correct the values and try
    // again.
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(PortwardenWindow, FailedOkIsLoggedAsWellAsShown) {
    Fw.FailAt = 0;
    Log::CLogTestHooks hooks;
    // Sends the log into the test's own folder, where it can be read back.
    hooks.logFileName = Folder / "trace.log";
    Log::SetTestHooks(hooks);
    ::Test::CScriptedPrompt prompt;
    {
        // The form lives in an inner block, so it is gone before the log hooks are taken away.
        Portwarden::TfrmMain form(nullptr, Env());
        form.btnOkClick();
    }
    // Comes before the first ASSERT, which returns from the test when it fails and would otherwise
    // leave the redirected log to later tests.
    Log::ResetTestHooks();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    std::ifstream in(hooks.logFileName, std::ios::binary);
    std::ostringstream log;
    log << in.rdbuf();
    EXPECT_THAT(log.str(), HasSubstr("[Portwarden][E]: Ошибка при изменении правил брандмауэра: \"nft add table"));
}

TEST_F(PortwardenWindow, WithoutRootNothingIsChanged) {
    Root = false;
    ::Test::CScriptedPrompt prompt;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtPort->setText("6000");
    // The check for administrator rights precedes all the steps: not even the backup defaults,
    // which an unchanged OK writes, reach the ini.
    form.btnOkClick();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_THAT(prompt.Messages[0].Text, HasSubstr("root"));
    EXPECT_TRUE(Services.Calls.empty());
    EXPECT_TRUE(Fw.Calls.empty());
    EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "<none>");
    EXPECT_EQ(::Test::Count("from UserParams"), 6);
}

TEST_F(PortwardenWindow, PortThatIsNoNumberRaisesBeforeAnyFirewallCommand) {
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env());
    form.edtPort->setText("58x3");
    // The port text is converted before the first rule is touched, so a typing error cannot leave
    // the firewall with the old rule deleted and no new one set.
    EXPECT_THROW(form.Ok(), System::Exception);
    EXPECT_TRUE(Fw.Calls.empty());
}

TEST_F(PortwardenWindow, UnreadableServiceStateRaisesTheStopMessage) {
    Services.Installed = true;
    Services.StatusFails = true;
    // With "-auto" the service is restarted although nothing changed, which takes Ok() to the
    // status query. Ok() is called directly so that the exception itself can be examined instead
    // of an exit code.
    Portwarden::TfrmMain form(nullptr, Env({"-auto"}));
    try {
        form.Ok();
        FAIL();
    } catch (const System::Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("bus unreachable"));
        // The message joins the manager's own error text with the step that failed and the
        // service's display name.
        EXPECT_THAT(e.Message(), HasSubstr("при остановке сервиса Сервер данных Torvel"));
    }
    // Without a known state no stop is sent, and no start either.
    EXPECT_TRUE(Services.Calls.empty());
}

TEST_F(PortwardenWindow, StoredBackupAndClientUpdateValues) {
    Config::CBackupParams b;
    // The sign carries the check box and the magnitude the number: -90 shows as an unchecked box
    // beside 90, and checking it stores 90.
    b.RemoveAfterDays = -90;
    Mgr->SetBackupParams(b);
    Ini->WriteInteger("Refresh", "AutoUpdateClient", 0);
    Services.Installed = true;
    {
        Portwarden::TfrmMain form(nullptr, Env());
        EXPECT_FALSE(form.cbRemoveAfterDays->isChecked());
        EXPECT_EQ(form.seRemoveAfter->value(), 90);
        EXPECT_FALSE(form.cbAutoUpdateClient->isChecked());
        form.cbRemoveAfterDays->setChecked(true);
        form.cbAutoUpdateClient->setChecked(true);
        form.Ok();
        EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "90");
        // Zero has no sign to turn, so checking the box still leaves 0; the -5 below becomes 5.
        EXPECT_EQ(IniValue("Refresh", "AutoUpdateClient"), "0");
    }
    // Written after the first form is gone, and read by a new one, since the values are loaded
    // when a form is built.
    Ini->WriteInteger("Refresh", "AutoUpdateClient", -5);
    Portwarden::TfrmMain form(nullptr, Env());
    form.cbAutoUpdateClient->setChecked(true);
    form.Ok();
    EXPECT_EQ(IniValue("Refresh", "AutoUpdateClient"), "5");
}

TEST_F(PortwardenWindow, UnsetProxyPortShowsTheSystemsProxyAndOkStoresIt) {
    Services.Installed = true;
    ::Test::Exec("delete from UserParams");
    // Of the two entries the http one is used: host proxy.local, port 3128. The https entry does
    // not show in the window.
    SystemProxy = "http=proxy.local:3128;https=secure:443";
    Portwarden::TfrmMain form(nullptr, Env());
    EXPECT_TRUE(form.cbAutoupdateProxy->isChecked());
    EXPECT_EQ(form.edtHTTPProxy->text(), "proxy.local");
    EXPECT_EQ(form.seHTTPPort->value(), 3128);
    EXPECT_TRUE(form.edtHTTPProxy->isEnabled());
    form.dtUpdateTime->setTime(QTime(4, 30));
    form.Ok();
    EXPECT_TRUE(form.RestartFlag() == false);
    // Taking over the system's proxy counts as a change of stored parameters, hence the restart.
    EXPECT_THAT(Services.Calls, ElementsAre("stop", "start"));
    // Built from the rows in the database, not from the form, so it proves what was stored.
    const Alg::CServerUpdaterParams stored(Mgr->UserParams(0, Alg::CServerUpdaterParams::UserParamsBase));
    EXPECT_EQ(stored.HTTPProxy, "proxy.local");
    EXPECT_EQ(stored.HTTPPort, 3128);
    EXPECT_TRUE(stored.UseProxy);
    // A time of day is stored as a full date and time on the fixed day 30.12.1899; the typed 4:30
    // becomes 04:30:00 on that day.
    EXPECT_EQ(::Test::Scalar("select ParamValue from UserParams where UserId = 0 and ParamIdx = 2102"),
              "30.12.1899 04:30:00");
    // Nothing was stored before, so the whole set is written and not just the edited time.
    EXPECT_EQ(Rows(2100), 6);
}

TEST_F(PortwardenWindow, ReplicationTabKeepsIdsUniqueAndStoresNothingUnchanged) {
    Replication::CReplicationParams stored;
    // A negative period means switched off with the number kept, as with the backup days: the box
    // is unchecked and the field shows 120.
    stored.m_PollPeriod = -120;
    Replication::CReplicationParams::CServerParams a, b;
    a.m_Descript = "Первый";
    a.m_Version = 7;
    a.m_Password = "secret";
    b.m_Descript = "Второй";
    b.m_Version = 0;
    stored.m_Servers = {a, b};
    Mgr->SaveUserParams(0, 2000, stored, nullptr);
    // Kept as a number to compare with, because an untouched OK must leave the count exactly as it
    // was.
    const long long rowsBefore = Rows(2000);
    Services.Installed = true;
    Portwarden::TfrmMain form(nullptr, Env());
    EXPECT_FALSE(form.cbReplPeriod->isChecked());
    EXPECT_EQ(form.seReplPeriod->value(), 120);
    ASSERT_EQ(form.lvServers->topLevelItemCount(), 2);
    EXPECT_EQ(form.lvServers->topLevelItem(0)->text(4), "******");

    // OK with the tab untouched stores nothing and restarts nothing.
    form.Ok();
    EXPECT_EQ(Rows(2000), rowsBefore);
    EXPECT_TRUE(Services.Calls.empty());

    // The dialog shows "авто" for versions 7 and 0 and a masked password.
    std::vector<int> versionIndex;
    // Takes the place of running the dialog, so no user is needed. The lambda sees the filled
    // dialog, and returning Accepted makes the form take its values over.
    form.ExecServerDialog = [&](TfrmReplServerOptionsDlg& dlg) {
        versionIndex.push_back(dlg.cbVersion->currentIndex());
        EXPECT_EQ(dlg.edtPassword->echoMode(), QLineEdit::Password);
        return int(QDialog::Accepted);
    };
    form.pcConfig->setCurrentIndex(1);
    for (int row : {0, 1}) {
        form.lvServers->setCurrentItem(form.lvServers->topLevelItem(row));
        form.actChangeReplServer->trigger();
    }
    EXPECT_THAT(versionIndex, ElementsAre(0, 0));
    // Version 7 is not in the dialog's list, so index 0 was shown, and accepting that writes -1
    // over the 7. The argument is the entry's id, which at this point still equals its row.
    EXPECT_EQ(form.ServerItemParams(0).m_Version, -1);

    // Delete the first, add one: ids stay unique and the remaining entry keeps its values.
    ::Test::CScriptedPrompt prompt;
    form.lvServers->setCurrentItem(form.lvServers->topLevelItem(0));
    // The row goes only after the question is answered; here the scripted prompt agrees.
    form.actDelReplServer->trigger();
    EXPECT_EQ(prompt.Messages.at(0).Text, "Вы уверены, что хотите удалить Первый из списка?");
    form.ExecServerDialog = [&](TfrmReplServerOptionsDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Удалённый сервер 2");
        dlg.edtServer->setText("new.host");
        return int(QDialog::Accepted);
    };
    form.actAddReplServer->trigger();
    ASSERT_EQ(form.lvServers->topLevelItemCount(), 2);
    // The id travels with the row in the user data of column 0. After the deletion row 0 has id 1,
    // and the new entry gets 2 instead of the freed 0, so a row number can no longer stand for an
    // id.
    const int id0 = form.lvServers->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    const int id1 = form.lvServers->topLevelItem(1)->data(0, Qt::UserRole).toInt();
    EXPECT_EQ(id0, 1);
    EXPECT_EQ(id1, 2);
    EXPECT_EQ(form.ServerItemParams(id0).m_Descript, "Второй");
    EXPECT_EQ(form.ServerItemParams(id1).m_Server, "new.host");
    form.Ok();
    // Read back from the database: the entries are stored without a gap in list order, so
    // "Второй", with id 1 in the window, returns at index 0.
    Replication::CReplicationParams back;
    back.MergeParams(Mgr->UserParams(0, 2000));
    ASSERT_EQ(back.m_Servers.size(), 2u);
    EXPECT_EQ(back.m_Servers[0].m_Descript, "Второй");
    EXPECT_EQ(back.m_Servers[1].m_Server, "new.host");
    // The period's box was left unchecked, so its negative sign survives the save.
    EXPECT_EQ(back.m_PollPeriod, -120);
    // One pair only: the earlier OK with the tab untouched added no calls.
    EXPECT_THAT(Services.Calls, ElementsAre("stop", "start"));
}

TEST_F(PortwardenWindow, FiftyFirstServerIsRefused) {
    Replication::CReplicationParams stored;
    // Fifty default entries fill the list exactly to its limit, so the next addition is the first
    // one too many.
    stored.m_Servers.resize(50);
    Mgr->SaveUserParams(0, 2000, stored, nullptr);
    Portwarden::TfrmMain form(nullptr, Env());
    ASSERT_EQ(form.lvServers->topLevelItemCount(), 50);
    int dialogs = 0;
    form.ExecServerDialog = [&](TfrmReplServerOptionsDlg&) {
        ++dialogs;
        return int(QDialog::Accepted);
    };
    ::Test::CScriptedPrompt prompt;
    form.pcConfig->setCurrentIndex(1);
    form.actAddReplServer->trigger();
    // The refusal comes before the dialog opens, so nobody fills in an entry that cannot be kept.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(form.lvServers->topLevelItemCount(), 50);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_THAT(prompt.Messages[0].Text, HasSubstr("50"));
}

// A stray Enter on the question before a server leaves the list answers Нет: the row stays.
TEST_F(PortwardenWindow, EnterOnTheServerDeletionQuestionKeepsTheRow) {
    Replication::CReplicationParams stored;
    stored.m_Servers.resize(2);
    stored.m_Servers[0].m_Descript = "Центральный офис";
    stored.m_Servers[1].m_Descript = "Филиал";
    Mgr->SaveUserParams(0, 2000, stored, nullptr);
    Portwarden::TfrmMain form(nullptr, Env());
    form.pcConfig->setCurrentIndex(1);
    form.show();
    ASSERT_EQ(form.lvServers->topLevelItemCount(), 2);
    // Selects the second row, so the question must name "Филиал"; a question about the first row
    // would fail the comparison.
    form.lvServers->setCurrentItem(form.lvServers->topLevelItem(1));
    // Done before the question opens, because its default button is compared by its Russian label
    // below.
    Helper::InstallToolkitTranslations();
    {
        ::Test::CEnterOnQuestions enter;
        // Called while the question is on screen, the only time a picture of it can be taken.
        enter.Shown = [](QWidget& box) { SaveScreenshot(box, "Portwarden_DeleteServerQuestion"); };
        form.actDelReplServer->trigger();
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Филиал из списка?"});
        EXPECT_EQ(enter.Defaults, std::vector<std::string>{"Нет"});
    }
    ASSERT_EQ(form.lvServers->topLevelItemCount(), 2);
    EXPECT_EQ(form.lvServers->topLevelItem(1)->text(0), "Филиал");
}

TEST_F(PortwardenWindow, ServerDialogMarksChangesAndKeepsUnknownMaskBits) {
    TfrmReplServerOptionsDlg dlg(nullptr);
    Replication::CReplicationParams::CServerParams p;
    p.m_Descript = "Склад";
    // 0x40 and 0x10 are bits that no box in the dialog stands for; RecvData has one.
    p.m_RecvFlags = 0x40 | 0x10 | Replication::CReplicationParams::RecvData;
    dlg.SetParams(p);
    EXPECT_EQ(dlg.windowTitle(), "Склад");
    dlg.sePort->setValue(6001);
    EXPECT_EQ(dlg.windowTitle(), "Склад*");
    dlg.sePort->setValue(p.m_Port);
    // The asterisk follows a comparison with the loaded values, not the mere fact of an edit:
    // putting the old port back removes it.
    EXPECT_EQ(dlg.windowTitle(), "Склад");
    dlg.cbRecvStats->setChecked(true);
    dlg.cbRecvData->setChecked(false);
    // Each box changes its own bit only: RecvData goes, RecvStats comes, and the two foreign bits
    // pass through untouched.
    EXPECT_EQ(dlg.GetParams().m_RecvFlags, 0x40 | 0x10 | Replication::CReplicationParams::RecvStats);
}

TEST_F(PortwardenWindow, ClearFilesCountUsesTheTypedHost) {
    ::Test::Exec("insert into ReplLastFiles (ServerAddress, CarId, LastFileId) values ('typed.host', 1, 1)");
    TfrmReplServerOptionsDlg dlg(nullptr);
    dlg.SetParams({});
    // The address is typed after SetParams and exists only in the edit field. That the row for
    // typed.host disappears shows that the button reads the field and not the loaded entry.
    dlg.edtServer->setText("typed.host");
    ::Test::CScriptedPrompt prompt;
    dlg.btnClearFilesCount->click();
    EXPECT_EQ(prompt.Messages.at(0).Caption, "Очистка счётчика файлов");
    EXPECT_EQ(::Test::Count("from ReplLastFiles"), 0);
}

TEST_F(PortwardenWindow, Screenshots) {
    Replication::CReplicationParams stored;
    Replication::CReplicationParams::CServerParams a;
    a.m_Enabled = true;
    a.m_Descript = "Центральный офис";
    a.m_Server = "10.1.0.5";
    stored.m_Servers = {a, {}};
    stored.m_Servers[1].m_Descript = "Филиал";
    Mgr->SaveUserParams(0, 2000, stored, nullptr);
    Portwarden::TfrmMain form(nullptr, Env());
    // The order must match the tabs, because the loop uses one index for both the tab and the
    // picture's name.
    const char* names[] = {"tsTCPConfig", "TabSheet2", "tsAutoUpdate"};
    for (int i = 0; i < 3; ++i) {
        form.pcConfig->setCurrentIndex(i);
        SaveScreenshot(form, std::string("Portwarden_") + names[i]);
    }
    // A child of the form, yet on the stack: declared after it, the dialog is destroyed first, so
    // the form does not delete it a second time.
    TfrmReplServerOptionsDlg dlg(&form);
    dlg.SetParams(a);
    SaveScreenshot(dlg, "TfrmReplServerOptionsDlg");
}

// Runs the built program as a separate process, so it uses neither the fixture nor its fakes. The
// binary folder comes from the environment, and the test fails at once if the variable is not set.
TEST(PortwardenProgram, AutoWithUnreachableDatabaseEndsWithAnErrorCodeAndALogLine) {
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    ::Test::CTempFolder dir("pw-auto");
    ::Test::CopyProgram(std::filesystem::path(binary) / "bin/Portwarden", dir.Path());
    // The temporary stream is closed at the end of this statement, so the ini is complete on disk
    // before the program starts.
    std::ofstream(dir / "Torvel.ini") << "[DB]\nServer=127.0.0.1/1\nAlias=/nonexistent.fdb\n";
    ServiceCtl::CSpawnRunner runner;
    std::string out;
    const ::Test::CLogLines log(dir / "Portwarden.log");
    // An unreachable database gives 2, apart from the 1 with which RunAuto reports a failed step.
    EXPECT_EQ(runner.RunOutput({dir / "Portwarden", "-auto"}, &out), 2);
    const std::string all = log.Text();
    const std::string lead =
        "Не удалось подключиться к базе данных 127.0.0.1/1:/nonexistent.fdb: сервер базы данных не отвечает.";
    ASSERT_NE(all.find("[Portwarden][E]: " + lead), std::string::npos) << all;
    ASSERT_NE(out.find("Portwarden: " + lead), std::string::npos) << out;
    // What failed and what to do, then the engine's words once, apart: printed on one line.
    const std::string logged = all.substr(all.find("[Portwarden][E]: "));
    const std::string printed = out.substr(out.find("Portwarden: "));
    // The only line break allowed is the last character, so the whole message stands on one line.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    for (const std::string& text : {printed, logged}) {
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        EXPECT_THAT(text, HasSubstr("Запустите сервер Firebird")) << text;
        const size_t engine = text.find("снова. Unable to complete network request");
        EXPECT_NE(engine, std::string::npos) << text;
        // The match starts with "снова. ", 12 bytes in UTF-8, so the engine's phrase begins at
        // engine + 12. Searching from engine + 30 starts inside that phrase and can only find a
        // second copy of it.
        EXPECT_EQ(text.find("Unable to complete network request", engine + 30), std::string::npos) << text;
    }
}

TEST_F(PortwardenWindow, RefusedUserChangeKeepsTheOldConnectionSettings) {
    Services.Installed = true;
    auto env = Env();
    // Replaces the fixture's recorder in this copy of the environment: the server turns the change
    // down.
    env.UserAdmin = [](const std::string&, const std::string&, const std::string&, const std::string&) {
        throw System::Exception("Your user name and password are not defined");
    };
    Portwarden::TfrmMain form(nullptr, env);
    form.edtPassword->setText("other");
    EXPECT_THROW(form.Ok(), System::Exception);
    // The user is changed on the server before the ini is written, so after a refusal the ini
    // still holds the password that opens the database.
    EXPECT_EQ(IniValue("DB", "Password"), ::Test::CTestDatabase::Password());
    // The exception also ends OK before its firewall step.
    EXPECT_TRUE(Fw.Calls.empty());
}

// An automatic run whose change the server refuses prints and logs the record's description and
// the engine's words apart, as one line reads them.
TEST_F(PortwardenWindow, AFailedAutoRunPrintsAndLogsTheRecordsPartsApart) {
    Services.Installed = true;
    auto env = Env({"-auto"});
    env.UserAdmin = [](const std::string&, const std::string&, const std::string&, const std::string&) {
        // The description and the engine's words are passed as separate parts; the expectations
        // below want them joined by one space.
        Except::RaiseError("Ошибка при изменении пользователя сервера.", "Your user name and password are not defined.",
                           335544472);
    };
    Portwarden::TfrmMain form(nullptr, env);
    form.edtPassword->setText("other");
    const ::Test::CLogLines log;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(form.RunAuto(), 1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Compares all that went to stderr, so an additional line or a repeated part would fail too.
    EXPECT_EQ(printed,
              "Portwarden: Ошибка при изменении пользователя сервера. Your user name and password are not defined.\n");
    EXPECT_EQ(log.Count("[Portwarden][E]: Ошибка при изменении пользователя сервера. Your user name and password are "
                        "not defined.\n"),
              1u)
        << log.Text();
}

#include "portwarden/widgets/PortwardenStart.h"
#include "tests/support/TypedKeys.h"

#include <QTabWidget>
#include <QTimeEdit>

namespace {

// Adds nothing to the fixture; it only gives the test a suite name of its own.
class TypedEntry : public PortwardenWindow {};

// The program's own start gives its pickers the typed values: the daily update time typed with
// its colons is taken whole, one no clock shows is refused with the hint.
TEST_F(TypedEntry, PortwardensStartGivesItsPickersTypedValues) {
    std::string typed;
    bool shown = false;
    // The callback receives the finished form, and the start function's own return value must be
    // 0.
    EXPECT_EQ(Portwarden::RunPortwarden(Env(), [&](Portwarden::TfrmMain& form) {
                  shown = true;
                  form.show();
                  QTimeEdit* picker = form.dtUpdateTime;
                  // Brings forward the page that holds the picker, at whatever depth, since a
                  // widget on a hidden page is not visible.
                  for (QTabWidget* tabs : form.findChildren<QTabWidget*>())
                      for (int i = 0; i < tabs->count(); ++i)
                          if (tabs->widget(i)->isAncestorOf(picker)) tabs->setCurrentIndex(i);
                  // Inside a lambda a failed ASSERT leaves only the lambda; the test goes on, and
                  // the empty text then fails the last comparison.
                  ASSERT_TRUE(picker->isVisible());
                  typed = ::Test::TypedTimes(picker);
              }),
              0);
    // Without this check, a start that never called back would be told only by the empty text.
    EXPECT_TRUE(shown);
    EXPECT_EQ(typed, "08:45:30 08:45:30 hint");
}

}  // namespace
