// The users dialog and the user parameters dialog offscreen, on a fixture database, with a
// stand-in main window whose tagged actions are the grantable functions.
#include "station/admin/widgets/f_UserParamsDlg.h"
#include "station/admin/widgets/f_UsersDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/PasswordHash.h"
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"
#include "tests/admindlg/AdminFixture.h"
#include "tests/support/ActiveModal.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "tests/support/LaidOutRows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Secure::CUser;

// The main window as the users dialog sees it: a few tagged actions and an untagged one.
class CStandInMain : public QMainWindow {
public:
    // Builds the input for the list of grantable functions. The dialog reads the dynamic
    // properties Tag and Category together with the caption. Tag 0 marks an action that cannot be
    // granted, and the "&" in a caption must not reach the list.
    CStandInMain() {
        struct {
            int tag;
            const char* category;
            const char* caption;
        } const actions[] = {{1, "Графики", "Уровень топлива"},
                             {302, "Настройки", "Пользователи"},
                             {0, "Справка", "О программе..."},
                             {701, "Справочники", "Населённые пункты"},
                             {203, "Машина", "&Удалить"}};
        QMenu* menu = menuBar()->addMenu("x");
        for (const auto& a : actions) {
            // The window is the parent and so deletes the action; the menu merely shows it.
            auto* action = new QAction(QString::fromUtf8(a.caption), this);
            action->setProperty("Tag", a.tag);
            action->setProperty("Category", QString::fromUtf8(a.category));
            menu->addAction(action);
        }
    }
};

// First-column texts of the top-level rows, from top to bottom, so a comparison checks the order
// as well as the content.
std::vector<std::string> Texts(const QTreeWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
    return texts;
}

// Returns the first row whose first column equals the text. A missing row records a failure
// without ending the test, and the result is then null.
QTreeWidgetItem* Item(const QTreeWidget* list, const std::string& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == text) return list->topLevelItem(i);
    ADD_FAILURE() << "no item " << text;
    return nullptr;
}

