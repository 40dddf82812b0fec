// The login dialog as a person uses it: typed into offscreen, through CAccessWarden::Login.
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/accesswarden/PasswordHash.h"
#include "foundation/accesswarden/widgets/f_LoginDlg.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/ActiveModal.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Drives the real login dialog through CAccessWarden::Login: first start, ordinary login, cancel
// and refusal. Login blocks while its modal dialog is open, so a test hands Script a list of steps
// beforehand, and timers run them from inside the dialog's event loop, one step per dialog found.
// A step fills the fields and clicks a button, after which the login either ends or shows a dialog
// again for the next step. Each test starts with the password of user 0 cleared and nobody logged
// in, and registers its own prompt with the warden.
class TfrmLoginDlgTest : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        ::Test::Exec("update Users set PasswordHash = null where IDs = 0");
        Secure::CAccessWarden::Instance().Logout();
    }
    void TearDown() override {
        // The prompt was a local of the test body and is already gone, so the warden's pointer to
        // it is cleared before anything else.
        Secure::CAccessWarden::Instance().SetLoginPrompt(nullptr);
        Secure::CAccessWarden::Instance().Logout();
    }

    // Each step runs once the next modal login dialog is up; it fills it and closes it.
    static void Script(std::vector<std::function<void(TfrmLoginDlg&)>> steps) {
        // Script returns before the first step runs, so the steps live in shared storage that the
        // timer callbacks keep alive.
        auto queue = std::make_shared<std::vector<std::function<void(TfrmLoginDlg&)>>>(std::move(steps));
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [queue, poll] {
            // An empty queue sets no further timer, which ends the polling.
            if (queue->empty()) return;
            auto* dlg = qobject_cast<TfrmLoginDlg*>(::Test::ActiveModal());
            if (dlg) {
                // Copied out because erase destroys the element; taken off the queue before it
                // runs, a step is used for one dialog only.
                auto step = queue->front();
                queue->erase(queue->begin());
                step(*dlg);
            }
            QTimer::singleShot(10, *poll);
        };
        QTimer::singleShot(0, *poll);
    }
};

TEST_F(TfrmLoginDlgTest, FirstStartThenLoginThroughTheDialog) {
    ::Test::CScriptedPrompt messages;
    Secure::CQtLoginPrompt prompt;
    Secure::CAccessWarden::Instance().SetLoginPrompt(&prompt);
    std::vector<std::string> shown;
    Script({
        [&](TfrmLoginDlg& d) {
            EXPECT_TRUE(d.edtConfirm->isVisible());
            EXPECT_EQ(d.edtLogin->text().toStdString(), "admin");
            d.edtPassword->setText("раз");
            d.edtConfirm->setText("два");
            d.btnOk->click();
        },
        [&](TfrmLoginDlg& d) {
            shown.push_back(d.lblMessage->text().toStdString());
            d.edtPassword->setText("новый");
            d.edtConfirm->setText("новый");
            ::Test::CStationFixture::SaveScreenshot(d, "TfrmLoginDlg_NewPassword");
            d.btnOk->click();
        },
    });
    EXPECT_TRUE(Secure::CAccessWarden::Instance().Login());
    EXPECT_EQ(shown, (std::vector<std::string>{"Пароли не совпадают"}));
    EXPECT_TRUE(Secure::VerifyPassword(::Test::Scalar("select PasswordHash from Users where IDs = 0"), "новый"));

    // Ordinary login: a wrong password, then the right one; the login typed first is kept.
    Secure::CAccessWarden::Instance().Logout();
    // This script has a queue of its own; a timer left from the first script finds that one empty
    // and stops.
    Script({
        [&](TfrmLoginDlg& d) {
            EXPECT_FALSE(d.edtConfirm->isVisible());
            d.edtLogin->setText("ADMIN");
            d.edtPassword->setText("старый");
            d.btnOk->click();
        },
        [&](TfrmLoginDlg& d) {
            // After a wrong password the name stays as typed and the password is cleared, so this
            // step types only the password.
            EXPECT_EQ(d.edtLogin->text().toStdString(), "ADMIN");
            EXPECT_EQ(d.lblMessage->text().toStdString(), "Неверное имя пользователя или пароль");
            EXPECT_TRUE(d.edtPassword->text().isEmpty());
            d.edtPassword->setText("новый");
            ::Test::CStationFixture::SaveScreenshot(d, "TfrmLoginDlg");
            d.btnOk->click();
        },
    });
    EXPECT_TRUE(Secure::CAccessWarden::Instance().Login());
    EXPECT_EQ(Secure::CAccessWarden::Instance().ActiveUser().Id(), 0);
    EXPECT_TRUE(messages.Messages.empty());
}

TEST_F(TfrmLoginDlgTest, CancelEndsTheLoginAndRefusalIsShown) {
    ::Test::Exec("update Users set PasswordHash = '" + Secure::HashPassword("p") + "' where IDs = 0");
    ::Test::CScriptedPrompt messages;
    Secure::CQtLoginPrompt prompt;
    Secure::CAccessWarden::Instance().SetLoginPrompt(&prompt);
    Script({[](TfrmLoginDlg& d) { d.btnCancel->click(); }});
    EXPECT_FALSE(Secure::CAccessWarden::Instance().Login());
    EXPECT_TRUE(messages.Messages.empty());

    ::Test::Exec("update Users set Access = 32 where IDs = 0");
    Script({[](TfrmLoginDlg& d) {
        d.edtLogin->setText("admin");
        d.edtPassword->setText("p");
        d.btnOk->click();
    }});
    // The password is right this time; the Access value just stored is what refuses the login, and
    // that is told in a message box.
    EXPECT_FALSE(Secure::CAccessWarden::Instance().Login());
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Вход в программу запрещён");
    ::Test::Exec("update Users set Access = 255 where IDs = 0");
}

}  // namespace
