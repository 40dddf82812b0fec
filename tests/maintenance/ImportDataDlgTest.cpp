// The import dialog: order and journal of a run, the folder scan, zipped files, breaks, a
// failing batch, the gauge throttle and the flash card.
#include "ImportFixture.h"
#include "MaintFixture.h"
#include "calccore/devicefiles/FlashLoaderAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "station/maintenance/QvzArchive.h"
#include "station/maintenance/widgets/MaintenanceDialogs.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "station/maintenance/widgets/FormParts.h"
#include "tests/support/LogLines.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"
#include "tests/support/TrapFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using MaintTest::FilesBelow;
using MaintTest::TvkFile;
using MaintTest::WriteZip;
namespace fs = std::filesystem;

// Points the process's temporary folder at a folder of the test while it lives.
class CTmpDir {
public:
    // The folder is made in the initializer, before the body changes TMPDIR, so creating it
    // doesn't depend on the new value.
    CTmpDir() : m_Folder("torvel-tmpdir") {
        // The value is copied into m_Old before setenv runs, because the pointer from getenv may
        // stop being valid once the environment changes.
        const char* old = std::getenv("TMPDIR");
        if (old) m_Old = old;
        ::setenv("TMPDIR", m_Folder.Path().c_str(), 1);
    }
    // This body runs before m_Folder is destroyed, so TMPDIR no longer names the folder by the
    // time its object goes. A variable that was not set before is unset again rather than left as
    // an empty string.
    ~CTmpDir() {
        if (m_Old)
            ::setenv("TMPDIR", m_Old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // The folder is handed out as a string without a trailing slash added here; callers that test
    // for a prefix append "/" themselves.
    std::string Path() const { return m_Folder.Path().string(); }

private:
    ::Test::CTempFolder m_Folder;
    // Empty means TMPDIR was not set at all, which the destructor keeps apart from a variable set
    // to an empty string.
    std::optional<std::string> m_Old;
};

// Pads the number with zeros to six digits, so 42 gives "ID 000042" and 410001 gives "ID 410001".
// Even the longest int fits well within the 32 bytes.
std::string CarName(int device) {
    char name[32];
    std::snprintf(name, sizeof name, "ID %06d", device);
    return name;
}

// Builds the journal line expected for one imported file. The tests compare it with the stored
// lines character for character, so the dialog's wording and the full path must both match.
std::string Entry(int device, const std::string& file) {
    return "Загрузка данных для машины " + CarName(device) + " из файла " + file;
}

// The status line as shown stands for `full`: the same text, or the text with the middle of its
// path shortened to "…", the path's start and its end from at least its last '/' (so its last
// name) kept whole.
::testing::AssertionResult StandsFor(const std::string& shown, const std::string& full) {
    // An unshortened line passes here. A test that needs the path to be cut must check that
    // separately, as the long path test does with EXPECT_NE.
    if (shown == full) return ::testing::AssertionSuccess();
    const std::string ellipsis = "…";
    // Positions and lengths in this function are bytes of UTF-8, so the ellipsis counts with its
    // full byte length when the text after it is taken.
    const std::size_t cut = shown.find(ellipsis);
    // Exactly one ellipsis is accepted: none means the text simply differs, and a second one means
    // it was cut in two places.
    if (cut == std::string::npos || shown.find(ellipsis, cut + 1) != std::string::npos)
        return ::testing::AssertionFailure() << "\"" << shown << "\" is not \"" << full << "\"";
    const std::string before = shown.substr(0, cut), after = shown.substr(cut + ellipsis.size());
    // The part before the cut must start `full` and the part after it must end `full`. An ending
    // that holds a '/' necessarily includes the last '/', so the file name is whole: for
    // "/data/long/a.tvk", "/da…/a.tvk" passes and "/da…a.tvk" fails. The size test comes before
    // compare so that the subtraction cannot wrap below zero.
    if (full.rfind(before, 0) != 0 || after.find('/') == std::string::npos || full.size() < after.size() ||
        full.compare(full.size() - after.size(), after.size(), after) != 0)
        return ::testing::AssertionFailure() << "\"" << shown << "\" does not shorten \"" << full << "\"";
    return ::testing::AssertionSuccess();
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ImportDataDlgTest : public MaintTest::CMaintTest {};

TEST_F(ImportDataDlgTest, FilesAreImportedInByteOrderAndEachIsJournaled) {
    ::Test::CTempFolder dir("import-dlg");
    // Upper-case letters sort first: B.tvk comes before a.tvk.
    const std::string a = dir / "a.tvk", b = dir / "B.tvk";
    // Each file belongs to a different tracker, so the journal and the car ids show which file was
    // handled first.
    Fixture::WriteFile(a, TvkFile(410001, {2024, 3, 15, 8, 0, 0}));
    Fixture::WriteFile(b, TvkFile(410002, {2024, 3, 15, 8, 0, 0}));
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    bool chooserAsked = false;
    // An empty list would count as a cancelled choice, so a dialog that asked despite SetFiles
    // would fail on the result as well as on the flag.
    dlg.SetFileChooser([&] {
        chooserAsked = true;
        return std::list<std::string>{};
    });
    std::vector<std::string> shown;
    // The hook gets a zero-based index while the status line still names that file, so index 0
    // goes with the text "1/2".
    dlg.SetAfterFile([&](int i) {
        shown.push_back(dlg.findChild<QLabel*>("lblFilesStat")->text().toStdString());
        // Visibility is checked inside the hook because isVisible is true only while the dialog
        // itself is on screen, which it no longer is once ExecuteFiles has returned.
        if (i == 0) {
            EXPECT_TRUE(dlg.pnlFilesStat->isVisible());
            ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmImportDataDlg-TwoFiles");
        }
    });
    // The files are given in the reverse of the expected order, so a dialog that kept the caller's
    // order would fail.
    dlg.SetFiles({a, b});
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
    EXPECT_FALSE(chooserAsked);
    EXPECT_TRUE(prompt.Messages.empty());
    ASSERT_EQ(dlg.WorkFiles().size(), 2u);
    // Each work file is a pair of the path and a flag telling whether it is a temporary file; only
    // the path matters here.
    EXPECT_EQ(dlg.WorkFiles().front().first, b);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(StandsFor(shown[0], "1/2. Обработка файла " + b));
    EXPECT_TRUE(StandsFor(shown[1], "2/2. Обработка файла " + a));
    EXPECT_EQ(Journal(401), (std::vector<std::string>{Entry(410002, b), Entry(410001, a)}));
    const int carA = ImportTest::CarOfAddress("410001");
    // The dialog reports the car of the file imported last. That is a.tvk with tracker 410001,
    // although it was first in the list given.
    EXPECT_EQ(dlg.CarId(), carA);
    // The reported session must belong to the reported car, so the two ids cannot come from
    // different files.
    EXPECT_EQ(::Test::Scalar("select CarId from DataSessions where IDs = " + std::to_string(dlg.SessionId())),
              std::to_string(carA));
    // This is the height with the list panel in place; the one-file test expects 41 less.
    EXPECT_EQ(dlg.height(), 113);
}

// Files deep in long folders: the status line shortens the folders in their middle and keeps
// the file at work whole, inside its label. The drivers' folders differ in length, so that the
// line is cut at many widths whatever the length of the temporary folder above them.
TEST_F(ImportDataDlgTest, ALongPathKeepsTheFileNameWholeInsideTheLine) {
    ::Test::CTempFolder dir("import-dlg");
    // The folder names alone are meant to be too long for the label, so the path is cut however
    // short the temporary folder is.
    const fs::path column = dir.Path() / "Выгрузки трекеров за ноябрь 2026 года" / "Колонна 3, самосвалы карьера";
    const char* const drivers[] = {"Иванов",    "Петров",   "Ким",     "Сидоренко", "Кузнецов",  "Ли",
                                   "Ахмедов",   "Смирнова", "Попов",   "Васильев",  "Ёлкин",     "Шевченко",
                                   "Ю",         "Ковальчук", "Орлов",  "Белоусов-Новиков"};
    std::vector<std::string> files;
    int shift = 0;
    for (const char* driver : drivers) {
        const fs::path folder = column / (std::string("Самосвал КамАЗ-6520 А123ВС, водитель ") + driver);
        fs::create_directories(folder);
        // Two shifts a day: shift 0 is day 1 at 8:00, shift 1 is day 1 at 20:00, shift 2 is day 2
        // at 8:00, and the sixteenth driver ends on day 8 at 20:00. The files share one tracker,
        // so their start times must differ.
        const int day = 1 + shift / 2, hour = shift % 2 == 0 ? 8 : 20;
        files.push_back((folder / ("Смена " + std::to_string(shift % 2 + 1) + " от " + (day < 10 ? "0" : "") +
                                   std::to_string(day) + ".11.2026, " + driver + ".tvk"))
                            .string());
        Fixture::WriteFile(files.back(), TvkFile(410011, {2026, 11, day, hour, 0, 0}));
        ++shift;
    }
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    std::vector<std::string> shown;
    dlg.SetAfterFile([&](int i) {
        const QLabel* label = dlg.findChild<QLabel*>("lblFilesStat");
        const QString text = label->text();
        shown.push_back(text.toStdString());
        // A widget's own position is relative to its parent, so it is mapped to the dialog before
        // the two rectangles are compared.
        const QRect inDialog(label->mapTo(&dlg, QPoint(0, 0)), label->size());
        EXPECT_TRUE(dlg.rect().contains(inDialog)) << "the label runs off the dialog";
        // The text is measured with the label's own font against the width left inside its
        // margins. A line that is too wide would be clipped and could lose the file name at its
        // end.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width()) << text.toStdString();
        if (i == 0) ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmImportDataDlg");
    });
    dlg.SetFiles({files.begin(), files.end()});
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
    ASSERT_EQ(shown.size(), files.size());
    // Comparing std::string goes by unsigned bytes, which is the order the dialog is expected to
    // use; a sort by locale could place the Cyrillic names differently.
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string expected =
            std::to_string(i + 1) + "/" + std::to_string(files.size()) + ". Обработка файла " + sorted[i];
        // StandsFor also accepts the full text, so without this check the test would pass even if
        // no path had been shortened.
        EXPECT_NE(shown[i], expected) << "the path is not shortened";
        EXPECT_TRUE(StandsFor(shown[i], expected));
    }
    EXPECT_TRUE(prompt.Messages.empty());
}

// Where the clone lies decides the folders above the files: over thousands of such folders the
// shortened line stays inside the label and keeps the file's name whole (the parts measured
// apart may come short of the line measured whole).
TEST_F(ImportDataDlgTest, TheShortenedLineFitsItsLabelWhereverTheFilesLie) {
    TfrmImportDataDlg dlg;
    dlg.pnlFilesStat->show();
    dlg.show();
    // The dialog is shown and its events are processed first, so that layout has given the label
    // its real width before it is measured.
    QApplication::processEvents();
    const QLabel* label = dlg.lblFilesStat;
    const QFontMetrics metrics = label->fontMetrics();
    const int width = label->contentsRect().width();
    const QString before = QStringLiteral("1/2. Обработка файла ");
    const QString tail = QStringLiteral(
        "/Выгрузки трекеров за ноябрь 2026 года/Колонна 3, самосвалы карьера/"
        "Самосвал КамАЗ-6520 А123ВС, водитель Иванов");
    // The name starts with its '/', so endsWith proves that the whole name was kept and not just
    // the end of it.
    const QString name = QStringLiteral("/Смена 1 от 01.11.2026, Иванов И.И.tvk");
    // The draw below is next(16), which must match the number of names in this array.
    const char* const parts[] = {"home", "srv", "opt", "work", "src", "builds", "ci", "runner", "torvel",
                                 "fleet", "clone", "wt", "threads", "build", "Testing", "Temporary"};
    // There are 65 characters here, 26 + 26 + 10 + 3, and next(65) below relies on that count.
    const char* const letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
    // A fixed seed gives the same folders on each run, so a failure can be reproduced.
    unsigned seed = 12345;
    // A linear congruential generator whose unsigned multiplication wraps by design. The result
    // comes from the upper bits because the low bits of such a generator repeat after short
    // periods.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int wrong = 0;
    std::string first;
    for (int i = 0; i < 20000; ++i) {
        std::string lead;
        // The depth is drawn once per path, giving 2 to 7 folders, each with 0 to 11 extra
        // letters. Lengths therefore vary in small steps and the cut falls at many different
        // places.
        for (unsigned k = 0, depth = 2 + next(6); k < depth; ++k) {
            lead += "/";
            lead += parts[next(16)];
            for (unsigned c = 0, extra = next(12); c < extra; ++c) lead += letters[next(65)];
        }
        const QString shown = Maint::FittedPathText(before, QString::fromStdString(lead) + tail + name, {}, metrics, width);
        // Both conditions must hold for a line to pass: no wider than the label, and the file name
        // intact at its end.
        if (metrics.horizontalAdvance(shown) <= width && shown.endsWith(name)) continue;
        // Failures are counted and only the first is kept, so a fault that hits thousands of paths
        // gives one readable message.
        if (wrong++ == 0)
            first = shown.toStdString() + " (" + std::to_string(metrics.horizontalAdvance(shown)) + " px)";
    }
    // The label's width is part of the message because the result depends on the font and layout
    // of the machine.
    EXPECT_EQ(wrong, 0) << "in " << width << " px, the first: " << first;
}

TEST_F(ImportDataDlgTest, OneFileHidesTheListPanelAndACancelledChoiceShowsNothing) {
    ::Test::CTempFolder dir("import-dlg");
    const std::string a = dir / "one.tvk";
    Fixture::WriteFile(a, TvkFile(410011, {2024, 3, 16, 8, 0, 0}));
    {
        TfrmImportDataDlg dlg;
        // No files are set here, so the list comes from the chooser, the way a user would pick it.
        dlg.SetFileChooser([&] { return std::list<std::string>{a}; });
        EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
        EXPECT_FALSE(dlg.pnlFilesStat->isVisible());
        // Without the list panel the dialog is 72 high instead of 113.
        EXPECT_EQ(dlg.height(), 113 - 41);
    }
    TfrmImportDataDlg cancelled;
    cancelled.SetFileChooser([] { return std::list<std::string>{}; });
    EXPECT_EQ(cancelled.ExecuteFiles(), TfrmImportDataDlg::mrCancel);
    // No gauge update shows that the cancelled dialog never began a run.
    EXPECT_EQ(cancelled.GaugeUpdates(), 0);
    // The single line is from the first dialog above; the cancelled one must not add a second.
    EXPECT_EQ(Journal(401).size(), 1u);
}

TEST_F(ImportDataDlgTest, FolderScanTakesTvkAndQvzOfAnyCaseInSubfolders) {
    ::Test::CTempFolder dir("import-dlg");
    fs::create_directories(dir.Path() / "sub");
    // Names that differ only in case are separate files here, so the test needs a file system that
    // tells case apart.
    const std::vector<std::pair<std::string, int>> taken = {
        {"a.tvk", 410021}, {"A.TVK", 410022}, {"sub/a.Tvk", 410023}};
    for (const auto& [name, device] : taken) Fixture::WriteFile(dir / name, TvkFile(device, {2024, 3, 17, 8, 0, 0}));
    // The content is a valid data file, so only the extension can keep it out of the import.
    Fixture::WriteFile(dir / "c.qdr2", TvkFile(410024, {2024, 3, 17, 8, 0, 0}));
    Fixture::WriteFile(dir / "notes.txt", {1, 2, 3});
    TfrmImportDataDlg dlg;
    // The starting value differs from the empty string the dialog passes while no folder is
    // remembered, so the check below also proves that the chooser was called.
    std::string preset = "unset";
    dlg.SetFolderChooser([&](const std::string& p) {
        preset = p;
        return dir.Path().string();
    });
    EXPECT_EQ(dlg.ExecuteDir(), TfrmImportDataDlg::mrOk);
    EXPECT_EQ(preset, "");
    std::list<std::string> files = dlg.Files();
    // The order in which the scan finds files is not part of this test, so the list is sorted
    // before the comparison.
    files.sort();
    EXPECT_EQ(files, (std::list<std::string>{dir / "A.TVK", dir / "a.tvk", dir / "sub/a.Tvk"}));
    EXPECT_EQ(Journal(401).size(), 3u);
    // CarOfAddress gives 0 when no car has that tracker, so the skipped file left no car behind.
    EXPECT_EQ(ImportTest::CarOfAddress("410024"), 0) << "qdr2 files are not scanned";

    // The folder is remembered; a cancelled choice writes nothing and shows nothing.
    TfrmImportDataDlg again;
    // A second dialog object is used, so the folder it offers must have been kept outside the
    // first one.
    again.SetFolderChooser([&](const std::string& p) {
        preset = p;
        return std::string();
    });
    // An empty path from the chooser counts as cancelled.
    EXPECT_EQ(again.ExecuteDir(), TfrmImportDataDlg::mrCancel);
    EXPECT_EQ(preset, dir.Path().string());
}

TEST_F(ImportDataDlgTest, AFolderWithoutDataFilesSaysSoAndWaitsForTheBreak) {
    ::Test::CTempFolder dir("import-dlg");
    Fixture::WriteFile(dir / "old.qdr2", TvkFile(410081, {2024, 3, 18, 8, 0, 0}));
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    dlg.SetFolderChooser([&](const std::string&) { return dir.Path().string(); });
    // The break comes once the message was shown, however long the scan took on a busy machine.
    QTimer poll;
    poll.setInterval(10);
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
        // The counter rises only while no message has come. At 10 ms a tick, 3000 ticks give up
        // after about 30 seconds and press the break anyway, so ExecuteDir can return.
        if (prompt.Messages.empty() && ++ticks < 3000) return;  // a missing message fails below, not hangs
        // Stopping the timer before the click keeps a later tick from pressing the button again.
        poll.stop();
        EXPECT_TRUE(
            StandsFor(dlg.lblFilesStat->text().toStdString(), dir.Path().string() + ": Всего найдено 0 файлов"));
        dlg.btnBreak->click();
    });
    // The timer must be started first, because ExecuteDir returns only when the dialog ends; the
    // ticks arrive while it is running.
    poll.start();
    // The message alone does not end the dialog; the result is the one of the break, not of a
    // cancelled choice.
    EXPECT_EQ(dlg.ExecuteDir(), TfrmImportDataDlg::mrAbort);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Не найдены файлы для загрузки!");
    EXPECT_TRUE(Journal(401).empty());
}