// Does nothing further when the row is missing, since Item has already reported that.
void Check(const QTreeWidget* list, const std::string& text, bool on) {
    if (QTreeWidgetItem* item = Item(list, text)) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Number of updates made to rows of Users since SetUp, counted by the trigger created there. An
// insert does not add to it, which lets tests tell a new user from a rewritten one.
int UpdatesOfUsers() {
    return std::stoi(::Test::Scalar("select count(*) from UsersUpdates"));
}

// Starts each test with the first administrator (id 0) as the only user, no stored parameters and
// an empty update log. Tests then add users through AddUser, drive the dialogs through runner
// callbacks in place of modal loops, and read the results back from the database.
class UsersDlgTest : public AdminTest::CAdminFixture {
protected:
    void SetUp() override {
        AdminTest::CAdminFixture::SetUp();
        // Made when absent, because a second create would fail. The name is looked up in capitals,
        // as Firebird keeps unquoted names that way.
        if (::Test::Count("from rdb$relations where rdb$relation_name = 'USERSUPDATES'") == 0) {
            ::Test::Exec("create table UsersUpdates (UserId integer)");
            ::Test::Exec(
                "create trigger UsersUpdated for Users after update as begin "
                "insert into UsersUpdates (UserId) values (new.IDs); end");
        }
        ::Test::Exec("delete from Users where IDs > 0");
        ::Test::Exec("delete from UserParams");
        ::Test::Exec("delete from UsersUpdates");
        // Three reports, the middle one with its hidden flag set. Id 508 must neither be listed
        // nor be kept among a user's rights.
        TfrmUserParamsDlg::SetReportSource([] {
            return std::vector<TfrmUserParamsDlg::CReportItem>{
                {501, "Заправки и сливы", false}, {508, "Скрытый", true}, {502, "Остановки", false}};
        });
    }
    void TearDown() override {
        // The source is static and would otherwise stay in force for whatever runs next.
        TfrmUserParamsDlg::SetReportSource(nullptr);
        AdminTest::CAdminFixture::TearDown();
    }

    // Stores a user directly, without the dialog, and returns it with the id that InsertItem gave
    // it; tests use that id for selecting and for queries.
    static CUser AddUser(const std::string& login, const std::string& last, std::set<int> rights = {1}) {
        CUser user;
        user.SetLogin(login);
        user.SetName("Иван", "Иванович", last);
        // Gives 129. The bit 128 is the one behind "Вход в программу", as the test that adds a
        // user shows.
        user.SetAccessWord(128 | 1);
        user.SetExecuteRights(rights);
        // Date and time are added as day numbers to reach the last millisecond of 31.12.2030. A
        // later test checks that this time of day survives a dialog that edits the date.
        user.SetReplValid(
            System::TDateTime(Helper::EncodeDate(2030, 12, 31).Val + Helper::EncodeTime(23, 59, 59, 999).Val));
        user.SetPassword("stored-password");
        Secure::CUsersList list(-1);
        list.InsertItem(user);
        return user;
    }
    // Finds the row by the user id, which is kept as a pointer-sized value under role 0x0100
    // (Qt::UserRole). An earlier selection is not cleared here, so tests that change rows call
    // clearSelection first.
    static void SelectRow(TfrmUsersDlg& dlg, int id) {
        for (int i = 0; i < dlg.lvUsers->topLevelItemCount(); ++i)
            if (dlg.lvUsers->topLevelItem(i)->data(0, 0x0100).value<void*>() ==
                reinterpret_cast<void*>(std::intptr_t(id)))
                dlg.lvUsers->topLevelItem(i)->setSelected(true);
    }
    // The stored text, "<none>" without a row.
    static std::string Param(int user, int idx) {
        const std::string where =
            " from UserParams where UserId = " + std::to_string(user) + " and ParamIdx = " + std::to_string(idx);
        // Counting first separates a missing row from one that holds an empty text.
        if (::Test::Count(where) == 0) return "<none>";
        return ::Test::Scalar("select ParamValue" + where);
    }

    CStandInMain m_Main;
};

TEST_F(UsersDlgTest, OpensWithNoSelectionAndChangeDoesNothing) {
    AddUser("petrov", "Петров");
    AddUser("sidorov", "Сидоров");
    TfrmUsersDlg dlg(&m_Main);
    int runs = 0;
    // The comma expression counts the call and then returns Accepted. The runner takes the place
    // of the modal loop, so nothing blocks.
    dlg.SetParamsRunner([&](TfrmUserParamsDlg&) { return ++runs, QDialog::Accepted; });
    // Rows come in login order. Column 1 holds the last name and column 3 the patronymic.
    EXPECT_EQ(Texts(dlg.lvUsers), (std::vector<std::string>{"admin", "petrov", "sidorov"}));
    EXPECT_EQ(dlg.lvUsers->topLevelItem(1)->text(1).toStdString(), "Петров");
    EXPECT_EQ(dlg.lvUsers->topLevelItem(1)->text(3).toStdString(), "Иванович");
    EXPECT_TRUE(dlg.lvUsers->selectedItems().isEmpty());
    EXPECT_FALSE(dlg.actRemove->isEnabled());
    EXPECT_FALSE(dlg.actChange->isEnabled());
    // A disabled action ignores trigger(). The two direct calls after it bypass the action, so the
    // handlers themselves must cope with an empty selection.
    dlg.actChange->trigger();
    dlg.lvUsersDblClick();
    dlg.actChangeExecute();
    EXPECT_EQ(runs, 0);
    SelectRow(dlg, 0);
    EXPECT_TRUE(dlg.actRemove->isEnabled());
    EXPECT_TRUE(dlg.actChange->isEnabled());
    dlg.lvUsers->clearSelection();
    EXPECT_FALSE(dlg.actChange->isEnabled());
    // A login and the surname after it read as two words: a space at least between them (on
    // screen, where the last column takes the rest of the width).
    dlg.show();
    // Lets the layout settle, since column widths are final only after the events of showing the
    // window.
    QApplication::processEvents();
    EXPECT_EQ(::Test::CutTexts(*dlg.lvUsers, 200, dlg.lvUsers->fontMetrics().horizontalAdvance(' ')),
              std::vector<std::string>{});
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmUsersDlg");

    // As a person does it: Ctrl+Enter and a double click change nothing without a selection,
    // and open the selected user with one.
    dlg.show();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    // Simulated keys need an active window; the test stops here if it does not become one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.SetParamsRunner([&](TfrmUserParamsDlg& p) {
        ++runs;
        EXPECT_EQ(p.edtLogin->text().toStdString(), "petrov");
        return QDialog::Rejected;
    });
    QTest::keyClick(dlg.lvUsers, Qt::Key_Return, Qt::ControlModifier);
    // Aims 40 pixels above the lower edge of the list, well below the three rows, so the double
    // click hits empty space.
    QTest::mouseDClick(dlg.lvUsers->viewport(), Qt::LeftButton, {}, QPoint(5, dlg.lvUsers->height() - 40));
    EXPECT_EQ(runs, 0);
    const QRect row = dlg.lvUsers->visualItemRect(dlg.lvUsers->topLevelItem(1));
    QTest::mouseClick(dlg.lvUsers->viewport(), Qt::LeftButton, {}, row.center());
    // The selection must carry the stored id, not the row number.
    EXPECT_EQ(dlg.SelectedId(), std::stoi(::Test::Scalar("select IDs from Users where Login = 'petrov'")));
    QTest::keyClick(dlg.lvUsers, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    QTest::mouseDClick(dlg.lvUsers->viewport(), Qt::LeftButton, {}, row.center());
    // One run from Ctrl+Enter and one from the double click.
    EXPECT_EQ(runs, 2);
    // Both runs were rejected, so the user's row must not have been written.
    EXPECT_EQ(UpdatesOfUsers(), 0);
}

