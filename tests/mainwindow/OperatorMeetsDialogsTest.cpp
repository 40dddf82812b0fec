// What an operator meets after an outage or with a bad file: the replication loader on a seat
// whose server (on loopback) stops under a load and comes back, a damaged or refused workbook in
// the dialogs that read and write them, and the period dialog's buttons.
#include "tests/mainwindow/CommandOutageFixture.h"
#include "tests/mainwindow/FieldDayTracker.h"

#include "calccore/replicator/ReplClient.h"
#include "domain/calibration/FuelRatiosRef.h"
#include "domain/cars/CarsRef.h"
#include "domain/geocanvas/MapFile.h"
#include "domain/replication/ReplicationParams.h"
#include "domain/timeschemes/TimeScheme.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/xlsx/Workbook.h"
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"
#include "station/cardialogs/widgets/f_TorvelDevParamsDlg.h"
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "station/document/TorvelDoc.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/LogLines.h"
#include "tests/support/NextModal.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace {

using OutageTest::SaysTheLinkIsLost;
using OutageTest::WaitFor;

class OperatorMeets : public OutageTest::CCommandOutageFixture {
protected:
    void SetUp() override {
        CCommandOutageFixture::SetUp();
        Replication::CReplClient::SetReceiveRoot(m_Received.Path().string());
        m_SpoolMade = !std::filesystem::exists(SpoolFolder());
    }
    void TearDown() override {
        Replication::CReplClient::SetReceiveRoot({});
        CCommandOutageFixture::TearDown();
        // The process's import queue, made by the loader, leaves its spool folder behind.
        std::error_code ignored;
        if (m_SpoolMade) std::filesystem::remove_all(SpoolFolder(), ignored);
    }
    // Where the process's import queue keeps its spool (made when asked for).
    static std::string SpoolFolder() {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/torvel-spool-" + std::to_string(::geteuid());
    }

    // One replication server: a folder holding a field day of the seat's tracker in `files` files.
    void StoreServerWithAFieldDay(int files = 4) {
        const double day = Helper::DatePart(Helper::Now()).Val - 3;
        MainTest::FieldDayFiles(m_Source.Path().string(), 1001, day, files);
        Replication::CReplicationParams params;
        Replication::CReplicationParams::CServerParams entry;
        entry.m_Descript = "Центральный";
        entry.m_Server = m_Source.Path().string();
        entry.m_RecvFlags = Replication::CReplicationParams::RecvData;
        params.m_Servers.push_back(entry);
        Config::CConfigMgr::Instance().SaveUserParams(0, Replication::CReplicationParams::UserParamsBase, params,
                                                      nullptr);
    }

    // `act` on the replication loader's dialog once it is shown (another modal is closed);
    // however `act` ends, the dialog goes (by hand when it did not close it).
    static void OnLoaderDialog(const std::function<void(TfrmReplLoaderDlg*)>& act) {
        ::Test::OnNextModal([act](QWidget& modal) {
            auto* dlg = qobject_cast<TfrmReplLoaderDlg*>(&modal);
            if (!dlg) {
                modal.close();
                return;
            }
            const auto close = qScopeGuard([&] {
                if (dlg->isVisible()) dlg->done(QDialog::Rejected);
            });
            if (!QTest::qWaitForWindowExposed(dlg)) {
                ADD_FAILURE() << "the loader's dialog is not shown";
                return;
            }
            act(dlg);
        });
    }

    ::Test::CTempFolder m_Source{"meets-repl-source"};
    ::Test::CTempFolder m_Received{"meets-repl-received"};
    bool m_SpoolMade = false;
};