TEST_F(ImportDataDlgTest, BreakDuringTheScanImportsNothing) {
    ::Test::CTempFolder dir("import-dlg");
    for (int i = 0; i < 4; ++i)
        Fixture::WriteFile(dir / ("f" + std::to_string(i) + ".tvk"), TvkFile(410031 + i, {2024, 3, 18, 8, 0, 0}));
    TfrmImportDataDlg dlg;
    dlg.SetFolderChooser([&](const std::string&) { return dir.Path().string(); });
    int entries = 0;
    // The hook is called as the scan goes through the entries. The break comes at the second of
    // four, and the count staying at 2 shows that the scan stopped there instead of running on.
    dlg.SetScanHook([&] {
        if (++entries == 2) dlg.btnBreakClick();
    });
    EXPECT_EQ(dlg.ExecuteDir(), TfrmImportDataDlg::mrAbort);
    EXPECT_EQ(entries, 2);
    EXPECT_TRUE(Journal(401).empty());
    // Both ids stay 0 when nothing was imported, so a caller can tell that there is no car or
    // session to show.
    EXPECT_EQ(dlg.CarId(), 0);
    EXPECT_EQ(dlg.SessionId(), 0);
}

TEST_F(ImportDataDlgTest, BreakAfterTheThirdOfFiveFilesLetsTheFileStillBatchedGo) {
    ::Test::CTempFolder dir("import-dlg");
    std::list<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(dir / ("f" + std::to_string(i) + ".tvk"));
        Fixture::WriteFile(files.back(), TvkFile(410041 + i, {2024, 3, 19, 8, 0, 0}));
    }
    TfrmImportDataDlg dlg;
    dlg.SetFiles(files);
    dlg.SetAfterFile([&](int i) {
        // Index 2 is the third file, which has been read at this point but not written.
        if (i == 2) dlg.btnBreakClick();
    });
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrAbort);
    // Each tracker is a batch of its own, written when the next file comes: the first two are
    // stored and journaled, the third was only read and is not written after the break.
    auto it = files.begin();
    // Only f0 and f1 are expected, with trackers 410041 and 410042.
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i, ++it) expected.push_back(Entry(410041 + i, *it));
    EXPECT_EQ(Journal(401), expected);
    const int second = ImportTest::CarOfAddress("410042");
    ASSERT_GT(second, 0);
    // The ids follow what was stored, not what was read, so they belong to the second file and not
    // to the third.
    EXPECT_EQ(dlg.CarId(), second);
    EXPECT_EQ(::Test::Scalar("select CarId from DataSessions where IDs = " + std::to_string(dlg.SessionId())),
              std::to_string(second));
    for (const char* address : {"410043", "410044", "410045"})
        EXPECT_EQ(ImportTest::CarOfAddress(address), 0) << address;
}