TEST_F(UsersDlgTest, AddStoresTheUserAndSelectsTheNewRow) {
    AddUser("petrov", "Петров");
    TfrmUsersDlg dlg(&m_Main);
    // The callback does what a person would do in the open dialog; returning Accepted stands for
    // pressing OK.
    dlg.SetParamsRunner([](TfrmUserParamsDlg& p) {
        p.edtLogin->setText("aaa-new");
        p.edtLast->setText("Новиков");
        p.edtFirst->setText("Пётр");
        p.edtPassword->setText("пароль-1");
        Check(p.lvRights, "Вход в программу", true);
        Check(p.lvActions, "Графики\\Уровень топлива", true);
        Check(p.lvActions, "Отчёты\\Остановки", true);
        p.cbUserMessage->setChecked(true);
        // Index 2 is stored as 180 in parameter 2303, checked below.
        p.cbMessagePeriod->setCurrentIndex(2);
        p.mmUserMessage->setPlainText("строка 1\nстрока 2");
        return QDialog::Accepted;
    });
    dlg.actAddExecute();
    const int id = std::stoi(::Test::Scalar("select IDs from Users where Login = 'aaa-new'"));
    EXPECT_GT(id, 0);
    // The rows are rebuilt after the add, so the selection has to be found again by the new id.
    ASSERT_EQ(dlg.SelectedId(), id);
    EXPECT_EQ(dlg.lvUsers->selectedItems().front()->text(0).toStdString(), "aaa-new");
    CUser stored = *Secure::CUsersList::LoadUser(id);
    EXPECT_EQ(stored.FullName(), "Новиков Пётр");
    EXPECT_TRUE(stored.IsAccess(128));
    // Rights that were not ticked must stay off; AddUser would have set this bit.
    EXPECT_FALSE(stored.IsAccess(1));
    // 1 is the tag of the ticked menu action and 502 the id of the ticked report: both kinds share
    // one set.
    EXPECT_EQ(stored.ExecuteRights(), (std::set<int>{1, 502}));
    EXPECT_TRUE(Secure::VerifyPassword(
        ::Test::Scalar("select PasswordHash from Users where IDs = " + std::to_string(id)), "пароль-1"));
    // The edit separates lines with \n, while the stored text uses \r\n.
    EXPECT_EQ(Param(id, 2301), "строка 1\r\nстрока 2");
    EXPECT_EQ(Param(id, 2303), "180");
    // A new user's untouched replication message has no period chosen: stored as off (0).
    EXPECT_EQ(Param(id, 2403), "0");
    // The car filter was not opened, so no row is stored for it.
    EXPECT_EQ(Param(id, 1601), "<none>");
    // The user is written by one insert; an update right after it would be counted here.
    EXPECT_EQ(UpdatesOfUsers(), 0);
}

