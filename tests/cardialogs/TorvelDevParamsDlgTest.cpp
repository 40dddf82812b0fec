// The remote parameters dialog offscreen: what the In and To controls show and their colours,
// what OK hands back (only set To controls; never the placeholder), the list page, the reset
// and the firmware image with its size in sectors.
#include "station/cardialogs/widgets/f_TorvelDevParamsDlg.h"

#include "domain/trackers/DevParams.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Except/HandledError.h"
#include "platform/system/Exception.h"
#include "tests/cardialogs/CarDlgFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The placeholder the dialog shows for a parameter that is absent. The tests compare it letter for
// letter, and the apn_without_login row looks for a piece of it in a stored text.
const QString kNotSet = "*** не задано ***";

class TfrmTorvelDevParamsDlgTest : public CarDlgTest::CFixture {
protected:
    // Builds tracker 5 in memory from numbered parameters. The true passed to SetParam stands for
    // a value as loaded, not an edit: later tests expect such a number to be absent from
    // ChangedParams() until a control changes it.
    static Torvel::CTorvel Make(std::map<int, std::string> params) {
        Torvel::CTorvel t(5);
        for (const auto& [i, v] : params) t.SetParam(i, v, true);
        return t;
    }
    // Takes the first "#rrggbb" in the widget's style sheet, seven characters from the '#'. With
    // no '#' in the sheet it returns an invalid QColor, which equals none of the expected colours,
    // so the comparison fails instead of passing by chance.
    static QColor Base(QWidget* w) {
        const QString sheet = w->styleSheet();
        const int at = sheet.indexOf('#');
        return at < 0 ? QColor() : QColor(sheet.mid(at, 7));
    }
    // Finds a list row by its parameter's offset: 5 stands for the pair 2005 and 2505. Offset 99
    // (parameter 2599) is the exception, as it sits in the last of the 30 rows, index 29.
    static QTreeWidgetItem* Row(TfrmTorvelDevParamsDlg& dlg, int n) {
        return dlg.lvOther->topLevelItem(n == 99 ? 29 : n);
    }
    static Torvel::CDevParams Set(const Torvel::CTorvel& t) {
        Torvel::CDevParams p;
        p.Load(t.Params(2500, 500));
        return p;
    }
};

TEST_F(TfrmTorvelDevParamsDlgTest, TrackerWithoutSettings) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make({}));
    for (QLineEdit* e : {dlg.edtPeriodIn, dlg.edtPeriodTo, dlg.edtAPNTo, dlg.edtPortIn}) EXPECT_EQ(e->text(), kNotSet);
    EXPECT_EQ(Base(dlg.edtPeriodTo), QColor(Qt::white));
    // Index -1 means no item is chosen. A first item chosen by default would look like a set value
    // and could be handed back as one.
    EXPECT_EQ(dlg.cbFuel1To->currentIndex(), -1);
    for (QCheckBox* c : {dlg.cbAutoGPRSIn, dlg.cbAutoGPRSTo, dlg.cbSosNegModeIn, dlg.cbSosNegModeTo}) {
        EXPECT_FALSE(c->isChecked());
        EXPECT_EQ(c->text(), kNotSet);
    }
    // With neither button on, an unset address kind stays apart from a set "0", which the
    // address_ip row below ties to the IP button.
    EXPECT_FALSE(dlg.rbAddrIPTo->isChecked() || dlg.rbAddrWWWTo->isChecked());
    ASSERT_EQ(dlg.lvOther->topLevelItemCount(), 30);
    EXPECT_EQ(Row(dlg, 5)->text(1), kNotSet);
    // With nothing reported and nothing set the row is yellow while the edit above stays white.
    // The two agree in the cases of PeriodRow, where a reported value exists.
    EXPECT_EQ(Row(dlg, 5)->background(0).color(), QColor(Qt::yellow));
    EXPECT_EQ(dlg.edtLastRequest->text(), "00:00:00");
    // The placeholders on screen must not come back as parameters. An empty map proves that
    // showing an unset tracker sets nothing.
    EXPECT_TRUE(dlg.Torvel().Params(2500, 500).empty());
}

// One case of the period: the parameters loaded, the text expected in the To edit, and the one
// colour that both the edit and its list row must have.
struct PeriodRow {
    const char* name;
    std::map<int, std::string> params;
    QString to;
    QColor colour;
};

class TfrmTorvelDevParamsDlgColours : public TfrmTorvelDevParamsDlgTest,
                                      public ::testing::WithParamInterface<PeriodRow> {};

