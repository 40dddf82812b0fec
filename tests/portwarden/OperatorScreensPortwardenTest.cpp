// Portwarden as an administrator types into it, its service not installed yet: a value OK could
// not store is refused in Russian before the ini, the database, the firewall or the service
// manager is touched.
#include "tests/portwarden/WindowFixture.h"
#include "tests/support/ScriptedPrompt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using ::testing::HasSubstr;

namespace {

class OperatorScreens : public PortwardenTest::PortwardenWindow {
protected:
    static void Type(QWidget* edit, const char* text) {
        edit->setFocus();
        // Ctrl+A selects the present text, so the keys that follow replace it: 9 typed over 30
        // gives 9, not 309.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    // Reads the raw bytes through a new stream at each call, so even a rewrite with equal values
    // but another layout shows. A file that cannot be opened gives an empty string, hence the
    // test's check that the first reading is not empty.
    std::string IniBytes() {
        std::ifstream in(Ini->FileName(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

TEST_F(OperatorScreens, PortwardenRefusesABadTimeoutOrPortBeforeWritingOrInstalling) {
    const struct {
        const char* Edit;
        const char* Typed;
        const char* Said;
    } rows[] = {{"edtTimeout", "abc", "Недопустимый таймаут клиента \"abc\""},
                {"edtPort", "70000", "Недопустимый порт 70000"},
                {"edtPort", "0", "Недопустимый порт 0"},
                {"edtPort", "65536", "Недопустимый порт 65536"},
                {"edtTR102Port", "0", "Недопустимый порт 0"},
                {"edtTR102Port", "65536", "Недопустимый порт 65536"},
                {"edtTR102Port", "58x4", "Недопустимый порт 58x4"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.Edit) + " " + r.Typed);
        // The fixture is shared by the rows, so its service state and list of calls are set back;
        // the form and the prompt are made anew for each row.
        Services.Installed = false;
        Services.Calls.clear();
        // Both readings are taken before the form exists, so a write made while building it would
        // show as well.
        const std::string ini = IniBytes();
        ASSERT_FALSE(ini.empty());
        const std::string params = ::Test::Scalar("select list(ParamIdx || '=' || ParamValue) from UserParams");
        ::Test::CScriptedPrompt prompt;
        Portwarden::TfrmMain form(nullptr, Env());
        form.show();
        // Changes each earlier step would store: another database server, days to keep copies.
        Type(form.edtServer, "dbhost");
        // A click on a box already checked would clear it.
        if (!form.cbRemoveAfterDays->isChecked()) QTest::mouseClick(form.cbRemoveAfterDays, Qt::LeftButton);
        Type(form.seRemoveAfter, "9");
        // The row must give the object name of a QLineEdit: for another name findChild returns
        // null, which Type would dereference.
        Type(form.findChild<QLineEdit*>(r.Edit), r.Typed);
        SaveScreenshot(form, std::string("Portwarden_TypedValueRefused_") + r.Edit);
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_THAT(prompt.Messages[0].Text, HasSubstr(r.Said));
        EXPECT_THAT(prompt.Messages[0].Text, HasSubstr("Настройки не изменены"));
        EXPECT_THAT(prompt.Messages[0].Text, ::testing::Not(HasSubstr("is not a valid")));
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(IniBytes(), ini) << "the ini was written";
        // The text after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(Services.Calls.empty()) << Services.Calls.front();
        EXPECT_TRUE(Fw.Calls.empty()) << Fw.Calls.front();
        EXPECT_TRUE(UserAdmins.empty());
        EXPECT_EQ(::Test::Scalar("select list(ParamIdx || '=' || ParamValue) from UserParams"), params);
    }
}

}  // namespace