// A day of 10-second points of a tracker, as a file per part of the day.
std::vector<std::string> TrackerDay(const ::Test::CTempFolder& dir, const std::string& prefix, int device, int parts) {
    std::vector<std::string> paths;
    for (int part = 0; part < parts; ++part) {
        const std::string path = dir / (prefix + std::to_string(part) + ".tvk");
        // Each part holds 1440 points 10 seconds apart, which is 4 hours. Parts start at 6:00,
        // 10:00, 14:00 and so on, each where the one before it ends. The start hour stays below 24
        // for up to five parts.
        Fixture::WriteFile(path, Fixture::Tvk06File(device, ImportTest::TvkRecords({2024, 3, 21, 6 + 4 * part, 0, 0},
                                                                                   1440, 10, 300 - part * 5)));
        paths.push_back(path);
    }
    return paths;
}

// Points stored for a tracker's car; -1: no car.
long long StoredPoints(const char* address) {
    const int car = ImportTest::CarOfAddress(address);
    // A missing car gets its own value, so a test can tell a tracker never read from one whose
    // points were not kept.
    if (!car) return -1LL;
    long long n = 0;
    // The points are spread over ten tables, DeviceData_0 to DeviceData_9. Adding up all of them
    // saves the test from knowing which tables hold this car's data.
    for (int t = 0; t < 10; ++t)
        n += std::stoll(::Test::Scalar("select count(*) from DeviceData_" + std::to_string(t) +
                                       " where CarId = " + std::to_string(car)));
    return n;
}