// After each add the list holds exactly the stored users in login order with the new one
// selected, wherever its login sorts; no busy cursor is left over the modal dialogs.
TEST_F(UsersDlgTest, AddedUserIsListedAtOnceUnderTheArrowCursor) {
    AddUser("petrov", "Петров");
    AddUser("sidorov", "Сидоров");
    TfrmUsersDlg dlg(&m_Main);
    // The logins sort between the old rows, at the end, before "admin" and, being Cyrillic, at a
    // place that depends on the database.
    for (const char* login : {"kuznetsov", "zaitsev", "abramov", "Иванов"}) {
        SCOPED_TRACE(login);
        std::vector<bool> busy;  // over the parameters dialog, then over the car filter dialog
        // Qt returns null when no override cursor is set.
        auto isBusy = [] { return QApplication::overrideCursor() != nullptr; };
        dlg.SetParamsRunner([&](TfrmUserParamsDlg& p) {
            busy.push_back(isBusy());
            p.SetFilterRunner([&](TfrmCarFilterOptionsDlg&) {
                busy.push_back(isBusy());
                return QDialog::Rejected;
            });
            // Opens the filter dialog from inside the parameters dialog, so the second check is
            // made two dialogs deep.
            p.btnCarFilterClick();
            p.edtLogin->setText(QString::fromUtf8(login));
            p.edtLast->setText("Новый");
            return QDialog::Accepted;
        });
        dlg.actAddExecute();
        // Two entries are expected, so a runner that was not called fails here too.
        EXPECT_EQ(busy, (std::vector<bool>{false, false}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The order is asked of the database and not written out, since the server decides how
        // mixed alphabets sort.
        EXPECT_EQ(Texts(dlg.lvUsers), ::Test::Column("select Login from Users order by Login, IDs"));
        const int id = std::stoi(::Test::Scalar(std::string("select IDs from Users where Login = '") + login + "'"));
        EXPECT_EQ(dlg.SelectedId(), id);
        ASSERT_EQ(dlg.lvUsers->selectedItems().size(), 1);
        EXPECT_EQ(dlg.lvUsers->selectedItems().front()->text(0).toStdString(), login);
    }
}

TEST_F(UsersDlgTest, FilterOrMessageOnlyChangeStoresParamsWithoutUpdateDB) {
    const CUser user = AddUser("petrov", "Петров");
    TfrmUsersDlg dlg(&m_Main);
    SelectRow(dlg, user.Id());
    dlg.SetParamsRunner([](TfrmUserParamsDlg& p) {
        // The filter dialog gets a runner of its own, set before btnCarFilterClick opens it.
        p.SetFilterRunner([](TfrmCarFilterOptionsDlg& f) {
            f.cbName->setEditText(QString::fromUtf8("Газ*"));
            return QDialog::Accepted;
        });
        p.btnCarFilterClick();
        p.cbReplMessage->setChecked(true);
        p.mmReplMessage->setPlainText("Срок репликации истёк");
        return QDialog::Accepted;
    });
    dlg.actChangeExecute();
    // Message and filter live in UserParams, so saving them must not touch the row in Users.
    EXPECT_EQ(UpdatesOfUsers(), 0);
    EXPECT_EQ(Param(user.Id(), 1601), "Газ*");
    EXPECT_EQ(Param(user.Id(), 2401), "Срок репликации истёк");
    EXPECT_EQ(Param(user.Id(), 2403), "1");  // the default record's period 1 stays selected
    // The user message was left alone, so it gets no row, unlike the replication message that was
    // edited.
    EXPECT_EQ(Param(user.Id(), 2301), "<none>");
    EXPECT_EQ(dlg.SelectedId(), user.Id());

    // A changed name is written, once.
    dlg.SetParamsRunner([](TfrmUserParamsDlg& p) {
        p.edtSecond->setText("Петрович");
        return QDialog::Accepted;
    });
    dlg.actChangeExecute();
    // The count was 0 after the first change, so this is one write for one changed name.
    EXPECT_EQ(UpdatesOfUsers(), 1);
    EXPECT_EQ(Secure::CUsersList::LoadUser(user.Id())->SecondName(), "Петрович");
    // The password stays: the edit was never touched.
    EXPECT_TRUE(Secure::VerifyPassword(
        ::Test::Scalar("select PasswordHash from Users where IDs = " + std::to_string(user.Id())), "stored-password"));
}

TEST_F(UsersDlgTest, RemovingAsksAndSelectsTheNeighbour) {
    const CUser a = AddUser("b-user", "Б");
    const CUser b = AddUser("c-user", "В");
    TfrmUsersDlg dlg(&m_Main);
    ::Test::CScriptedPrompt prompt;

    // No keeps the user.
    prompt.Answers = {Helper::IDNO};
    SelectRow(dlg, b.Id());
    dlg.actRemoveExecute();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    // The question names the user as last name, first name and patronymic, not by login.
    EXPECT_EQ(prompt.Messages[0].Text, "Вы уверены, что хотите удалить В Иван Иванович ?");
    EXPECT_EQ(prompt.Messages[0].Caption, "Удаление");
    EXPECT_EQ(::Test::Count("from Users where IDs = " + std::to_string(b.Id())), 1);

    // The last row: the one before it is selected.
    prompt.Answers = {Helper::IDYES};
    // The refused removal left the selection on "c-user", so the same row is asked about again.
    dlg.actRemoveExecute();
    EXPECT_EQ(::Test::Count("from Users where IDs = " + std::to_string(b.Id())), 0);
    EXPECT_EQ(Texts(dlg.lvUsers), (std::vector<std::string>{"admin", "b-user"}));
    // The rows were admin, b-user and c-user. With the last one gone there is none after it, so
    // the selection moves up to b-user.
    EXPECT_EQ(dlg.SelectedId(), a.Id());

    // The first administrator stays.
    prompt.Messages.clear();
    // Needed because SelectRow adds to a selection and b-user is still selected.
    dlg.lvUsers->clearSelection();
    SelectRow(dlg, 0);
    dlg.actRemoveExecute();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Этого пользователя запрещено удалять");
    // 0xF0 covers the icon bits of the message box flags; the button bits are left out of the
    // comparison.
    EXPECT_EQ(prompt.Messages[0].Flags & 0xF0, Helper::MB_ICONWARNING);
    EXPECT_EQ(::Test::Count("from Users where IDs = 0"), 1);

    // A middle row: the one after it.
    const CUser c = AddUser("a-user", "А");
    // "a-user" was stored without the dialog, so the list must be read again before its row can be
    // selected.
    dlg.RefreshList(0);
    prompt.Answers = {Helper::IDYES};
    dlg.actRemoveExecute();  // admin: refused again, no question
    dlg.lvUsers->clearSelection();
    SelectRow(dlg, c.Id());
    // Set once more so that the removal of "a-user" surely has a Yes to take.
    prompt.Answers = {Helper::IDYES};
    dlg.actRemoveExecute();
    EXPECT_EQ(dlg.SelectedId(), 0);  // "admin" follows "a-user" in login order
}

TEST_F(UsersDlgTest, RemovingTheOnlyRowLeavesNoSelection) {
    // Only one row: the administrator moved out of the way for this test.
    ::Test::Exec("delete from UserRights where UserId = 0");
    ::Test::Exec("update Users set IDs = 999 where IDs = 0");
    {
        // The administrator carries id 999 here because id 0 may not be removed. The inner scope
        // closes the dialog before the user with id 0 is put back for the tests that follow.
        TfrmUsersDlg dlg(&m_Main);
        ::Test::CScriptedPrompt prompt;
        SelectRow(dlg, 999);
        dlg.actRemoveExecute();
        // With no neighbour on either side, the selection must end up empty and the actions must
        // follow it.
        EXPECT_EQ(dlg.lvUsers->topLevelItemCount(), 0);
        EXPECT_TRUE(dlg.lvUsers->selectedItems().isEmpty());
        EXPECT_FALSE(dlg.actRemove->isEnabled());
    }
    ::Test::Exec("insert into Users (IDs, Login, Access) values (0, 'admin', 255)");
    ::Test::Exec("insert into UserRights (UserId, RightId) values (0, 302)");
}

TEST_F(UsersDlgTest, NewUserDialogShowsDefaults) {
    // SetUser is not called, which is what makes this a dialog for a new user.
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Добавить нового пользователя");
    for (QLineEdit* e : {dlg.edtLogin, dlg.edtLast, dlg.edtFirst, dlg.edtSecond, dlg.edtPassword})
        EXPECT_TRUE(e->text().isEmpty());
    // A new user has no password to keep: the edit does not say one stays unchanged.
    EXPECT_EQ(dlg.edtPassword->placeholderText().toStdString(), "");
    EXPECT_EQ(dlg.dtReplTime->date(), QDate(2099, 1, 1));
    EXPECT_EQ(Texts(dlg.lvRights),
              (std::vector<std::string>{"Вход в программу", "Администрирование", "Изменение данных", "Удаление данных",
                                        "Добавление машины", "Изменение машины", "Удаление машины", "Репликация"}));
    // Each entry is the category, a backslash and the caption, and the list is sorted. The action
    // with tag 0 and the hidden report 508 are absent, "&Удалить" has lost its "&", and the
    // reports stand under "Отчёты".
    EXPECT_EQ(Texts(dlg.lvActions), (std::vector<std::string>{"Графики\\Уровень топлива", "Машина\\Удалить",
                                                              "Настройки\\Пользователи", "Отчёты\\Заправки и сливы",
                                                              "Отчёты\\Остановки", "Справочники\\Населённые пункты"}));
    for (int i = 0; i < dlg.lvActions->topLevelItemCount(); ++i)
        EXPECT_EQ(dlg.lvActions->topLevelItem(i)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(dlg.cbMessagePeriod->isEnabled());
    EXPECT_FALSE(dlg.mmReplMessage->isEnabled());
    const CUser built = dlg.User();
    // Without a typed password there must be no hash, not the hash of an empty text.
    EXPECT_TRUE(built.NewPasswordHash().empty());
    // -1 marks a user that has no id from the database yet.
    EXPECT_EQ(built.Id(), -1);
}

// Loads a user with a stored filter and message, changes nothing and expects no difference. A
// false difference here would write to the database and put an asterisk in the title on merely
// opening the dialog.
TEST_F(UsersDlgTest, UnchangedUserGivesAnEqualUserAndNoChangedMaps) {
    const CUser user = AddUser("petrov", "Петров", {1, 501});
    Car::CCarFilter stored;
    stored.SetDateMode(2);
    stored.SetSubDate(5);
    stored.SetNamePattern("Газ*");
    // Stored as a block from 1600 on. Without a stored filter the check below would merely compare
    // two defaults.
    Config::CConfigMgr::Instance().SetUserParams(user.Id(), 1600, stored.Params(), nullptr);
    {  // stored before by this dialog: a message switched off at "Каждый час"
        TfrmUserParamsDlg dlg(nullptr, &m_Main);
        dlg.SetUser(user);
        dlg.cbUserMessage->setChecked(false);
        // Index 1 means 60, and the cleared box turns the sign: -60 is stored. The sign holds on
        // or off, so the chosen period is remembered while the message is off.
        dlg.cbMessagePeriod->setCurrentIndex(1);
        dlg.mmUserMessage->setPlainText("Привет");
        bool changed = false;
        Config::CConfigMgr::Instance().SetUserParams(user.Id(), 2300, dlg.UserMessageParams(changed), nullptr);
        EXPECT_TRUE(changed);
        EXPECT_EQ(Param(user.Id(), 2303), "-60");
    }
    // Read back from the database, so the comparison below includes whatever storing and loading
    // do to the values.
    const CUser loaded = *Secure::CUsersList::LoadUser(user.Id());
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    dlg.SetUser(loaded);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Петров Иван Иванович");
    EXPECT_FALSE(dlg.cbUserMessage->isChecked());
    EXPECT_EQ(dlg.cbMessagePeriod->currentIndex(), 1);
    EXPECT_EQ(dlg.dtReplTime->date(), QDate(2030, 12, 31));
    EXPECT_TRUE(dlg.edtPassword->text().isEmpty());
    EXPECT_EQ(dlg.edtPassword->placeholderText().toStdString(), "не изменяется");
    EXPECT_FALSE(dlg.PasswordChanged());
    EXPECT_FALSE(dlg.User() != loaded);
    // All three start as true, so a call that left its flag alone would fail the checks.
    bool filter = true, message = true, repl = true;
    dlg.CarFilterParams(filter);
    dlg.UserMessageParams(message);
    dlg.ReplMessageParams(repl);
    EXPECT_FALSE(filter);
    EXPECT_FALSE(message);
    EXPECT_FALSE(repl);

    // Typing the name back and forth leaves no asterisk; a real change shows one.
    dlg.edtFirst->setText("Иван!");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Петров Иван Иванович*");
    dlg.edtFirst->setText("Иван");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Петров Иван Иванович");

    // A car filter equal to the old one changes nothing.
    dlg.SetFilterRunner([](TfrmCarFilterOptionsDlg&) { return QDialog::Accepted; });
    // The filter dialog is accepted without edits, so the result passes through its controls and
    // must still equal the stored filter.
    dlg.btnCarFilterClick();
    dlg.CarFilterParams(filter);
    EXPECT_FALSE(filter);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Петров Иван Иванович");
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmUserParamsDlg");
}

TEST_F(UsersDlgTest, PasswordEditNeverStoresAsterisksOrAnEmptyPassword) {
    const CUser user = AddUser("petrov", "Петров");
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    dlg.SetUser(*Secure::CUsersList::LoadUser(user.Id()));
    dlg.edtPassword->setText("abc");
    dlg.edtPassword->clear();
    // The flag says that the edit was touched, not that a new password exists; the hash decides
    // whether one is stored.
    EXPECT_TRUE(dlg.PasswordChanged());
    EXPECT_TRUE(dlg.User().NewPasswordHash().empty());  // erased: the stored password stays
    dlg.edtPassword->setText("abc");
    const CUser built = dlg.User();
    EXPECT_TRUE(Secure::VerifyPassword(built.NewPasswordHash(), "abc"));
    // Guards against mask characters in front of the typed text becoming part of the password.
    EXPECT_FALSE(Secure::VerifyPassword(built.NewPasswordHash(), "********abc"));
}

TEST_F(UsersDlgTest, FirstAdministratorKeepsAdministration) {
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    dlg.SetUser(*Secure::CUsersList::LoadUser(0));
    // Both boxes are cleared, but for user 0 the administration bit (32) is put back, while the
    // replication bit (64) goes as asked. Without this exception nobody might be left to manage
    // the users.
    Check(dlg.lvRights, "Администрирование", false);
    Check(dlg.lvRights, "Репликация", false);
    const CUser built = dlg.User();
    EXPECT_TRUE(built.IsAccess(32));
    EXPECT_FALSE(built.IsAccess(64));
}

TEST_F(UsersDlgTest, InvisibleReportDropsItsIdAndDayEndIsKept) {
    // 508 is a hidden report and 9999 belongs to nothing in the list. Rights are rebuilt from the
    // ticked rows, so both drop out and {1, 501} remains.
    const CUser user = AddUser("petrov", "Петров", {1, 508, 501, 9999});
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    dlg.SetUser(*Secure::CUsersList::LoadUser(user.Id()));
    EXPECT_EQ(Item(dlg.lvActions, "Отчёты\\Заправки и сливы")->checkState(0), Qt::Checked);
    const CUser built = dlg.User();
    EXPECT_EQ(built.ExecuteRights(), (std::set<int>{1, 501}));
    // The control shows a date only, so the time 23:59:59.999 has to come from the dialog; at
    // midnight the last day would be lost.
    const auto parts = Helper::DecodeDateTime(built.ReplValid());
    EXPECT_EQ(parts.Year, 2030);
    EXPECT_EQ(parts.Month, 12);
    EXPECT_EQ(parts.Day, 31);
    EXPECT_EQ(parts.Hour, 23);
    EXPECT_EQ(parts.Minute, 59);
    EXPECT_EQ(parts.Second, 59);
    EXPECT_EQ(parts.Millisecond, 999);
}

TEST_F(UsersDlgTest, PeriodZeroReopensCheckedWithNoPeriod) {
    const CUser user = AddUser("petrov", "Петров");
    {
        TfrmUserParamsDlg dlg(nullptr, &m_Main);
        dlg.SetUser(user);
        dlg.mmUserMessage->setPlainText("текст");
        // With no period chosen the stored number is 0, which has no sign to hold "off". It
        // therefore reopens as switched on with an empty period.
        dlg.cbMessagePeriod->setCurrentIndex(-1);  // box cleared, no period chosen
        bool changed = false;
        Config::CConfigMgr::Instance().SetUserParams(user.Id(), 2300, dlg.UserMessageParams(changed), nullptr);
    }
    EXPECT_EQ(Param(user.Id(), 2303), "0");
    TfrmUserParamsDlg dlg(nullptr, &m_Main);
    dlg.SetUser(user);
    EXPECT_TRUE(dlg.cbUserMessage->isChecked());
    EXPECT_EQ(dlg.cbMessagePeriod->currentIndex(), -1);
    EXPECT_TRUE(dlg.mmUserMessage->isEnabled());
}

}  // namespace

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/DB/Transaction.h"

#include <atomic>
#include <future>
#include <thread>

namespace {

// Another station stores a user in a transaction of its own connection. While that stays open
// the dialog's add neither waits for it nor shows the uncommitted row; once it commits, the
// next add lists it: the list is read afresh after each add, never from a read begun earlier.
TEST_F(UsersDlgTest, AddListsWhatOtherStationsCommittedAndNothingElse) {
    AddUser("petrov", "Петров");
    TfrmUsersDlg dlg(&m_Main);
    // A two-way handshake: stored tells the test that the row is written but uncommitted, and
    // commit lets the other station finish. No sleeping is needed.
    std::promise<void> stored, commit;
    std::atomic<bool> failed{false};
    std::thread station([&] {
        // Remembers whether stored was already set, because setting a promise twice throws.
        bool signalled = false;
        try {
            // Taken inside the thread, so this station works on a connection of its own and not on
            // the dialog's.
            DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
            DB::CTransactionPtr open = connection->WriteTransaction();
            CUser user;
            user.SetLogin("station-b");
            user.SetName("Пётр", "", "Другой");
            Secure::CUsersList(-1).InsertItem(user);  // a savepoint of the open transaction
            stored.set_value();
            signalled = true;
            // Holds the transaction open while the dialog does its first add.
            commit.get_future().wait();
            open->Commit();
        } catch (...) {
            failed = true;
            // A failure before the signal must still release the test, which would otherwise wait
            // for ever.
            if (!signalled) stored.set_value();
        }
        // Closes the connections that belong to this thread before it ends.
        DB::CConnectionPool::Instance().CloseThreadConnections(DB::CConnectionPool::Instance().ThreadKey());
    });
    // Whatever fails below, the other station finishes and is joined.
    struct CJoin {
        // Covers the early return of a failed ASSERT. Destroying a joinable std::thread ends the
        // process, so this object is declared after the thread and the promises and is destroyed
        // before them.
        std::promise<void>& Commit;
        std::thread& Thread;
        ~CJoin() {
            // On the normal path the test has set commit and joined, so the promise is not set a
            // second time.
            if (!Thread.joinable()) return;
            Commit.set_value();
            Thread.join();
        }
    } join{commit, station};
    stored.get_future().wait();
    // An atomic is read here because the other thread may still be running.
    ASSERT_FALSE(failed);
    const auto addAs = [&](const char* login) {
        dlg.SetParamsRunner([login](TfrmUserParamsDlg& p) {
            p.edtLogin->setText(QString::fromUtf8(login));
            p.edtLast->setText("Новый");
            return QDialog::Accepted;
        });
        dlg.actAddExecute();
    };
    addAs("kuznetsov");
    // "station-b" is stored but uncommitted, so it must be absent. That the add returned at all
    // shows it did not wait for the open transaction.
    EXPECT_EQ(Texts(dlg.lvUsers), (std::vector<std::string>{"admin", "kuznetsov", "petrov"}));
    commit.set_value();
    // Joining makes sure the commit is finished before the next add reads the list.
    station.join();
    ASSERT_FALSE(failed);
    addAs("zaitsev");
    EXPECT_EQ(Texts(dlg.lvUsers), (std::vector<std::string>{"admin", "kuznetsov", "petrov", "station-b", "zaitsev"}));
    ASSERT_EQ(dlg.lvUsers->selectedItems().size(), 1);
    EXPECT_EQ(dlg.lvUsers->selectedItems().front()->text(0).toStdString(), "zaitsev");
}

}  // namespace

namespace {

// With more users than the list shows at once, the added one is scrolled into view wherever
// its login sorts, in a dialog on screen.
TEST_F(UsersDlgTest, AddedUserIsScrolledIntoViewOfALongList) {
    for (int i = 0; i < 30; ++i) {
        char login[16];
        // Two digits with a leading zero make the logins m00 to m29 sort in number order.
        std::snprintf(login, sizeof login, "m%02d", i);
        AddUser(login, "Водитель");
    }
    TfrmUsersDlg dlg(&m_Main);
    // Too low to show thirty rows at once, so scrolling is really needed.
    dlg.resize(600, 300);
    dlg.show();
    QApplication::processEvents();
    // The three land at the bottom, at the top and in the middle, "m15a" between m15 and m16, so
    // the view has to move both down and up.
    for (const char* login : {"zz-last", "aa-first", "m15a"}) {
        SCOPED_TRACE(login);
        dlg.SetParamsRunner([login](TfrmUserParamsDlg& p) {
            p.edtLogin->setText(QString::fromUtf8(login));
            p.edtLast->setText("Новый");
            return QDialog::Accepted;
        });
        dlg.actAddExecute();
        // Layout and scrolling may be delayed until events are handled, so the position is
        // measured after that.
        QApplication::processEvents();
        ASSERT_EQ(dlg.lvUsers->selectedItems().size(), 1);
        QTreeWidgetItem* item = dlg.lvUsers->selectedItems().front();
        EXPECT_EQ(item->text(0).toStdString(), login);
        // The whole row must lie inside the viewport; one cut off at an edge does not count.
        EXPECT_TRUE(dlg.lvUsers->viewport()->rect().contains(dlg.lvUsers->visualItemRect(item)))
            << "row at y " << dlg.lvUsers->visualItemRect(item).y() << " of a viewport "
            << dlg.lvUsers->viewport()->height() << " high";
        // If the dialog suspends repainting while it fills the list, it must be on again
        // afterwards or the new row would not be drawn.
        EXPECT_TRUE(dlg.lvUsers->updatesEnabled());
        EXPECT_TRUE(dlg.lvUsers->viewport()->updatesEnabled());
    }
}

}  // namespace

#include "tests/support/EnterOnQuestions.h"

namespace {

class DeletionDefaults : public UsersDlgTest {};

// A stray Enter on the question before a user is removed keeps the user.
TEST_F(DeletionDefaults, EnterOnTheUserQuestionKeepsTheUser) {
    const CUser user = AddUser("c-user", "В");
    TfrmUsersDlg dlg(&m_Main);
    dlg.show();
    SelectRow(dlg, user.Id());
    {
        ::Test::CEnterOnQuestions enter;
        // The question is answered by the Enter helper, not by a scripted reply, so the result
        // depends on which button is the default.
        dlg.actRemoveExecute();
        // Makes sure the question did appear; otherwise the user would also survive because
        // nothing was asked.
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить В Иван Иванович ?"});
    }
    EXPECT_EQ(::Test::Count("from Users where IDs = " + std::to_string(user.Id())), 1);
    EXPECT_EQ(dlg.SelectedId(), user.Id());
}

}  // namespace

namespace {

class ListsAfterChange : public UsersDlgTest {};

// The rows the list lays out in its viewport, top to bottom: each login, marked when selected.
std::vector<std::string> LaidOutUsers(QTreeWidget* list) {
    // Reads the laid-out rows and not the items, so a row that is in the model but not yet placed
    // by the view is missing here.
    std::vector<std::string> rows;
    for (const QModelIndex& login : ::Test::LaidOutRows(list))
        rows.push_back(login.data().toString().toStdString() +
                       (list->selectionModel()->isSelected(login) ? " (selected)" : ""));
    return rows;
}

// Key by key into a field, Cyrillic letters too.
void Type(QWidget* field, const char* text) {
    // Characters go out as text with an unknown key code, because Cyrillic letters have no Qt key
    // of their own to press.
    field->setFocus(Qt::TabFocusReason);
    for (const QChar c : QString::fromUtf8(text))
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// What the window's backing store holds over the list's rows, against what the list paints now.
bool RowsPaintedAsLaidOut(QTreeWidget* list) {
    QWidget* viewport = list->viewport();
    // Stops at the lower edge of the last row, leaving the empty area out of the comparison. The
    // list must not be empty, as the last item is used here.
    const QRect rows(0, 0, viewport->width(),
                     list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1)).bottom() + 1);
    // grabWindow counts from the window's corner, so the viewport's place in the window is needed.
    const QPoint at = viewport->mapTo(list->window(), QPoint(0, 0));
    const QImage painted = list->window()
                               ->screen()
                               ->grabWindow(list->window()->winId(), at.x(), at.y(), rows.width(), rows.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    // grab() makes the viewport paint afresh, while the screen picture shows what was painted
    // before. Both are brought to one pixel format, or equal pictures could compare as different.
    return painted == viewport->grab(rows).toImage().convertToFormat(QImage::Format_RGB32);
}

// An administrator adds a user as a person does: Ctrl+Insert in the list, the fields typed, Enter
// on the parameters dialog. The list shows the new user at once, among the others in login
// order, selected, as laid out and painted; no new opening of the dialog is needed.
TEST_F(ListsAfterChange, AUserAddedWithTheKeysIsListedSelected) {
    AddUser("petrov", "Петров");
    AddUser("sidorov", "Сидоров");
    TfrmUsersDlg dlg(&m_Main);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_EQ(LaidOutUsers(dlg.lvUsers), (std::vector<std::string>{"admin", "petrov", "sidorov"}));
    bool entered = false;
    // The key press that opens the parameters dialog does not return until that dialog closes, so
    // the typing has to come from a timer inside its event loop.
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* params = qobject_cast<TfrmUserParamsDlg*>(::Test::ActiveModal());
        // Ticks before the dialog is up, or while some other window is modal, are passed over.
        if (!params) return;
        // Stopped before the typing starts, so that a further tick cannot type into the fields
        // again.
        person.stop();
        Type(params->edtLogin, "kuznetsov");
        Type(params->edtLast, "Кузнецов");
        Type(params->edtFirst, "Сергей");
        Type(params->edtPassword, "пароль-7");
        entered = true;
        QTest::keyClick(params->edtPassword, Qt::Key_Return);
    });
    person.start();
    QTest::keyClick(dlg.lvUsers, Qt::Key_Insert, Qt::ControlModifier);
    // Shows that the keys reached the dialog; otherwise the checks below would fail without saying
    // why.
    ASSERT_TRUE(entered);
    EXPECT_EQ(::Test::Count("from Users where Login = 'kuznetsov'"), 1);
    // Read before further events are handled: the new row must already be laid out when the add
    // returns.
    EXPECT_EQ(LaidOutUsers(dlg.lvUsers),
              (std::vector<std::string>{"admin", "kuznetsov (selected)", "petrov", "sidorov"}));
    // Painting happens in the event loop, so the picture is compared after a pass through it.
    QApplication::processEvents();
    EXPECT_TRUE(RowsPaintedAsLaidOut(dlg.lvUsers))
        << "the list shows a picture of other rows";
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmUsersDlg_Added");
}

}  // namespace
