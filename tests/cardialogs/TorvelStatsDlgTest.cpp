// The link statistics dialog offscreen and its two commands on their worker threads: what the
// fields show, clearing and dropping after confirmation, a flag already set, and a row that the
// UI thread's open transaction holds (the command gives up after its lock timeout).
#include "station/cardialogs/widgets/f_TorvelStatsDlg.h"

#include "station/cardialogs/TorvelCommands.h"
#include "tests/cardialogs/CarDlgFixture.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class TfrmTorvelStatsDlgTest : public CarDlgTest::CFixture {
protected:
    // A tracker with its statistics row: online, counters, a two-line balance, midnight times.
    int TrackerWithStats(const std::string& carName, bool online) {
        // The car's number goes into the identifier, so trackers of different cars differ: car 12
        // gives "412". The row below also holds the cases shown as unknown: firmware 0, a null
        // balance date and an empty phone number.
        const int car = AddCar(carName);
        const int id = AddTracker(car, "4" + std::to_string(car));
        ::Test::Exec(
            "insert into DeviceNetStats(IDs, DeviceId, Firmware, IsOnline, RecvBytes, SendBytes, RecvPackets, "
            "SendPackets, LastConnect, LastData, Balance, BalanceDate, PhoneNumber) values (next value for "
            "DeviceNetStatsGen, " +
            std::to_string(id) + ", 0, " + (online ? "1" : "0") +
            ", 1000, 2000, 10, 20, '2026-12-17 10:20:30', '2026-12-16 00:00:00', "
            "'Баланс: 10 р.' || ascii_char(13) || ascii_char(10) || 'Бонус: 0', null, '')");
        ::Test::Exec(
            "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
            "DeviceParamsIdGen, " +
            std::to_string(id) + ", 1003, '0')");
        return id;
    }
    // Reads one column straight from the database, past the dialog. The "<null>" fallback equals
    // no value the tests expect, so a missing reading fails the comparison.
    static std::string Stat(int id, const char* column) {
        return ::Test::Scalar(
            std::string("select ") + column + " from DeviceNetStats where DeviceId = " + std::to_string(id), "<null>");
    }
    // The lock timeout is a static setting shared by the commands. One test lowers it to 1, so it
    // is put back to 5 here, even when that test stops early.
    void TearDown() override {
        UICmd::CTorvelCmd::SetLockTimeout(5);
        CarDlgTest::CFixture::TearDown();
    }
};

TEST_F(TfrmTorvelStatsDlgTest, ShowsTheRow) {
    const int id = TrackerWithStats("Связь", true);
    TfrmTorvelStatsDlg dlg;
    dlg.SetDeviceId(id);
    EXPECT_EQ(dlg.edtState->text(), "на связи");
    EXPECT_NE(dlg.edtState->styleSheet().indexOf("#00ff00"), -1);
    EXPECT_TRUE(dlg.btnDropConnection->isEnabled());
    EXPECT_EQ(dlg.edtFirmware->text(), "неизвестно");
    EXPECT_EQ(dlg.edtRecvBytes->text(), "1000");
    EXPECT_EQ(dlg.edtSendPackets->text(), "20");
    EXPECT_EQ(dlg.edtLastConnect->text(), "17.12.2026 10:20:30");
    // A time of exactly midnight is left out and the date stands alone; the connect time above it
    // is shown in full.
    EXPECT_EQ(dlg.edtLastData->text(), "16.12.2026");
    EXPECT_EQ(dlg.edtBalanceDate->text(), "неизвестно");
    // The balance is stored with a CR and an LF between its two lines. Each of the two characters
    // becomes an '@' in the one-line field, hence "@@".
    EXPECT_EQ(dlg.edtBalance->text(), "Баланс: 10 р.@@Бонус: 0");
    EXPECT_EQ(dlg.edtPhone->text(), "неизвестно");
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmTorvelStatsDlg");

    TfrmTorvelStatsDlg missing;
    // A number with no statistics row must show the tracker as offline, with nothing to
    // disconnect, instead of failing.
    missing.SetDeviceId(999999);
    EXPECT_EQ(missing.edtState->text(), "нет связи");
    EXPECT_FALSE(missing.btnDropConnection->isEnabled());
}