TEST_F(ImportDataDlgTest, BreakWhileABatchIsWrittenKeepsOnlyWholeBatchesAndSaysSoAtOnce) {
    ::Test::CTempFolder dir("import-dlg");
    // Three trackers: a's files are written when b's first file comes, b's when c's does.
    const std::vector<std::string> a = TrackerDay(dir, "a", 410061, 2), b = TrackerDay(dir, "b", 410062, 3),
                                   c = TrackerDay(dir, "c", 410063, 1);
    // The order is a0, a1, b0, b1, b2, c0, so index 4 is the last file of b and the next file read
    // sets off the writing of b's batch.
    std::list<std::string> files(a.begin(), a.end());
    files.insert(files.end(), b.begin(), b.end());
    files.insert(files.end(), c.begin(), c.end());
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    dlg.SetFiles(files);
    // Every progress step updates the gauge.
    unsigned tick = 0;
    // Each reading is 1000 ms after the last, more than the 500 ms after which the gauge updates
    // in any case, so the throttle holds nothing back.
    dlg.SetTickSource([&] { return tick += 1000; });
    // The user clicks while b's batch is being written, as the gauge moves.
    bool armed = false, clicked = false;
    // Armed only after file index 4; the earlier writing of a's batch also moves the gauge and
    // must not set off the click.
    dlg.SetAfterFile([&](int i) { armed = i == 4; });
    QObject::connect(dlg.gSteps, &QProgressBar::valueChanged, &dlg, [&](int value) {
        // The click happens once, and not on a value of 0, so it comes when the gauge has really
        // moved on within b's batch.
        if (!armed || clicked || value == 0) return;
        clicked = true;
        dlg.btnBreak->click();
        // These checks run inside the click's own signal, so the button and the gauge must change
        // at once and not when the batch has been given up.
        EXPECT_FALSE(dlg.btnBreak->isEnabled());
        EXPECT_EQ(dlg.btnBreak->text().toStdString(), "Загрузка прерывается…");
        EXPECT_EQ(dlg.gSteps->format().toStdString(), "Прерывание загрузки…");
        // Whole at the click, as painted then: no layout pass has run since.
        EXPECT_EQ(::Test::CrampedControls(*dlg.pnlControl, 4), std::vector<std::string>{});
        ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmImportDataDlg-stopping");
    });
    // Created just before the run, so that the lines of the run are the ones examined below.
    const ::Test::CLogLines log;
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrAbort);
    ASSERT_TRUE(clicked) << "the gauge never moved while b's batch was written";
    // The log's counts are what was stored and left: a's day loaded, nothing of b's told as
    // loaded, and 4 of the 6 files not loaded (b's batch and c's file).
    const std::string text = log.Text();
    // The log is split at the line that starts b's batch: what comes before must report loaded
    // points, and what follows must not.
    const size_t bAt = text.find("Пакетная загрузка данных для устройства 410062");
    ASSERT_NE(bAt, std::string::npos) << text;
    EXPECT_NE(text.substr(0, bAt).find(": Загружено "), std::string::npos) << "a's stretches:\n" << text;
    EXPECT_EQ(text.find("Загружено ", bAt), std::string::npos) << "b's rolled-back points told as loaded:\n" << text;
    // The two files of a are stored; the three of b and the one of c make up the 4 not loaded.
    EXPECT_EQ(log.Count("Загрузка данных прервана пользователем: загружено 2 из 6 файлов, не загружено 4"), 1u) << text;
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(Journal(401), (std::vector<std::string>{Entry(410061, a[0]), Entry(410061, a[1])}));
    const auto points = StoredPoints;
    // Two files of 1440 points each make at least 2880 stored points.
    EXPECT_GE(points("410061"), 2 * 1440) << "a's batch is stored whole";
    // Either outcome is accepted: 0 if a car for b exists without points, or -1 if there is no car
    // at all.
    EXPECT_LE(points("410062"), 0) << "nothing of b's batch";
    EXPECT_EQ(points("410063"), -1) << "c was never read";
    EXPECT_EQ(dlg.CarId(), ImportTest::CarOfAddress("410061"));
}