// Загрузить meets the stopped server on the run's first load (the import queue is made then and
// reads the car list) and on a load after the list was read (the transfer and the new start
// moment meet it): each time one box, the dialog ready again with the real clicks, and a load
// once the server is back stores the day. Escape during a load stops it and keeps the dialog;
// on the idle dialog it closes it.
TEST_F(OperatorMeets, TheReplicationLoaderIsReadyAgainAfterTheServerStopsUnderALoad) {
    OutageTest::CServerDatabase server("torvel-meets-loader");
    HoldRefreshTicks();
    StoreServerWithAFieldDay();
    TfrmMain& w = SeatWithCar();
    const int car = Torvel::CTorvelDoc::Instance().CarId();
    struct CRow {
        const char* Name;  // of the screenshots
    };
    const CRow rows[] = {{"FirstLoad"}, {"ListRead"}};
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;
    bool acted = false, closedByEscape = false;
    OnLoaderDialog([&](TfrmReplLoaderDlg* dlg) {
        acted = true;
        for (const CRow& row : rows) {
            SCOPED_TRACE(row.Name);
            const size_t boxes = enter.Asked.size();
            server.Stop();
            QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return dlg->btnLoad->isEnabled() && enter.Asked.size() > boxes; }));
            ASSERT_EQ(enter.Asked.size(), boxes + 1) << "one box for the outage\n" << log.Text();
            EXPECT_TRUE(SaysTheLinkIsLost(enter.Asked.back()));
            EXPECT_TRUE(dlg->btnLoad->isEnabled());
            EXPECT_FALSE(dlg->btnCancel->isEnabled());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no busy cursor over the idle dialog";
            SaveScreenshot(*dlg, std::string("TfrmReplLoaderDlg_Outage") + row.Name);

            server.Start();
            Tick(w);
            bool loading = false;
            QObject::connect(dlg->edtReplAction, &QLineEdit::textChanged, dlg,
                             [&] { loading = loading || dlg->btnCancel->isEnabled(); });
            QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return dlg->btnLoad->isEnabled(); }, 120));
            QObject::disconnect(dlg->edtReplAction, &QLineEdit::textChanged, dlg, nullptr);
            EXPECT_TRUE(loading) << "Прервать is enabled while the load runs";
            EXPECT_FALSE(dlg->btnCancel->isEnabled());
            EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Загрузка данных завершена. Обработано 4 файлов")
                << log.Text();
            EXPECT_EQ(enter.Asked.size(), boxes + 1);
            EXPECT_GT(::Test::Count("from DataSessions where CarId = " + std::to_string(car)), 0);
            SaveScreenshot(*dlg, std::string("TfrmReplLoaderDlg_AfterOutage") + row.Name);
        }
        // Escape while a load runs presses Прервать: the load stops and the dialog stays.
        {
            SCOPED_TRACE("Escape during a load");
            const size_t boxes = enter.Asked.size();
            bool pressed = false, stayed = false;
            QObject::connect(dlg->edtReplAction, &QLineEdit::textChanged, dlg, [&] {
                if (pressed || !dlg->btnCancel->isEnabled()) return;
                pressed = true;
                QTest::keyClick(dlg, Qt::Key_Escape);
                stayed = dlg->isVisible();
            });
            QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return dlg->btnLoad->isEnabled() || !dlg->isVisible(); }, 120));
            QObject::disconnect(dlg->edtReplAction, &QLineEdit::textChanged, dlg, nullptr);
            EXPECT_TRUE(pressed) << "the load showed its progress";
            EXPECT_TRUE(stayed) << "Escape closed the dialog while the load ran";
            ASSERT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->edtReplAction->text().toStdString(), "Загрузка данных прервана пользователем");
            EXPECT_EQ(enter.Asked.size(), boxes);
        }
        QTest::keyClick(dlg, Qt::Key_Escape);
        closedByEscape = !dlg->isVisible();
    });
    ChooseFromMenu(w, w.mnuCar, "Загрузить данные с сервера...");
    EXPECT_TRUE(acted);
    EXPECT_TRUE(closedByEscape) << "Escape closes the idle dialog";
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";
}