TEST_P(TfrmTorvelDevParamsDlgColours, EditAndRow) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make(GetParam().params));
    // Fixed at "3" because each of the cases loads 2005 as "3"; what varies is the set value 2505.
    EXPECT_EQ(dlg.edtPeriodIn->text(), "3");
    EXPECT_EQ(dlg.edtPeriodTo->text(), GetParam().to);
    EXPECT_EQ(Base(dlg.edtPeriodTo), GetParam().colour);
    EXPECT_EQ(Row(dlg, 5)->background(0).color(), GetParam().colour);
}

// 2005 is the reported period and 2505 the set one. 3 with nothing set gives yellow, 3 against 5
// gives red, 3 against 3 gives white.
INSTANTIATE_TEST_SUITE_P(Rows, TfrmTorvelDevParamsDlgColours,
                         ::testing::Values(PeriodRow{"reported_only", {{2005, "3"}}, kNotSet, Qt::yellow},
                                           PeriodRow{"differs", {{2005, "3"}, {2505, "5"}}, "5", Qt::red},
                                           PeriodRow{"equal", {{2005, "3"}, {2505, "3"}}, "3", Qt::white}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one typed value through the edit's colour, the list page and OK, beside a loaded value
// (2509) that is left alone.
TEST_F(TfrmTorvelDevParamsDlgTest, TypedValueIsSetAndShownInList) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make({{2005, "3"}, {2509, "3"}, {2099, "77"}}));
    // The combo box picks its item from the stored number, here 2509 = "3".
    EXPECT_EQ(dlg.cbFuel1To->currentText(), "аналог OIL");
    dlg.edtPeriodTo->setText("10");
    // The colour follows the text at once, without OK: the reported 3 now differs from the typed
    // 10.
    EXPECT_EQ(Base(dlg.edtPeriodTo), QColor(Qt::red));
    dlg.pcParams->setCurrentWidget(dlg.tsList);
    EXPECT_EQ(Row(dlg, 5)->text(2), "10");
    // 2099 was loaded as "77", yet the reported column of the last row still shows the
    // placeholder, so that number is not shown as a reported firmware size.
    EXPECT_EQ(Row(dlg, 99)->text(1), kNotSet);
    dlg.Button1->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const Torvel::CTorvel t = dlg.Torvel();
    EXPECT_EQ(t.Param(2505, ""), "10");
    // A typed value must be marked as changed, while the untouched 2509 comes back with its value
    // and without the mark. Without that difference, OK would make untouched settings look edited.
    EXPECT_TRUE(t.ChangedParams().count(2505));
    EXPECT_EQ(t.Param(2509, ""), "3");
    EXPECT_FALSE(t.ChangedParams().count(2509));
}

// A number the user typed that is no integer is reported instead of going to the tracker as 0.
TEST_F(TfrmTorvelDevParamsDlgTest, NonIntegerIsReportedOnOk) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make({{2503, "12"}, {2505, "x"}}));  // a stored text the user left alone passes
    // The field holds the loaded "12", so without clearing it the keys would be added to that
    // text. Key clicks are used because QLineEdit treats them as the user's editing (textEdited),
    // which setText does not signal.
    dlg.edtBalancePeriodTo->clear();
    QTest::keyClicks(dlg.edtBalancePeriodTo, "12h");
    dlg.Button1->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0].Text, "Неверно введено число для параметра \"Период запроса баланса\": 12h");
    // The dialog stays open and must turn to the page of the refused field, so that the operator
    // sees what the message is about.
    EXPECT_EQ(dlg.pcParams->currentWidget(), dlg.tsGPRS);
}

// One case of what the dialog hands back: the parameters loaded, an edit made on the open dialog,
// and a check of the resulting tracker.
struct ResultRow {
    const char* name;
    std::map<int, std::string> params;
    std::function<void(TfrmTorvelDevParamsDlg&)> edit;
    std::function<void(const Torvel::CTorvel&)> check;
};

class TfrmTorvelDevParamsDlgResult : public TfrmTorvelDevParamsDlgTest,
                                     public ::testing::WithParamInterface<ResultRow> {};