// The last batch is written once every file is read; a break while it is written leaves it
// unwritten, not written after all when the import goes away.
TEST_F(ImportDataDlgTest, BreakWhileTheLastBatchIsWrittenLeavesItUnwritten) {
    ::Test::CTempFolder dir("import-dlg");
    const std::vector<std::string> day = TrackerDay(dir, "a", 410071, 3);
    TfrmImportDataDlg dlg;
    dlg.SetFiles(std::list<std::string>(day.begin(), day.end()));
    unsigned tick = 0;
    dlg.SetTickSource([&] { return tick += 1000; });
    bool armed = false, clicked = false;
    // Index 2 is the last of the three files, so the next gauge movement belongs to the final
    // batch, which no further file sets off.
    dlg.SetAfterFile([&](int i) { armed = i == 2; });
    QObject::connect(dlg.gSteps, &QProgressBar::valueChanged, &dlg, [&](int value) {
        if (!armed || clicked || value == 0) return;
        clicked = true;
        dlg.btnBreak->click();
    });
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrAbort);
    ASSERT_TRUE(clicked) << "the gauge never moved while the last batch was written";
    // All three files belong to the one batch that was broken off, so not a single journal line
    // may appear.
    EXPECT_TRUE(Journal(401).empty());
    // Checked after ExecuteFiles has returned, so a late write during its clean-up would show up
    // here.
    EXPECT_LE(StoredPoints("410071"), 0);
}

// A break in the half second a finished run shows its last state closes the dialog now.
TEST_F(ImportDataDlgTest, BreakAfterTheRunClosesAtOnce) {
    ::Test::CTempFolder dir("import-dlg");
    const std::string file = dir / "a.tvk";
    Fixture::WriteFile(file, TvkFile(410091, {2024, 3, 22, 8, 0, 0}));
    TfrmImportDataDlg dlg;
    dlg.SetFiles({file});
    // The run is over once the dialog's closing timer runs.
    QTimer poll;
    // A poll each millisecond is quick enough to catch the closing timer within its half second.
    poll.setInterval(1);
    bool clicked = false;
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
        // Ticks that come while the file is still being imported are passed over.
        if (!dlg.Timer1->isActive()) return;
        poll.stop();
        clicked = true;
        dlg.btnBreak->click();
        // Checked straight after the click, so a break that merely let the timer run out would
        // fail.
        EXPECT_FALSE(dlg.Timer1->isActive()) << "the break waits for the closing timer";
    });
    poll.start();
    // The result is that of a break although the import had finished; the journal check below
    // shows that the file stays imported.
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrAbort);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(Journal(401), (std::vector<std::string>{Entry(410091, file)}));
}

