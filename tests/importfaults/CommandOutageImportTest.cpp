// The maintenance commands on a server on loopback that goes away under them, as the operator
// meets it: an import run from the dialog ends at once with one box that leads with the lost-link
// words and counts the files it stored, and the same files imported again once the server is back
// store the rest, nothing twice; a recalculation whose server goes away is a lost link as well.
#include "ServerDatabase.h"
#include "calccore/import/InputDataAlg.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/Except/HandledError.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/ProgramStart.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "station/maintenance/RecalcObserver.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TrapFiles.h"
#include "tests/support/WidgetApp.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ImportTest;
using namespace ImportFaults;

namespace {

// The windows' screenshot, saved as every window test saves it.
struct CScreenshots : ::Test::CStationFixture {
    using ::Test::CStationFixture::SaveScreenshot;
};

class CommandOutage : public CServerDatabaseTest {
protected:
    static void SetUpTestSuite() {
        ::Test::WidgetApp();
        // The toolkit's own texts (the box's "Показать подробности…") as TorvelStation starts.
        Helper::PrepareProgram("TorvelStation");
    }
    void SetUp() override {
        ::Test::TakeTraps("");
        StartServerDatabase("cmdoutage");
    }
    void TearDown() override {
        CServerDatabaseTest::TearDown();
        ::Test::TakeTraps("");
    }

    // A file of an hour of 10-second points of each tracker, in the order given.
    std::list<std::string> TrackerFiles(const std::vector<int>& devices) const {
        std::list<std::string> files;
        for (int device : devices) {
            files.push_back(m_Folder + "/TVK06_" + std::to_string(device) + "_20261101.tvk");
            Fixture::WriteFile(files.back(),
                               Fixture::Tvk06File(device, TvkRecords({2026, 11, 1, 6, 0, 0}, 360, 10, 400)));
        }
        return files;
    }

    // The stored points of the tracker's car, each moment once or more.
    static size_t StoredPoints(int device) {
        const int car = CarOfAddress(std::to_string(device));
        return car ? ReadStored(car).Points.size() : 0;
    }
};

TEST_F(CommandOutage, AnImportThatLosesTheServerSaysWhatItStoredAndTheSecondRunStoresTheRest) {
    // Three trackers' files: each file's batch is written as the next tracker's file is read.
    const std::vector<int> devices = {100301, 100302, 100303};
    const std::list<std::string> files = TrackerFiles(devices);
    ::Test::CEnterOnQuestions enter;
    QString detailsButton;
    enter.Shown = [&detailsButton](QWidget& box) {
        if (auto* message = qobject_cast<QMessageBox*>(&box))
            for (QAbstractButton* button : message->buttons())
                if (message->buttonRole(button) == QMessageBox::ActionRole) detailsButton = button->text();
        CScreenshots::SaveScreenshot(box, "TfrmImportDataDlg_Outage");
    };
    const ::Test::CLogLines log;
    {
        TfrmImportDataDlg dlg;
        dlg.SetFiles(files);
        // The server is stopped once the second file was read (and the first one stored).
        dlg.SetAfterFile([&](int i) {
            if (i == 1) m_Server->Stop();
        });
        EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrCancel);
        EXPECT_EQ(dlg.StoredFiles(), 1);
    }
    ASSERT_EQ(enter.Asked.size(), 1u) << "one box for the outage";
    // The lost-link words, the count on the line after them, nothing else: the error's record
    // and the engine's words are under the details.
    const std::string box = enter.Asked[0];
    EXPECT_EQ(box, std::string(Except::LinkLostText) +
                       "\nЗагружено файлов: 1 из 3. Когда связь восстановится, загрузите эти файлы ещё раз: будут "
                       "загружены остальные, уже загруженные данные не повторятся.");
    EXPECT_TRUE(detailsButton.startsWith(QString::fromUtf8("Показать подробности")))
        << "the toolkit's own texts in Russian: " << detailsButton.toStdString();
    ASSERT_EQ(enter.Details.size(), 1u);
    EXPECT_EQ(enter.Details[0].find("Загружено файлов"), std::string::npos) << enter.Details[0];
    EXPECT_FALSE(enter.Details[0].empty()) << "the engine's words are not under the details";
    EXPECT_EQ(enter.Defaults, std::vector<std::string>{"OK"});
    // That box said the outage: the main window's tick meeting it as well adds none.
    EXPECT_FALSE(Helper::ShowErrorBox(std::string(Except::LinkLostText), nullptr));
    EXPECT_EQ(enter.Asked.size(), 1u);
    // The dialog's log line keeps the error's parts apart, as every line of the log does.
    std::istringstream lines(log.Text());
    int dialogLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("TfrmImportDataDlg::") == std::string::npos) continue;
        ++dialogLines;
        EXPECT_EQ(line.find('\r'), std::string::npos) << "parts run together: " << line;
    }
    EXPECT_GT(dialogLines, 0) << log.Text();

    m_Server->Start();
    EXPECT_EQ(StoredPoints(devices[0]), 360u);
    EXPECT_EQ(StoredPoints(devices[1]), 0u) << "the batch the outage broke was stored";
    EXPECT_EQ(StoredPoints(devices[2]), 0u) << "the run went on after the outage";
    {
        TfrmImportDataDlg again;
        again.SetFiles(files);
        EXPECT_EQ(again.ExecuteFiles(), TfrmImportDataDlg::mrOk);
        EXPECT_EQ(again.StoredFiles(), 3);
    }
    EXPECT_EQ(enter.Asked.size(), 1u) << "a box in the second run";
    for (int device : devices) EXPECT_EQ(StoredPoints(device), 360u) << device << ": lost or doubled points";
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

