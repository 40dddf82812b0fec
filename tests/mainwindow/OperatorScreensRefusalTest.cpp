// The box of a seat whose login the server refuses, as the operator opens its details: the lead
// says what to do, the details begin with the engine's own words; the handler logs the outage's
// lost link and its refused login once each.
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/SeatFixture.h"

#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/HandledError.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

using OutageTest::CSeatServer;
using OutageTest::kNewPassword;
using OutageTest::kSeatLogin;
using OutageTest::WaitFor;

using OperatorScreens = OutageTest::CSeatWindowFixture;

TEST_F(OperatorScreens, BoxesRefusedLoginDetailsStartWithTheEnginesWords) {
    CSeatServer server(true, "torvel-operator-refusal");
    OutageTest::WriteSeatIni(server);
    ::Test::Exec("insert into Cars(IDs, Name) values (1, 'Газель')");
    TfrmMain& w = Window();
    ASSERT_TRUE(WaitFor([&] { return w.lvCars->topLevelItemCount() == 1; }));
    ::Test::CEnterOnQuestions enter;
    // Another seat sets a new password; the server goes away and comes back.
    DB::AddServerUser(server.Server(), server.Admin(), kSeatLogin, kNewPassword);
    const ::Test::CLogLines log;
    server.Kill();
    Tick(w);
    ASSERT_EQ(enter.Asked.size(), 1u) << "the lost link's box";
    std::string lead, details, detailsButton;
    enter.Shown = [&](QWidget& shown) {
        auto* box = qobject_cast<QMessageBox*>(&shown);
        if (!box) return;
        lead = box->text().toStdString();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                detailsButton = button->text().toStdString();
            }
        if (auto* text = box->findChild<QTextEdit*>(); text && text->isVisible())
            details = text->toPlainText().toStdString();
        SaveScreenshot(shown, "TfrmMain_LoginRefusedBoxDetails");
        if (box->defaultButton()) box->defaultButton()->setFocus();
    };
    server.Start();
    ASSERT_TRUE(WaitFor([&] {
        Tick(w);
        return enter.Asked.size() == 2;
    }));
    EXPECT_NE(lead.find("не принимает пользователя fleet_seat"), std::string::npos) << lead;
    ASSERT_FALSE(details.empty()) << "the box has details the operator can open";
    EXPECT_EQ(detailsButton, "Скрыть подробности...") << "the toolkit's words in the station's Russian";
    EXPECT_EQ(details.rfind("Your user name and password are not defined", 0), 0u) << details;
    EXPECT_EQ(details.find("не принимает пользователя"), std::string::npos) << "the lead again:\n" << details;
    // The link is not back while the login is refused: one outage of two kinds, each logged
    // once by the window's handler however often the ticks meet it.
    Tick(w);
    const std::string record = "TfrmMain::GUIExceptionsHandler: ExcMessage: ";
    EXPECT_EQ(log.Mismatches({{"TfrmMain::GUIExceptionsHandler: ExcMessage", 2}})
                  + log.Mismatches({{(record + Except::LinkLostText).c_str(), 1}}),
              "");
    EXPECT_EQ(log.Count(record + "Сервер базы данных не принимает пользователя fleet_seat"), 1u) << log.Text();
}

}  // namespace