TEST_F(ImportDataDlgTest, AFailingLastBatchEndsInTheErrorPath) {
    // The car and its tracker are made beforehand because the trigger needs the car's id to refuse
    // new sessions of this car alone.
    const int car = AddCar("Отказ");
    AddTracker(car, "410052");
    ::Test::TakeTraps("refused by test");  // of an earlier run
    ::Test::Exec("create exception e_maint_test 'refused by test'");
    ::Test::Exec("create trigger maint_refuse for DataSessions before insert as begin if (new.CarId = " +
                 std::to_string(car) + ") then exception e_maint_test; end");
    ::Test::CTempFolder dir("import-dlg");
    // The first file's batch is written when the second one comes. The second batch has no file
    // after it, so its refusal comes in the final write after all files are read.
    const std::string a = dir / "a.tvk", b = dir / "b.tvk";
    Fixture::WriteFile(a, TvkFile(410051, {2024, 3, 20, 8, 0, 0}));
    Fixture::WriteFile(b, TvkFile(410052, {2024, 3, 20, 8, 0, 0}));
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    dlg.SetFiles({a, b});
    // An error ends with mrCancel, while a break by the user gives mrAbort.
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrCancel);
    ::Test::Exec("drop trigger maint_refuse");
    ::Test::Exec("drop exception e_maint_test");
    // An error the database was not expected to give is a fault: it leaves its trap file.
    EXPECT_EQ(::Test::TakeTraps("refused by test"), 1);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_NE(prompt.Messages[0].Text.find("refused by test"), std::string::npos) << prompt.Messages[0].Text;
    // The batch stored before the failure stays stored and journaled; only the refused one is
    // missing.
    EXPECT_EQ(Journal(401), (std::vector<std::string>{Entry(410051, a)}));
    EXPECT_EQ(::Test::Scalar("select count(*) from DataSessions where CarId = " + std::to_string(car)), "0");
}