// The server killed in the middle of a 35-file load (after 20 files were received): while the
// queue waits for it the loader says the link is down, not "В обработке 0", and once the server
// is back the load ends with the 35 files, a file retried after the outage counted once.
TEST_F(OperatorMeets, TheReplicationLoaderCountsEachFileOnceAndSaysTheLinkIsDownWhileItsQueueWaits) {
    OutageTest::CServerDatabase server("torvel-meets-loader-count");
    HoldRefreshTicks();
    constexpr int kFiles = 35;
    StoreServerWithAFieldDay(kFiles);
    TfrmMain& w = SeatWithCar();
    const int car = Torvel::CTorvelDoc::Instance().CarId();
    ::Test::CEnterOnQuestions enter;
    const ::Test::CLogLines log;
    bool acted = false;
    OnLoaderDialog([&](TfrmReplLoaderDlg* dlg) {
        acted = true;
        int received = 0;
        bool killed = false;
        QString waiting;
        QObject::connect(dlg->edtReplAction, &QLineEdit::textChanged, dlg, [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Принят файл")) && ++received == 20) {
                server.Kill();
                killed = true;
            }
            if (killed && waiting.isEmpty() && text.startsWith(QString::fromUtf8(Except::LinkLostLead)))
                waiting = text;
        });
        QTest::mouseClick(dlg->btnLoad, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !waiting.isEmpty() || dlg->btnLoad->isEnabled(); }, 120)) << log.Text();
        EXPECT_TRUE(killed);
        EXPECT_TRUE(waiting.contains(QStringLiteral("В очереди"))) << waiting.toStdString() << "\n" << log.Text();
        EXPECT_FALSE(dlg->btnLoad->isEnabled()) << "the load ended while its server was away";
        SaveScreenshot(*dlg, "TfrmReplLoaderDlg_QueueWaitsForTheLink");
        server.Start();
        // The queue tries again after its pause of 30 s.
        EXPECT_TRUE(WaitFor([&] { return dlg->btnLoad->isEnabled(); }, 180)) << log.Text();
        QObject::disconnect(dlg->edtReplAction, &QLineEdit::textChanged, dlg, nullptr);
        EXPECT_EQ(dlg->edtReplAction->text().toStdString(),
                  "Загрузка данных завершена. Обработано " + std::to_string(kFiles) + " файлов")
            << log.Text();
        EXPECT_EQ(::Test::Count("from DataSessions where CarId = " + std::to_string(car)), 1) << log.Text();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    ChooseFromMenu(w, w.mnuCar, "Загрузить данные с сервера...");
    EXPECT_TRUE(acted);
    (void)enter;
}

// A workbook cut short on its way, as an .xls copied from a broken stick: the 512-byte header
// of an Excel 97-2003 compound file whose sectors are missing.
void WriteTruncatedXls(const std::string& path) {
    std::string header(512, '\0');
    const unsigned char head[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(head), std::end(head), header.begin());
    const auto put16 = [&](size_t at, unsigned v) {
        header[at] = static_cast<char>(v & 0xFF);
        header[at + 1] = static_cast<char>(v >> 8);
    };
    const auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put16(0x18, 0x3E);        // minor version
    put16(0x1A, 3);           // major version
    put16(0x1C, 0xFFFE);      // byte order
    put16(0x1E, 9);           // 512-byte sectors
    put16(0x20, 6);           // 64-byte mini sectors
    put32(0x2C, 1);           // one FAT sector
    put32(0x30, 1);           // the directory in sector 1
    put32(0x38, 4096);        // mini stream cutoff
    put32(0x3C, 0xFFFFFFFE);  // no mini FAT
    put32(0x44, 0xFFFFFFFE);  // no DIFAT sectors
    put32(0x4C, 0);           // the FAT in sector 0
    for (size_t at = 0x50; at < 512; at += 4) put32(at, 0xFFFFFFFF);
    std::ofstream(path, std::ios::binary) << header;
}