// Reads Torvel() straight after the edit, without pressing OK, so the refusal of non-integers does
// not come into play and the letters rows can see what the conversion itself yields.
TEST_P(TfrmTorvelDevParamsDlgResult, HandsBack) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make(GetParam().params));
    GetParam().edit(dlg);
    GetParam().check(dlg.Torvel());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TfrmTorvelDevParamsDlgResult,
    ::testing::Values(ResultRow{"login_without_apn",
                                {},
                                [](auto& d) { d.edtLoginTo->setText("user"); },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2500, "<none>"), "<none>"); }},
                      // An untouched login of a set access setting goes empty, not as the placeholder.
                      ResultRow{"apn_without_login",
                                {},
                                [](auto& d) { d.edtAPNTo->setText("internet"); },
                                [](const Torvel::CTorvel& t) {
                                    const std::string text = t.Param(2500, "");
                                    // Searches for a piece of the placeholder, not the whole of
                                    // it, so that a cut or quoted copy inside the packed access
                                    // text is caught too.
                                    EXPECT_EQ(text.find("не задано"), std::string::npos) << text;
                                    Torvel::CDevParams p;
                                    // Load takes parameters keyed by their offset from the start
                                    // of the range, so the text of 2500 goes in under 0. Parsing
                                    // it back checks the three fields without tying the test to
                                    // the packed format.
                                    p.Load({{0, text}});
                                    EXPECT_EQ(p.APN, "internet");
                                    EXPECT_EQ(p.Login, "");
                                    EXPECT_EQ(p.Password, "");
                                }},
                      // What the list page previews for letters in a set number field (OK refuses them).
                      ResultRow{"letters_keep_loaded_period",
                                {{2505, "5"}},
                                [](auto& d) { d.edtPeriodTo->setText("abc"); },
                                [](const Torvel::CTorvel& t) {
                                    // Letters in the period leave the loaded "5" in place and
                                    // unmarked. The balance period in the next case behaves
                                    // differently: the same letters turn its "12" into "0".
                                    EXPECT_EQ(t.Param(2505, ""), "5");
                                    EXPECT_FALSE(t.ChangedParams().count(2505));
                                }},
                      ResultRow{"letters_zero_balance_period",
                                {{2503, "12"}},
                                [](auto& d) { d.edtBalancePeriodTo->setText("abc"); },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2503, ""), "0"); }},
                      ResultRow{"port_without_address",
                                {},
                                [](auto& d) { d.edtPortTo->setText("7000"); },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2501, "<none>"), "<none>"); }},
                      ResultRow{"firmware_period_only",
                                {},
                                [](auto& d) { d.edtFirmwarePeriodTo->setText("6"); },
                                [](const Torvel::CTorvel& t) {
                                    // The keys are offsets from 2500, so 24 is parameter 2524.
                                    // Comparing the whole map also proves that a firmware period
                                    // alone brings in no sector count, which would be key 99.
                                    EXPECT_EQ(t.Params(2500, 500), (std::map<int, std::string>{{24, "6"}}));
                                }},
                      ResultRow{"auto_gprs_zero",
                                {{2525, "0"}},
                                [](auto& d) {
                                    // A set "0" and an unset value both leave the box unchecked,
                                    // so the caption is what tells them apart: "Задать" here, the
                                    // placeholder when nothing is set.
                                    EXPECT_FALSE(d.cbAutoGPRSTo->isChecked());
                                    EXPECT_EQ(d.cbAutoGPRSTo->text(), "Задать");
                                },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2525, ""), "0"); }},
                      ResultRow{"address_ip",
                                {{2521, "1"}},
                                [](auto& d) { d.rbAddrIPTo->setChecked(true); },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2521, ""), "0"); }},
                      ResultRow{"address_www",
                                {},
                                [](auto& d) { d.rbAddrWWWTo->setChecked(true); },
                                [](const Torvel::CTorvel& t) { EXPECT_EQ(t.Param(2521, ""), "1"); }},
                      ResultRow{"always_update",
                                {},
                                [](auto& d) { d.cbAlwaysChangeParams->setChecked(true); },
                                [](const Torvel::CTorvel& t) {
                                    // 1029 lies outside the 25xx settings, so it needs its own
                                    // check that the box both writes the value and marks it as
                                    // changed.
                                    EXPECT_EQ(t.Param(1029, ""), "1");
                                    EXPECT_TRUE(t.ChangedParams().count(1029));
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TfrmTorvelDevParamsDlgTest, LastRequestTime) {
    const std::pair<std::string, QString> rows[] = {
        {"17.12.2026 10:20:30", "17.12.2026 10:20:30"}, {"", "00:00:00"}, {"вчера", "неизвестно"}};
    for (const auto& [text, shown] : rows) {
        TfrmTorvelDevParamsDlg dlg;
        // The empty row builds a tracker with no parameter 1026 at all. That gives "00:00:00",
        // while a text that is no date gives "неизвестно".
        dlg.SetTorvel(text.empty() ? Make({}) : Make({{1026, text}}));
        EXPECT_EQ(dlg.edtLastRequest->text(), shown) << text;
    }
}

// The reset reaches the set values (25xx) and their controls; the reported 2005 and the option
// 1029 must survive it.
TEST_F(TfrmTorvelDevParamsDlgTest, ResetRemovesEverySetValue) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make({{2005, "3"}, {2505, "5"}, {2521, "0"}, {2525, "1"}, {1029, "1"}}));
    EXPECT_TRUE(dlg.cbAutoGPRSTo->isChecked());
    dlg.btnResetParams->click();
    EXPECT_FALSE(dlg.cbAutoGPRSTo->isChecked());
    EXPECT_EQ(dlg.cbAutoGPRSTo->text(), kNotSet);
    EXPECT_EQ(Row(dlg, 5)->text(2), kNotSet);
    Torvel::CTorvel t = dlg.Torvel();
    EXPECT_TRUE(t.Params(2500, 500).empty());
    // Being absent is not enough: RemovedParams() has to name the numbers, or a value that was
    // reset could not be told from one that was never set.
    EXPECT_TRUE(t.RemovedParams().count(2505) && t.RemovedParams().count(2521));
    EXPECT_EQ(t.Param(2005, ""), "3");
    EXPECT_EQ(t.Param(1029, ""), "1");
    // Typing after a reset must take the number off the removed list again; otherwise 2505 would
    // be both set to "8" and marked for removal.
    dlg.edtPeriodTo->setText("8");
    t = dlg.Torvel();
    EXPECT_EQ(t.Param(2505, ""), "8");
    EXPECT_FALSE(t.RemovedParams().count(2505));
}

