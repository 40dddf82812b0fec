// The TR-102 emulation dialog's IMEI as an operator types it: OK refuses one of fewer than its
// 14 digits and keeps the dialog open; all 14 close it with the check digit after them.
#include "station/cardialogs/widgets/f_TR102EmulParams.h"

#include "tests/cardialogs/CarDlgFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class DialogsAsGiven : public CarDlgTest::CFixture {};

TEST_F(DialogsAsGiven, AnIncompleteImeiIsRefusedOnOk) {
    Torvel::CTorvel t(0);
    t.SetIdentifier("123456789012347");
    const struct {
        const char* Typed;
        bool Accepted;
    } rows[] = {{"12345", false}, {"1234567890123", false}, {"49015420323751", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Typed);
        Prompt.Messages.clear();
        TfrmTR102EmulParams dlg;
        dlg.SetTorvel(t);
        dlg.show();
        dlg.meIMEI->setFocus();
        QTest::keyClick(dlg.meIMEI, Qt::Key_Home);
        QTest::keyClick(dlg.meIMEI, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(dlg.meIMEI, Qt::Key_Delete);
        QTest::keyClicks(dlg.meIMEI, QString::fromLatin1(r.Typed));
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result() == QDialog::Accepted, r.Accepted);
        EXPECT_EQ(dlg.isVisible(), !r.Accepted);
        if (r.Accepted) {
            EXPECT_TRUE(Prompt.Messages.empty());
            EXPECT_EQ(dlg.Torvel().TR102Emul().IMEI, "490154203237518");
        } else {
            ASSERT_EQ(Prompt.Messages.size(), 1u);
            EXPECT_EQ(Prompt.Messages[0].Text, "Введите IMEI полностью: 14 цифр, контрольная цифра вычисляется сама");
            EXPECT_EQ(dlg.focusWidget(), dlg.meIMEI);
            if (std::string(r.Typed) == "12345") SaveScreenshot(dlg, "TfrmTR102EmulParams-incompleteImei");
        }
    }
}

}  // namespace