TEST_F(ImportDataDlgTest, ZippedEntriesAreImportedInOrderAndLeaveNoTemporaryFile) {
    ::Test::CTempFolder dir("import-dlg");
    const std::string qvz = dir / "pack.QVZ";
    // The entry names are out of alphabetical order on purpose: z3, a1, m2 shows that entries keep
    // the archive's order and are not sorted like files given directly.
    WriteZip(qvz, {{"z3.tvk", TvkFile(410061, {2024, 3, 21, 8, 0, 0})},
                   {"a1.tvk", TvkFile(410062, {2024, 3, 21, 8, 0, 0})},
                   {"m2.tvk", TvkFile(410063, {2024, 3, 21, 8, 0, 0})}});
    // Declared before the dialog, so it is destroyed after it and TMPDIR still points here for the
    // dialog's whole life.
    CTmpDir tmp;
    TfrmImportDataDlg dlg;
    dlg.SetFiles({qvz});
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
    ASSERT_EQ(dlg.WorkFiles().size(), 3u);
    std::vector<std::string> expected;
    // These follow the order of the entries in the archive, so a sorted import would pair the
    // wrong tracker with a path.
    const int devices[] = {410061, 410062, 410063};
    int i = 0;
    for (const auto& [path, temporary] : dlg.WorkFiles()) {
        EXPECT_TRUE(temporary);
        // rfind with start 0 tests for a prefix. The slash is added so that a neighbouring folder
        // whose name merely begins the same way does not pass.
        EXPECT_EQ(path.rfind(tmp.Path() + "/", 0), 0u) << path;
        expected.push_back(Entry(devices[i++], path));
    }
    EXPECT_EQ(Journal(401), expected);
    EXPECT_TRUE(FilesBelow(tmp.Path()).empty());
    // Stricter than looking for files: an empty subfolder left behind would fail as well.
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST_F(ImportDataDlgTest, AFailingZippedEntryStopsTheRunAndLeavesNoTemporaryFile) {
    ::Test::CTempFolder dir("import-dlg");
    const std::string qvz = dir / "bad.qvz";
    WriteZip(qvz,
             {{"one.tvk", TvkFile(410071, {2024, 3, 22, 8, 0, 0})},
              {"two.tvk", Fixture::Bytes{'X', 'X', 'X', 'X', 'X', 'X', '1', '2', '3', '4', '5', '6', 0, 0, 0, 0, 7}},
              {"three.tvk", TvkFile(410073, {2024, 3, 22, 8, 0, 0})}});
    // Set up before the run, so that the unpacked entries land where the last check can look for
    // leftovers.
    CTmpDir tmp;
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    dlg.SetFiles({qvz});
    // A bad entry ends the run the same way as a database error, with one message and mrCancel.
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrCancel);
    EXPECT_EQ(prompt.Messages.size(), 1u);
    // The entry before the failing one is finished, the one after it never read.
    ASSERT_EQ(Journal(401).size(), 1u);
    EXPECT_NE(ImportTest::CarOfAddress("410071"), 0);
    // 0 means no car was made for the third entry, although its data is valid.
    EXPECT_EQ(ImportTest::CarOfAddress("410073"), 0);
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST(QvzArchive, EntriesStayInTheFolderAndOversizedOnesAreSkipped) {
    ::Test::CTempFolder dir("qvz"), out("qvz-out");
    const std::string qvz = dir / "x.qvz";
    // With the limit of 1000 bytes passed below, the 100-byte entries fit and the 5000-byte one
    // does not.
    const Fixture::Bytes small(100, 7), large(5000, 9);
    WriteZip(qvz, {{"../escape.tvk", small},
                   {"/abs/root.tvk", small},
                   {"big.tvk", large},
                   {"..\\win.tvk", small},
                   {"ok.tvk", small}});
    bool zipped = false;
    const std::list<std::string> files = Alg::CQvzArchive::Unpack(qvz, out.Path().string(), zipped, 1000);
    EXPECT_TRUE(zipped);
    // Five entries less the oversized one.
    ASSERT_EQ(files.size(), 4u);
    for (const std::string& f : files) {
        // The parent must be the output folder itself, so "../", a leading "/" and "..\\" all have
        // to be dropped from the names and no subfolder may be made for them.
        EXPECT_EQ(fs::path(f).parent_path(), out.Path()) << f;
        EXPECT_EQ(Fixture::ReadFile(f), small) << f;
    }
    // Counting what is on disk catches a file that was written but not reported in the list.
    EXPECT_EQ(FilesBelow(out.Path().string()).size(), 4u);
    // Where "../escape.tvk" would end up if it were resolved from the archive's folder; the next
    // line does the same for the output folder.
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape.tvk"));
    EXPECT_FALSE(fs::exists(out.Path().parent_path() / "escape.tvk"));

    // Not a zip: imported as it is; other extensions are never opened.
    const std::string plain = dir / "plain.qvz";
    Fixture::WriteFile(plain, small);
    EXPECT_TRUE(Alg::CQvzArchive::Unpack(plain, out.Path().string(), zipped).empty());
    // The flag was true after the first call, so this also shows that Unpack sets it back.
    EXPECT_FALSE(zipped);
    // The name ends in .tvk, so the extension decides before any content matters; no file of that
    // name was written.
    EXPECT_TRUE(Alg::CQvzArchive::Unpack(qvz + ".tvk", out.Path().string(), zipped).empty());
    EXPECT_FALSE(zipped);
}

TEST(ImportScan, ExtensionTestIgnoresCase) {
    // The rows that are refused cover a bare "tvk" without a dot, an extension that is not the
    // last one, and a folder whose name ends in .tvk.
    const struct {
        const char* Name;
        bool Taken;
    } rows[] = {{"a.tvk", true},   {"A.TVK", true}, {"a.Tvk", true},      {"b.qvz", true},     {"B.QvZ", true},
                {"a.qdr2", false}, {"tvk", false},  {"a.tvk.bak", false}, {"dir.tvk/x", false}};
    for (const auto& r : rows) EXPECT_EQ(Alg::IsScannedDataFile(r.Name), r.Taken) << r.Name;
}

// The gauge follows the progress every 500 ms, on a new whole percent and at the end (each at
// most every 100 ms), and at once with a pending abort.
TEST_F(ImportDataDlgTest, GaugeIsThrottledByTimeAndPercent) {
    TfrmImportDataDlg dlg;
    // The test drives the clock by hand, so the limits are checked to the millisecond without
    // waiting.
    unsigned now = 1000;
    dlg.SetTickSource([&] { return now; });
    // The rows build on each other, since each is measured from the last update before it.
    // Position 19 of 1000 is still 1 percent, so at 1499 nothing happens and at 1500 the 500 ms
    // are up. Position 21 is a new percent, 100 ms after that update. The end at 1610 is only 10
    // ms on and has to wait until 1700. Reordering or removing a row changes what the later ones
    // test.
    const struct {
        const char* Name;
        unsigned Tick;
        int Position, Total;
        bool Abort;
        bool Updated;
    } rows[] = {
        {"first call, new percent", 1000, 10, 1000, false, true},
        {"same percent within 500 ms", 1100, 10, 1000, false, false},
        {"same percent, 499 ms", 1499, 19, 1000, false, false},
        {"same percent, 500 ms", 1500, 19, 1000, false, true},
        {"new percent 99 ms after an update waits", 1599, 20, 1000, false, false},
        {"new percent 100 ms after an update", 1600, 21, 1000, false, true},
        {"last position 10 ms later waits too", 1610, 1000, 1000, false, false},
        {"last position still due 100 ms later", 1700, 1000, 1000, false, true},
        {"pending abort at once", 1710, 20, 1000, true, true},
        {"total 0 counts as divisor 1 and as the end", 1810, 0, 0, false, true},
    };
    int before = dlg.GaugeUpdates();
    for (const auto& r : rows) {
        now = r.Tick;
        // The flag goes both ways: the value passed in can force an update, and the call writes
        // back whether the user has pressed the break. That is why it is false again after the row
        // that passes true.
        bool abort = r.Abort;
        dlg.OnImportNotify(r.Position, "step", r.Total, &abort);
        // The difference from the count before the call is compared, so each row is judged alone
        // and a double update fails too.
        EXPECT_EQ(dlg.GaugeUpdates() - before, r.Updated ? 1 : 0) << r.Name;
        before = dlg.GaugeUpdates();
        EXPECT_FALSE(abort) << r.Name << ": no break was pressed";
    }
    // The bar gets the total as it was given; the 1 used in its place serves only for the
    // division.
    EXPECT_EQ(dlg.gSteps->maximum(), 0);
    dlg.btnBreakClick();
    bool abort = false;
    // From now on the call itself sets the flag, and this is how the import learns of the break.
    dlg.OnImportNotify(1, "step", 2, &abort);
    EXPECT_TRUE(abort);
}

TEST_F(ImportDataDlgTest, FlashCardIsImportedAndJournaled) {
    ::Test::CTempFolder dir("import-flash"), tmp("import-flash-tmp");
    Fixture::Card card;
    card.NumberField = "604777";
    // Ten records 60 seconds apart are enough for one session on the card.
    for (const Fixture::TvkRecord& r : ImportTest::TvkRecords({2024, 3, 23, 8, 0, 0}, 10, 60))
        card.Records.push_back(Fixture::TvkRecordBytes(r, false));
    const std::string image = dir / "card.img";
    Fixture::WriteFile(image, Fixture::CardImage(card));
    TfrmImportDataDlg dlg;
    // The loader is pointed at an image file in place of the machine's drives, and its temporary
    // file goes to a folder the test can count.
    dlg.SetFlashSetup([&](Alg::CFlashLoaderAlg& loader) {
        loader.SetCandidateDisks({image});
        loader.SetTempFolder(tmp.Path().string());
    });
    bool chooserAsked = false;
    dlg.SetFileChooser([&] {
        chooserAsked = true;
        return std::list<std::string>{};
    });
    EXPECT_EQ(dlg.ExecuteFlash(), TfrmImportDataDlg::mrOk);
    // The card is the source here, so the file chooser must not appear.
    EXPECT_FALSE(chooserAsked);
    const int car = ImportTest::CarOfAddress("604777");
    ASSERT_GT(car, 0);
    EXPECT_EQ(dlg.CarId(), car);
    EXPECT_GT(dlg.SessionId(), 0);
    // A card has no path to name, so its journal line differs from the one that Entry builds.
    EXPECT_EQ(Journal(401), (std::vector<std::string>{"Загрузка данных для машины ID 604777 из флэш-карты"}));
    // With the box left unticked, the loader's temporary file must be gone after the run.
    EXPECT_EQ(tmp.Files(), 0u);
    // isVisibleTo asks whether the box would show if the dialog did; plain isVisible would be
    // false now that the dialog has closed.
    EXPECT_TRUE(dlg.cbSaveFlash->isVisibleTo(&dlg));
}

}  // namespace