TEST_F(TfrmTorvelDevParamsDlgTest, FirmwareSizeInSectors) {
    const int car = AddCar("Прошивка");
    const int id = AddTracker(car, "5501");
    ::Test::CTempFolder folder("torvel-fw");
    // Sizes around the 512-byte boundary. The count rounds up: 512 bytes make 1 sector, 513 make
    // 2, 1048576 make 2048, and an empty file makes 0.
    const std::pair<long, std::string> rows[] = {{1, "1"}, {512, "1"}, {513, "2"}, {1048576, "2048"}, {0, "0"}};
    for (const auto& [size, sectors] : rows) {
        FileAnswer = (folder.Path() / ("fw" + std::to_string(size) + ".dat")).string();
        std::ofstream(FileAnswer, std::ios::binary) << std::string(static_cast<size_t>(size), '\x5A');
        Begin();
        TfrmTorvelDevParamsDlg dlg;
        Torvel::CTorvel t(id);
        t.SetCarId(car);
        dlg.SetTorvel(t);
        // Typed before the firmware is chosen, to prove that storing the image does not discard
        // edits already made in the dialog.
        dlg.edtPeriodTo->setText("4");
        dlg.btnUpdateFirmware->click();
        EXPECT_EQ(Row(dlg, 99)->text(2).toStdString(), sectors) << size;
        const Torvel::CTorvel back = dlg.Torvel();
        EXPECT_EQ(back.Param(2599, ""), sectors) << size;
        EXPECT_EQ(back.Param(2505, ""), "4");
        ASSERT_TRUE(back.FirmwareImage());
        EXPECT_EQ(static_cast<long>(back.FirmwareImage()->size()), size);
        // Asks the database for the stored length in bytes, which shows that the image arrived
        // whole; the sector count could hide a loss of up to 511 bytes.
        EXPECT_EQ(
            ::Test::Scalar("select octet_length(FwData) from Firmwares where TorvelId = " + std::to_string(id), "0"),
            std::to_string(size));
        RollBack();  // the image went into the caller's transaction and goes with it
        EXPECT_EQ(::Test::Count("from Firmwares where TorvelId = " + std::to_string(id)), 0);
    }
}