// A tracker workbook whose second tank's calibration sheet is missing.
void WriteWorkbookWithoutTank2(const std::string& path) {
    Xlsx::CWorkbook book;
    for (const char* name : {"Common", "FuelRatio1"}) {
        Xlsx::CSheet& sheet = book.AddSheet(name);
        sheet.SetCell(1, 1, Xlsx::CValue::FromText(name == std::string("Common") ? "ParamIdx" : "Liters"));
        sheet.SetCell(2, 1, Xlsx::CValue::FromNumber(name == std::string("Common") ? 2505 : 50.5));
        sheet.SetCell(2, 2, Xlsx::CValue::FromNumber(name == std::string("Common") ? 7 : 1130.25));
    }
    book.Save(path);
}

// A time-scheme workbook that opens but has no sheet "TimeScheme": the operator's own workbook.
void WriteWorkbookWithoutTheScheme(const std::string& path) {
    Xlsx::CWorkbook book;
    Xlsx::CSheet& sheet = book.AddSheet("Лист1");
    sheet.SetCell(1, 1, Xlsx::CValue::FromNumber(Helper::EncodeTime(7, 30, 0, 0).Val));
    book.Save(path);
}

// A map file whose zip opens but whose picture entry is damaged on its way (a byte of its
// compressed data changed, as a bad sector does).
void WriteMapWithDamagedPicture(const std::string& path) {
    GPS::CMapInfo info;
    info.Name = "Посёлок";
    info.West = 2220, info.East = 2230, info.North = 3330, info.South = 3320;
    QImage image(96, 96, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x ^ y) & 0xFF, 200));
    GPS::CMapFile::Write(path, info, image);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The local header of map.png, then its data after the name and the extra field.
    const size_t name = bytes.find("map.png");
    ASSERT_NE(name, std::string::npos);
    const size_t header = name - 30;
    ASSERT_EQ(bytes.compare(header, 4, "PK\x03\x04"), 0);
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const size_t data = header + 30 + u16(header + 26) + u16(header + 28);
    ASSERT_LT(data + 40, bytes.size());
    for (size_t i = data + 20; i < data + 40; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A refused file in a dialog that reads or writes a workbook, a map or a firmware image is one box
// and nothing else: no trap file (nothing for a crash report), nothing changed. The workbook's
// journal entry is written though, before the workbook is touched: the operator did start the
// operation. The dialog's buttons clicked and the file dialog answered as an operator does.
TEST_F(OperatorMeets, ARefusedWorkbookIsOneBoxWithoutATrapFile) {
    TfrmMain& w = Window();
    const int car = AddCar("Газель", "А123");
    const int tracker = AddTracker(car, "1001");
    TimeScheme::CTimeScheme(car).SaveScheme({0.0, Helper::EncodeTime(8, 0, 0, 0).Val});
    Device::CFuelRatiosRef(tracker, 1).SaveToDB({{0, 0, 98}, {0, 80, 1602}});
    ::Test::CTempFolder folder("meets-workbooks");
    const std::string truncated = folder.File("tracker.xls");
    WriteTruncatedXls(truncated);
    const std::string noTank2 = folder.File("no-tank2.xlsx");
    WriteWorkbookWithoutTank2(noTank2);
    // A map file cut short: the first bytes of its zip's local header.
    const std::string map = folder.File("town.gps");
    std::ofstream(map, std::ios::binary) << std::string("PK\x03\x04\x14\x00", 6);
    const std::string damagedMap = folder.File("village.gps");
    WriteMapWithDamagedPicture(damagedMap);
    const std::string noScheme = folder.File("no-scheme.xlsx");
    WriteWorkbookWithoutTheScheme(noScheme);

    struct CRow {
        const char* Name;
        std::function<QDialog*()> Make;            // the dialog, shown
        std::function<QPushButton*(QDialog&)> Button;
        std::string File;                          // typed into the file dialog
        const char* Box;                           // how the box begins
        int Journal;                               // the entry written though it failed (0: none at all)
    };
    const auto tracker_dialog = [&] {
        Torvel::CTorvelsRef torvels(-1);
        torvels.SetTorvelIdFilter(tracker);
        auto* dlg = new TfrmTorvelOptionsDlg(&w);
        dlg->SetTorvel(torvels.ById(tracker));
        return static_cast<QDialog*>(dlg);
    };
    TimeScheme::CTimeScheme scheme(car);
    const auto scheme_dialog = [&] {
        auto* dlg = new TfrmTimeSchemeDlg(&w);
        dlg->SetTimeScheme(&scheme);
        return static_cast<QDialog*>(dlg);
    };
    const auto car_dialog = [&] {
        auto* dlg = new TfrmCarOptionsDlg(&w);
        dlg->SetCar(Car::CCarsRef(car).ById(car));
        return static_cast<QDialog*>(dlg);
    };
    const auto hardware_dialog = [&] {
        auto* dlg = new TfrmTorvelDevParamsDlg(&w);
        Torvel::CTorvel t(tracker);
        t.SetCarId(car);
        dlg->SetTorvel(t);
        return static_cast<QDialog*>(dlg);
    };
    const auto car_map = [](QDialog& d) { return static_cast<TfrmCarOptionsDlg&>(d).btnInsertGPS; };
    const auto firmware = [](QDialog& d) { return static_cast<TfrmTorvelDevParamsDlg&>(d).btnUpdateFirmware; };
    const auto tracker_import = [](QDialog& d) { return static_cast<TfrmTorvelOptionsDlg&>(d).btnImport; };
    const auto tracker_export = [](QDialog& d) { return static_cast<TfrmTorvelOptionsDlg&>(d).btnExport; };
    const auto scheme_import = [](QDialog& d) { return static_cast<TfrmTimeSchemeDlg&>(d).btnImport; };
    const auto scheme_export = [](QDialog& d) { return static_cast<TfrmTimeSchemeDlg&>(d).btnExport; };
    const CRow rows[] = {
        {"TrackerTruncatedXls", tracker_dialog, tracker_import, truncated, "Ошибка при открытии файла", 300},
        {"TimeSchemeTruncatedXls", scheme_dialog, scheme_import, truncated, "Ошибка при открытии файла", 200},
        {"TankCalibrationMissing", tracker_dialog, tracker_import, noTank2, "Ошибка при загрузке параметров", 300},
        {"TrackerSavedAsXls", tracker_dialog, tracker_export, folder.File("saved.xls"), "Ошибка при открытии файла",
         301},
        {"TimeSchemeSavedAsXls", scheme_dialog, scheme_export, folder.File("scheme.xls"), "Ошибка при открытии файла",
         201},
        {"TimeSchemeSheetMissing", scheme_dialog, scheme_import, noScheme,
         "Ошибка при загрузке временной схемы из файла", 200},
        {"CarMapTruncated", car_dialog, car_map, map, "Файл карты town.gps", 0},
        {"CarMapPictureDamaged", car_dialog, car_map, damagedMap, "Файл карты village.gps: повреждён map.png", 0},
        // Opens, then fails its first read (EIO), as a failing disk or share does mid-file.
        {"FirmwareUnreadable", hardware_dialog, firmware, "/proc/self/mem", "Не удалось прочитать файл", 0},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::unique_ptr<QDialog> dlg(row.Make());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        const std::string all = "from ActionJournal";
        const std::string ours = all + " where ActionType = " + std::to_string(row.Journal) + " and Descript containing '" +
                                 std::filesystem::path(row.File).filename().string() + "'";
        const int journal = ::Test::Count(all), entries = ::Test::Count(ours);
        ::Test::CEnterOnQuestions enter;
        enter.Shown = [&](QWidget& box) { SaveScreenshot(box, std::string("OperatorMeets_") + row.Name); };
        const ::Test::CLogLines log;
        const auto seen = ::Test::AnswerNextFileDialog(row.File, nullptr);
        QTest::mouseClick(row.Button(*dlg), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !enter.Asked.empty(); }));
        EXPECT_TRUE(seen->Shown);
        ASSERT_EQ(enter.Asked.size(), 1u) << log.Text();
        EXPECT_EQ(enter.Asked[0].rfind(row.Box, 0), 0u) << enter.Asked[0];
        EXPECT_EQ(::Test::TakeTraps(""), 0) << "a refused file is no fault of the program: no trap file";
        EXPECT_EQ(log.Count("FaultPack"), 0u) << log.Text();
        EXPECT_EQ(::Test::Count(all), journal + (row.Journal ? 1 : 0));
        if (row.Journal) {
            EXPECT_EQ(::Test::Count(ours), entries + 1) << "the entry of the operation started";
        }
        EXPECT_TRUE(dlg->isVisible()) << "the dialog stays for another file";
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("saved.xls")));
    EXPECT_EQ(Device::CFuelRatiosRef(tracker, 1).Points().size(), 2u) << "the stored calibration stays";
    EXPECT_EQ(TimeScheme::CTimeScheme(car).Count(), 2) << "the stored scheme stays";
}