// The seat said the outage before the import met it (the main window's tick, say, between two
// files): the import's box is still shown, for it tells what the run stored, and it leads
// with the lost-link words.
TEST_F(CommandOutage, AnImportInAnOutageSaidAlreadyStillSaysWhatItStored) {
    const std::vector<int> devices = {100321, 100322, 100323};
    const std::list<std::string> files = TrackerFiles(devices);
    ::Test::CEnterOnQuestions enter;
    {
        TfrmImportDataDlg dlg;
        dlg.SetFiles(files);
        dlg.SetAfterFile([&](int i) {
            if (i != 1) return;
            m_Server->Stop();
            try {
                DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
                ADD_FAILURE() << "a connection without a server";
            } catch (const std::exception& e) {
                EXPECT_TRUE(Helper::ShowErrorBox(e, nullptr)) << "the outage's box";
            }
        });
        EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrCancel);
        EXPECT_EQ(dlg.StoredFiles(), 1);
    }
    ASSERT_EQ(enter.Asked.size(), 2u) << "the outage's box, then the import's";
    const std::string box = enter.Asked[1];
    EXPECT_EQ(box.rfind(std::string(Except::LinkLostText) + "\nЗагружено файлов: 1 из 3. ", 0), 0u) << box;
    m_Server->Start();
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

// Kills the server before the second point of the walk is written.
class CServerKiller : public Alg::IRecalcObserver {
public:
    explicit CServerKiller(::Test::CFirebirdServer& server) : m_Server(server) {}
    void OnRecalcStep(int, const std::string&, int) override {}
    void OnRecalcPoint(int position, int, const Device::CDeviceData*, bool*) override {
        if (position == 1) m_Server.Kill();
    }

private:
    ::Test::CFirebirdServer& m_Server;
};

TEST_F(CommandOutage, ARecalculationWhoseServerGoesAwayIsALostLink) {
    const std::string file = m_Folder + "/TVK06_100311_20261101.tvk";
    Fixture::WriteFile(file, Fixture::Tvk06File(100311, TvkRecords({2026, 11, 1, 6, 0, 0}, 60, 10, 400)));
    {
        Alg::CInputDataAlg alg(false);
        alg.ReadFromFile(file, nullptr, nullptr, nullptr, false);
    }
    const int car = CarOfAddress("100311");
    ASSERT_NE(car, 0);
    const int tracker = static_cast<int>(Number("select IDs from Devices where CarId = " + std::to_string(car)));
    Torvel::CTorvelDoc doc;
    CServerKiller killer(*m_Server);
    try {
        Alg::CRecalcDataAlg().Execute(tracker, At(2026, 11, 1), At(2026, 11, 2), &killer, &doc);
        ADD_FAILURE() << "the recalculation ran on a server that was killed";
    } catch (const std::exception& e) {
        EXPECT_EQ(Except::HandledKind(e), Except::EHandledKind::LinkLost) << e.what();
        const std::string box = Except::BoxText(e);
        EXPECT_EQ(box.rfind(Except::LinkLostText, 0), 0u) << box;
        EXPECT_NE(box.find("Ошибка при обновлении данных"), std::string::npos) << box;
    }
    EXPECT_EQ(::Test::TakeTraps(""), 0) << "a trap file for an outage";
}

}  // namespace