// A firmware file that cannot be opened or read, or that is no image of a tracker's firmware,
// is refused as the operator's file (no trap report), and nothing of it is stored.
TEST_F(TfrmTorvelDevParamsDlgTest, UnreadableFirmwareFileIsRefusedNotStoredCut) {
    const int car = AddCar("Прошивка");
    const int id = AddTracker(car, "5502");
    ::Test::CTempFolder folder("torvel-fw");
    const std::string fifo = (folder.Path() / "fw.dat").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A disk image or a dump chosen by mistake (sparse: it costs no room).
    const std::string huge = (folder.Path() / "disk.img").string();
    std::ofstream(huge).close();
    // One byte over the limit, the smallest size that must be refused. 16 MB is 16777216 bytes,
    // hence the 16777217 in the expected message.
    std::filesystem::resize_file(huge, TfrmTorvelDevParamsDlg::kMaxFirmwareBytes + 1);
    // One refused file: its path, the words the message must begin with, and whether a thread has
    // to play the writer at the other end.
    const struct {
        std::string File;
        std::string Words;
        bool Writer;  // someone writes into the file once it is opened
    } rows[] = {
        // Opens, then fails its first read (EIO): what a failing disk or share does mid-file.
        {"/proc/self/mem", "Не удалось прочитать файл", false},
        // Gone between the choice and the read.
        {(folder.Path() / "gone.dat").string(), "Не удалось открыть файл", false},
        // A FIFO the file dialog offers like any file: an open that waited would hold the program
        // until a writer came, and take what it wrote as the image.
        {fifo, "Не удалось открыть файл " + fifo + ": это не обычный файл", true},
        // A device reads without end: its bytes would fill the memory and then the database.
        {"/dev/zero", "Не удалось открыть файл /dev/zero: это не обычный файл", false},
        {huge, "Файл " + huge + " не прошивка Торвела: в нём 16777217 байт, а прошивка не больше 16 МБ", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File);
        FileAnswer = row.File;
        std::thread writer;
        if (row.Writer)
            writer = std::thread([&] {
                // A reader that goes before the writing is done makes the write fail, not the
                // process end.
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                // The mask applies to this thread alone, so the rest of the test process keeps its
                // handling of SIGPIPE; the blocked signal leaves write to return an error.
                pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                const int fd = ::open(row.File.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
                if (fd < 0) return;
                const std::string image(600, '\x5A');
                (void)!::write(fd, image.data(), image.size());
                ::close(fd);
            });
        Begin();
        TfrmTorvelDevParamsDlg dlg;
        Torvel::CTorvel t(id);
        t.SetCarId(car);
        dlg.SetTorvel(t);
        try {
            dlg.btnUpdateFirmware->click();
            // A non-fatal failure on purpose, as are the checks in the catch: an ASSERT would
            // leave the test before the join below, and destroying a joinable std::thread ends the
            // process.
            ADD_FAILURE() << "the file was taken";
        } catch (const Except::EHandledError& e) {
            EXPECT_EQ(e.Kind(), Except::EHandledKind::FileRead);
            // rfind from position 0 compares the beginning of the message, so whatever the message
            // adds after those words does not matter.
            EXPECT_EQ(std::string(e.what()).rfind(row.Words, 0), 0u) << e.what();
        }
        // If the dialog refused the FIFO without opening it, the writer is still blocked in open
        // and a bare join would hang. The non-blocking open returns at once and wakes it, and its
        // 600 bytes fit in the pipe, so nobody has to read them.
        if (writer.joinable()) {
            // Our own reader lets the writer through, held open until it has written and gone.
            const int fd = ::open(row.File.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer.join();
            if (fd >= 0) ::close(fd);
        }
        // The refusal must leave the dialog's tracker as it was too: no image, and no sector count
        // for an image that does not exist.
        const Torvel::CTorvel back = dlg.Torvel();
        EXPECT_FALSE(back.FirmwareImage());
        EXPECT_EQ(back.Param(2599, ""), "");
        EXPECT_EQ(::Test::Count("from Firmwares where TorvelId = " + std::to_string(id)), 0);
        RollBack();
    }
}

TEST_F(TfrmTorvelDevParamsDlgTest, Screenshots) {
    TfrmTorvelDevParamsDlg dlg;
    dlg.SetTorvel(Make({{2005, "3"},
                        {2505, "5"},
                        {2000, "1,\"internet\",\"\",\"\"\r"},
                        {2509, "5"},
                        {2521, "0"},
                        {2501, "\"TCP\",\"gate.example\",\"5853\"\r"},
                        {2525, "1"},
                        {1026, "17.12.2026 10:20:30"}}));
    // The list page comes last so that it is still the current one, laid out at its real size,
    // when the checks after the loop measure it.
    for (QWidget* page : {dlg.tsCommon, dlg.tsGPRS, dlg.TabSheet3, dlg.TabSheet4, dlg.tsOther, dlg.tsList}) {
        dlg.pcParams->setCurrentWidget(page);
        ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmTorvelDevParamsDlg-" + page->objectName().toStdString());
    }
    // The list page shows every caption and stored text whole, all columns in view.
    EXPECT_EQ(::Test::CutTexts(*dlg.lvOther), std::vector<std::string>{});
    EXPECT_LE(dlg.lvOther->header()->length(), dlg.lvOther->viewport()->width());
}

}  // namespace