// A tracker's settings saved to a workbook from the car's dialogs, which are then left with
// Отмена: the main window's change of the car is rolled back, the save's journal entry stays.
TEST_F(OperatorMeets, ASavedWorkbookKeepsItsJournalEntryWhenTheDialogsAreCancelled) {
    TfrmMain& w = SeatWithCar();
    ::Test::CTempFolder folder("meets-saved-workbook");
    const std::string file = folder.File("tracker-1001.xlsx");
    const std::string entry = "from ActionJournal where ActionType = 301 and Descript = 'Сохранение параметров Торвела для " +
                              Car::CCarsRef(-999).ById(Torvel::CTorvelDoc::Instance().CarId()).FullName() + " в " + file +
                              "'";
    bool saved = false, carCancelled = false;
    ::Test::OnNextModal([&](QWidget& modal) {
        auto* car = qobject_cast<TfrmCarOptionsDlg*>(&modal);
        if (!car) {
            modal.close();
            return;
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(car));
        const auto cancel = qScopeGuard([&] {
            QTest::mouseClick(car->btnCancel, Qt::LeftButton);
            carCancelled = !car->isVisible();
        });
        ASSERT_EQ(car->lvDevices->topLevelItemCount(), 1);
        QTreeWidgetItem* item = car->lvDevices->topLevelItem(0);
        QTest::mouseClick(car->lvDevices->viewport(), Qt::LeftButton, {}, car->lvDevices->visualItemRect(item).center());
        ::Test::OnNextModal(
            [&](QWidget& inner) {
                auto* tracker = qobject_cast<TfrmTorvelOptionsDlg*>(&inner);
                if (!tracker) {
                    inner.close();
                    return;
                }
                ASSERT_TRUE(QTest::qWaitForWindowExposed(tracker));
                const auto seen = ::Test::AnswerNextFileDialog(file, nullptr);
                QTest::mouseClick(tracker->btnExport, Qt::LeftButton);
                saved = seen->Shown && std::filesystem::exists(file);
                QTest::mouseClick(tracker->Button2, Qt::LeftButton);
            },
            car);
        QTest::mouseClick(car->btnChangeDevice, Qt::LeftButton);
    });
    ChooseFromMenu(w, w.mnuCar, "Параметры...");
    EXPECT_TRUE(saved) << "the workbook written";
    EXPECT_TRUE(carCancelled);
    EXPECT_EQ(::Test::Count(entry), 1);
    EXPECT_EQ(::Test::TakeTraps(""), 0);
}

// The report period dialog's buttons read as the operators know them; Enter presses the first.
TEST_F(OperatorMeets, ThePeriodDialogsButtonsReadAsTheReportsWords) {
    TfrmPeriodDlg dlg(nullptr, false, QStringLiteral("Период отчёта"));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.Button1->text().toStdString(), "&Сформировать");
    EXPECT_EQ(dlg.Button2->text().toStdString(), "&Отмена");
    SaveScreenshot(dlg, "TfrmPeriodDlg_Buttons");
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

}  // namespace