namespace {

TEST_F(ImportDataDlgTest, KeepingTheCardsTemporaryFile) {
    ::Test::CTempFolder dir("import-flash"), tmp("import-flash-tmp");
    Fixture::Card card;
    card.NumberField = "604778";
    for (const Fixture::TvkRecord& r : ImportTest::TvkRecords({2024, 3, 24, 8, 0, 0}, 10, 60))
        card.Records.push_back(Fixture::TvkRecordBytes(r, false));
    const std::string image = dir / "card.img";
    Fixture::WriteFile(image, Fixture::CardImage(card));
    TfrmImportDataDlg dlg;
    // The setup runs before the loading, so a click made right here would be too early. The zero
    // timer puts it off until events are next processed, which happens during the load.
    dlg.SetFlashSetup([&](Alg::CFlashLoaderAlg& loader) {
        loader.SetCandidateDisks({image});
        loader.SetTempFolder(tmp.Path().string());
        // Ticked while the card loads: the loader keeps its file.
        QTimer::singleShot(0, &dlg, [&] { dlg.cbSaveFlash->click(); });
    });
    EXPECT_EQ(dlg.ExecuteFlash(), TfrmImportDataDlg::mrOk);
    EXPECT_TRUE(dlg.cbSaveFlash->isChecked());
    // The same run with the box unticked leaves 0 files, so the one file here is due to the tick.
    EXPECT_EQ(tmp.Files(), 1u);
    // Before and after a run the box changes nothing.
    dlg.cbSaveFlash->click();
    // The box is now unticked, yet the file that was kept must not be deleted.
    EXPECT_EQ(tmp.Files(), 1u);
}

}  // namespace

namespace {

TEST_F(ImportDataDlgTest, TheMainWindowsHookRunsTheImportWithTheGivenFiles) {
    ::Test::CTempFolder dir("import-hook");
    const std::string file = dir / "hook.tvk";
    Fixture::WriteFile(file, TvkFile(410091, {2024, 3, 25, 8, 0, 0}));
    // Both start at 0 and are filled in by the call, so the checks below cannot pass on leftover
    // values.
    int car = 0, session = 0;
    // There is no parent window and no chooser here; the files passed in must be enough to run the
    // import to its end.
    EXPECT_EQ(Maint::RunImportDialog(nullptr, {QString::fromStdString(file)}, 0, car, session), 1);
    EXPECT_EQ(car, ImportTest::CarOfAddress("410091"));
    EXPECT_GT(session, 0);
}

}  // namespace

namespace {

// Field days of a tracker imported again after two of them went to the archive, with a file
// across a seam: the dialog says, in one box before it closes, which files it did not load
// whole, how many points of each, and to move the days back and import again. A run that loads
// everything shows no box.
TEST_F(ImportDataDlgTest, ARunOverArchivedDaysSaysWhichFilesItDidNotLoadWhole) {
    constexpr int kDevice = 100107, kDays = 4;
    // Times are day numbers with a fraction, so adding 0.5 moves by twelve hours and 1.0 / 86400
    // is one second.
    const auto day = [](int d) { return ImportTest::At(2024, 11, d).Val; };
    const std::vector<Fixture::TvkRecord> records = ImportTest::FieldDays(day(1), kDays, 380);
    ImportTest::CTempFolder folder;
    std::list<std::string> files;
    // Each file covers one day, from its midnight up to the next; day(d + 1) is the end of the
    // range.
    for (int d = 1; d <= kDays; ++d)
        files.push_back(ImportTest::WriteRecords(folder, "day" + std::to_string(d) + ".tvk", kDevice, records, day(d),
                                                 day(d + 1)));
    // A new dialog is made for each run, so nothing it remembers of the first import can affect
    // the second.
    const auto run = [&](const std::list<std::string>& list) {
        TfrmImportDataDlg dlg;
        dlg.SetFiles(list);
        EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
    };
    {
        ::Test::CEnterOnQuestions enter;
        // The first import also fills the database that the archive step needs; as all the data is
        // new, no box may appear.
        run(files);
        EXPECT_TRUE(enter.Asked.empty()) << ::testing::PrintToString(enter.Asked);
    }
    const int car = ImportTest::CarOfAddress(std::to_string(kDevice));
    ASSERT_NE(car, 0);
    // The range ends one second before day 4, so it takes in days 2 and 3 and leaves days 1 and 4
    // unarchived.
    Device::CDataSessionsRef archived(car, 0, day(2), day(4) - 1.0 / 86400);
    archived.Refresh();
    // One session for each of the two days is required; with any other split the point counts
    // expected below would not hold.
    ASSERT_EQ(archived.Count(), 2);
    for (auto it = archived.Begin(); it != archived.End(); ++it) ASSERT_GT(Device::CDataSession(*it).MoveToArc(), 0);

    // From noon of day 1 to noon of day 2. Half of its 8640 points fall on a day that is not
    // archived and half on an archived one, which gives the 4320 in the message.
    files.push_back(ImportTest::WriteRecords(folder, "seam.tvk", kDevice, records, day(1) + 0.5, day(2) + 0.5));
    ::Test::CEnterOnQuestions enter;
    // The box is captured while it is open; it is gone by the time the run returns.
    enter.Shown = [](QWidget& box) { ::Test::CStationFixture::SaveScreenshot(box, "TfrmImportDataDlg_ArchivedDays"); };
    run(files);
    // Comparing the whole list also proves that there was just one box. The total is 8640 + 8640 +
    // 4320 = 21600, and day1.tvk and day4.tvk are not named because their days were never
    // archived.
    EXPECT_EQ(enter.Asked,
              std::vector<std::string>{
                  "Загружены не все данные: 21600 точек данных приходятся на архивные дни и не загружены, архив не "
                  "изменён.\n\n"
                  "Не загружены точки файлов:\n"
                  "day2.tvk: все 8640 точек\n"
                  "day3.tvk: все 8640 точек\n"
                  "seam.tvk: 4320 из 8640 точек\n\n"
                  "Чтобы загрузить их, перенесите эти дни из архива и загрузите эти файлы снова."});
}

}  // namespace