TEST_F(TfrmTorvelStatsDlgTest, ClearAndDropAfterConfirmation) {
    const int id = TrackerWithStats("Очистка", true);
    TfrmTorvelStatsDlg dlg;
    dlg.SetDeviceId(id);
    // Two refusals, one for each of the next two clicks. The clicks after them find no queued
    // answer and go through as confirmed.
    Prompt.Answers = {Helper::IDCANCEL, Helper::IDCANCEL};
    dlg.btnClear->click();
    dlg.btnDropConnection->click();
    EXPECT_EQ(Stat(id, "RecvBytes"), "1000");
    EXPECT_EQ(::Test::Count("from DeviceParams where ParamIdx = 1028 and DeviceId = " + std::to_string(id)), 0);

    dlg.btnDropConnection->click();
    EXPECT_EQ(Prompt.Messages.back().Text, "Вы уверены, что хотите закрыть соединение с Торвелом?");
    // Dropping a connection shows up in the database as parameter 1028 set to "1"; that row is the
    // command's whole visible effect here.
    EXPECT_EQ(::Test::Scalar("select ParamValue from DeviceParams where ParamIdx = 1028 and DeviceId = " +
                             std::to_string(id)),
              "1");
    dlg.btnClear->click();
    EXPECT_EQ(Prompt.Messages.back().Text, "Вы уверены, что хотите очистить статистику?");
    EXPECT_EQ(Stat(id, "RecvBytes"), "0");
    // The dialog reads the row again after clearing: the tracker was online before, and now the
    // state and the balance are back to their empty texts.
    EXPECT_EQ(dlg.edtState->text(), "нет связи");
    EXPECT_EQ(dlg.edtBalance->text(), "неизвестно");
    // Two refused questions and two confirmed ones make four; a failed command would have added a
    // fifth.
    EXPECT_EQ(Prompt.Messages.size(), 4u);  // no failure message
}

TEST_F(TfrmTorvelStatsDlgTest, FlagAlreadySetWritesNothing) {
    const int id = TrackerWithStats("Флаг", true);
    ::Test::Exec(
        "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
        "DeviceParamsIdGen, " +
        std::to_string(id) + ", 1028, '1')");
    // The row's own key is remembered because the value alone proves little: deleting the flag and
    // inserting it again would still leave "1", but under a new key.
    const std::string rowId =
        ::Test::Scalar("select IDs from DeviceParams where ParamIdx = 1028 and DeviceId = " + std::to_string(id));
    UICmd::CDropTorvelConnectionCmd cmd;
    EXPECT_TRUE(cmd.Execute(id));
    EXPECT_EQ(cmd.ResultText(), "");
    EXPECT_EQ(::Test::Scalar("select IDs from DeviceParams where ParamIdx = 1028 and DeviceId = " + std::to_string(id)),
              rowId);
}

// The UI thread changed the tracker in its open transaction (as the car dialog does); the
// command on its worker must not wait for it for ever while the UI thread waits for the worker.
TEST_F(TfrmTorvelStatsDlgTest, RowHeldByCallerComesBackAsMessage) {
    const int id = TrackerWithStats("Блокировка", true);
    // A shorter wait than the usual 5, since both commands below are meant to run into it.
    UICmd::CTorvelCmd::SetLockTimeout(1);
    // From here the test's own transaction holds the changed statistics row and an uncommitted
    // 1028 row, so each of the two commands meets a lock it cannot get.
    Begin();
    ::Test::Exec("update DeviceNetStats set RecvBytes = 5 where DeviceId = " + std::to_string(id));
    ::Test::Exec(
        "insert into DeviceParams(IDs, DeviceId, ParamIdx, ParamValue) values (next value for "
        "DeviceParamsIdGen, " +
        std::to_string(id) + ", 1028, '0')");
    TfrmTorvelStatsDlg dlg;
    dlg.SetDeviceId(id);
    dlg.btnClear->click();
    // The question and then the failure, so the failure text is at index 1; the second command
    // adds another pair and its failure is at index 3.
    ASSERT_EQ(Prompt.Messages.size(), 2u);
    const std::string clearText = Prompt.Messages[1].Text;
    EXPECT_NE(clearText.find("lock"), std::string::npos) << clearText;
    dlg.btnDropConnection->click();
    ASSERT_EQ(Prompt.Messages.size(), 4u);
    EXPECT_FALSE(Prompt.Messages[3].Text.empty());
    RollBack();
    // Back to 1000, neither the 5 of the rolled back update nor the 0 of a clearing, so the
    // command that gave up changed nothing.
    EXPECT_EQ(Stat(id, "RecvBytes"), "1000");

    // Once the caller is done the command goes through.
    UICmd::CClearTorvelStatsCmd cmd;
    EXPECT_TRUE(cmd.Execute(id)) << cmd.ResultText();
    EXPECT_EQ(Stat(id, "RecvBytes"), "0");
}

}  // namespace
