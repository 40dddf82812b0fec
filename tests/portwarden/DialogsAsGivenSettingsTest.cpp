// Portwarden's server ports as an administrator types them, over the nftables layer (its commands
// answered by a recording runner): a stored port no rule can open leaves nothing to delete, and
// a typed port no rule can open is refused before anything changes.
#include "tests/portwarden/FakeRunner.h"
#include "tests/portwarden/WindowFixture.h"
#include "tests/support/ScriptedPrompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class DialogsAsGiven : public PortwardenTest::PortwardenWindow {
protected:
    void SetUp() override {
        PortwardenWindow::SetUp();
        // What an older program or a hand edit left: a port text that is no number reads as 0.
        Mgr->SetUserParams(0, 1400, {{2, "пять"}}, nullptr);
        Services.Installed = true;
        OtherFirewall = &Nft;
        // The chain as the first OK of an earlier run left it: the TR-102 port's rule only.
        Runner.Rules = {{{"nft", "-a", "list"},
                         0,
                         "table inet torvel {\n\tchain input {\n"
                         "\t\ttcp dport 5854 accept comment \"Torvel TR102\" # handle 4\n\t}\n}\n"}};
    }
    static void Type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    ::Test::CRecordingRunner Runner;
    Firewall::CNftFirewall Nft{&Runner};
};

TEST_F(DialogsAsGiven, AStoredPortOfZeroIsSavedOverAndTheServiceRestarted) {
    ::Test::CScriptedPrompt prompt;
    Portwarden::TfrmMain form(nullptr, Env());
    form.show();
    ASSERT_EQ(form.edtPort->text().toStdString(), "0");
    Type(form.edtPort, "5853");
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    EXPECT_TRUE(prompt.Messages.empty()) << prompt.Messages.front().Text;
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Port 0 never had a rule: nothing is deleted for it; each set replaces its own port's rule.
    const std::string table = "nft add table inet torvel";
    const std::string chain = "nft add chain inet torvel input { type filter hook input priority 0 ; policy accept ; }";
    const std::string list = "nft -a list chain inet torvel input";
    EXPECT_THAT(Runner.Joined(),
                ElementsAre(table, chain, list,
                            "nft add rule inet torvel input tcp dport 5853 accept comment \"Torvel GPS/GPRS\"", table,
                            chain, list, "nft delete rule inet torvel input handle 4",
                            "nft add rule inet torvel input tcp dport 5854 accept comment \"Torvel TR102\""));
    EXPECT_EQ(::Test::Scalar("select ParamValue from UserParams where UserId = 0 and ParamIdx = 1402"), "5853");
    EXPECT_THAT(Services.Calls, ElementsAre("stop", "start"));
}

TEST_F(DialogsAsGiven, ATypedPortNoRuleCanOpenChangesNothing) {
    const struct {
        const char* Edit;
        const char* Typed;
    } rows[] = {{"edtPort", "70000"}, {"edtTR102Port", "70000"}, {"edtPort", "-1"}, {"edtTR102Port", "0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.Edit) + " " + r.Typed);
        ::Test::CScriptedPrompt prompt;
        Portwarden::TfrmMain form(nullptr, Env());
        form.show();
        form.edtServer->setText("dbhost");
        Type(form.edtPort, "5853");
        Type(form.findChild<QLineEdit*>(r.Edit), r.Typed);
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_THAT(prompt.Messages[0].Text, HasSubstr(std::string("Недопустимый порт ") + r.Typed));
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_TRUE(Runner.Calls.empty()) << Runner.Joined().front();
        EXPECT_TRUE(Services.Calls.empty());
        EXPECT_EQ(IniValue("DB", "Server"), "");
        EXPECT_EQ(IniValue("Backup", "RemoveAfterDays"), "<none>");
        EXPECT_EQ(::Test::Scalar("select ParamValue from UserParams where UserId = 0 and ParamIdx = 1402"), "пять");
    }
}

}  // namespace
