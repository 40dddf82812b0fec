// An outage of the seat's server (a Firebird server on loopback, stopped as its service is)
// met first by an import run from the main window's dialog: the import's box, which counts
// what the run stored, is the seat's one box for the outage, whatever the refresh tick and the
// next command meet afterwards, and the status bar holds that box's time. Every box reads in
// Russian what the operator reads and does; the error's record and the engine's words are under
// its details and in the log, and each record is logged once in the outage.
#include "tests/mainwindow/CommandOutageFixture.h"
#include "tests/mainwindow/FieldDayTracker.h"

#include "foundation/Except/HandledError.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrapFiles.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using OutageTest::WaitFor;

class OutageBoxes : public OutageTest::CCommandOutageFixture {
protected:
    void SetUp() override {
        OutageTest::CCommandOutageFixture::SetUp();
        HoldRefreshTicks();
        m_Import = TfrmMain::Hooks().ImportDialog;
    }
    void TearDown() override {
        TfrmMain::Hooks().ImportDialog = m_Import;
        OutageTest::CCommandOutageFixture::TearDown();
    }

    decltype(TfrmMain::CHooks::ImportDialog) m_Import;
};

// The lines of a box's text, as it breaks them.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// What an operator should not read in a box: the engine's English, the names of the code.
::testing::AssertionResult ReadsAsTheOperatorsOwn(const std::string& text) {
    static const std::regex foreign("[A-Za-z]{2,}|::");
    std::smatch found;
    if (!std::regex_search(text, found, foreign)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << found.str() << "\" in the box: " << text;
}

// The records ("Exception: Code: …, Descript: …") in the lines, by description.
std::map<std::string, int> Records(const std::string& lines) {
    std::map<std::string, int> records;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(", Descript: ");
        if (line.find("Exception: Code: ") == std::string::npos || at == std::string::npos) continue;
        const size_t from = at + 12;
        ++records[line.substr(from, line.find(", Ext: ", from) - from)];
    }
    return records;
}

TEST_F(OutageBoxes, AnImportThatMeetsTheOutageIsTheSeatsOneBoxAndTheBarHoldsItsTime) {
    OutageTest::CServerDatabase server("torvel-outage-boxes");
    TfrmMain& w = SeatWithCar();
    ::Test::CTempFolder folder("outage-import");
    const double day = Helper::DatePart(Helper::Now()).Val - 2;
    const std::vector<std::string> names = MainTest::FieldDayFiles(folder.Path().string(), 430201, day, 12);
    QStringList files;
    for (const std::string& name : names) files << QString::fromStdString(name);
    OutageTest::CBoxClock clock;
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) {
        SaveScreenshot(box, "TfrmImportDataDlg_OutageBox");
        // What support reads: the details opened, then closed again for the operator's Enter.
        auto* message = qobject_cast<QMessageBox*>(&box);
        if (!message) return;
        for (QAbstractButton* button : message->buttons())
            if (message->buttonRole(button) == QMessageBox::ActionRole) {
                QTest::mouseClick(button, Qt::LeftButton);
                SaveScreenshot(box, "TfrmImportDataDlg_OutageBoxDetails");
                QTest::mouseClick(button, Qt::LeftButton);
            }
        if (message->defaultButton()) message->defaultButton()->setFocus();
    };
    const ::Test::CLogLines log;
    const unsigned long window = SystemHelper::CurrentThreadId();
    // The server's service is stopped once the fifth file has been read, as the run's next
    // statement starts.
    OutageTest::CStopAtNextStatement stop(server);
    int stored = -1, result = 0;
    TfrmMain::Hooks().ImportDialog = [&](QWidget* owner, const QStringList& list, int, int& carId, int& sessionId) {
        TfrmImportDataDlg dialog(owner);
        std::list<std::string> paths;
        for (const QString& name : list) paths.push_back(name.toStdString());
        dialog.SetFiles(paths);
        dialog.SetAfterFile([&](int i) {
            if (i == 4) stop.Arm();
        });
        result = dialog.ExecuteFiles();
        stored = dialog.StoredFiles();
        carId = dialog.CarId();
        sessionId = dialog.SessionId();
        return result;
    };
    w.DropFiles(files);
    Settle();
    ASSERT_TRUE(stop.Stopped());
    ASSERT_EQ(enter.Asked.size(), 1u) << log.Text();
    EXPECT_EQ(stored, 0) << "the batch the outage broke was stored";
    // The refresh tick and the next command meet the outage the import's box said.
    Tick(w);
    ChooseFromMenu(w, w.mnuGraphs, "Уровень топлива");
    EXPECT_EQ(enter.Asked.size(), 1u) << "a second box for the outage\n" << log.Text();

    const std::vector<std::string> lines = Lines(enter.Asked[0]);
    ASSERT_GE(lines.size(), 2u) << enter.Asked[0];
    EXPECT_EQ(lines[0], Except::LinkLostText);
    EXPECT_EQ(lines[1].rfind("Загружено файлов: 0 из 12. Когда связь восстановится, загрузите эти файлы ещё раз", 0), 0u)
        << "the count does not follow the box's first line: " << enter.Asked[0];
    EXPECT_TRUE(ReadsAsTheOperatorsOwn(enter.Asked[0]));
    ASSERT_EQ(enter.Details.size(), enter.Asked.size());
    EXPECT_FALSE(ReadsAsTheOperatorsOwn(enter.Details[0])) << "the engine's words are not under the details";
    EXPECT_EQ(enter.Details[0].find(Except::LinkLostText), std::string::npos) << enter.Details[0];
    EXPECT_EQ(LinkState(w), clock.State(1)) << "the bar holds another box's time";
    EXPECT_EQ(LinkStateTip(w), Except::LinkLostText);

    // The log holds what the details hold, and each record once in the outage.
    const std::string logged = log.Text(window);
    for (const std::string& part : Lines(enter.Details[0]))
        if (!part.empty()) {
            EXPECT_NE(logged.find(part), std::string::npos) << "not in the log: " << part << "\n" << logged;
        }
    for (const auto& [record, count] : Records(logged)) EXPECT_EQ(count, 1) << record << "\n" << logged;
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "the outage's errors are expected: no trap file";

    // The server back: the bar's state goes, and the next outage is said with its own time.
    server.Start();
    Tick(w);
    EXPECT_TRUE(WaitFor([&] { return LinkState(w).empty(); }, 30)) << "the bar still shows: " << LinkState(w);
    server.Stop();
    LetMinutesPass(10);
    ChooseFromMenu(w, w.mnuProcessing, "Заправки и сливы");
    EXPECT_EQ(enter.Asked.size(), 2u) << log.Text();
    EXPECT_EQ(LinkState(w), clock.State(clock.Readings())) << "the next outage kept the last one's time";
    EXPECT_NE(LinkState(w), clock.State(1));
    server.Start();
    Tick(w);
    w.mdiArea->closeAllSubWindows();
    Settle();
}

}  // namespace
