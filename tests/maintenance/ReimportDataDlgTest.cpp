// The re-import dialog: period preset from the document, journal text, Cancel writes nothing.
#include "MaintFixture.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "domain/measurement/DataSession.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "station/maintenance/widgets/f_ReimportDataDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/SqlHelpers.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using System::TDateTime;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Helper::EncodeDate(y, mo, d).Val + Helper::EncodeTime(h, mi, s, 0).Val;
}

class ReimportDataDlgTest : public MaintTest::CMaintTest {};

TEST_F(ReimportDataDlgTest, OpensWithTheDocumentsPeriodAndCancelWritesNothing) {
    Torvel::CTorvelDoc doc;
    doc.SetPeriod(At(2024, 5, 5), At(2024, 5, 5, 23, 59, 59));
    TfrmReimportDataDlg dlg(nullptr, &doc);
    dlg.SetCarId(AddCar("Газель", "А123"));
    EXPECT_EQ(dlg.dtFromDate->date(), QDate(2024, 5, 5));
    EXPECT_EQ(dlg.dtFromTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(dlg.dtToDate->date(), QDate(2024, 5, 5));
    EXPECT_EQ(dlg.dtToTime->time(), QTime(23, 59, 59));
    ::Test::CStationFixture::SaveScreenshot(dlg, "TfrmReimportDataDlg");
    QTimer::singleShot(0, dlg.Button2, &QPushButton::click);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(Journal(400).empty());
}

TEST_F(ReimportDataDlgTest, RunJournalsTheCarAndPeriodAndCloses) {
    EXPECT_EQ(TfrmReimportDataDlg::JournalText("Газель (А123)", At(2024, 3, 1), At(2024, 3, 2, 12, 30)),
              "Пересчёт данных для Газель (А123) за период с 01.03.24 00:00:00 по 02.03.24 12:30:00");
    Torvel::CTorvelDoc doc;
    doc.SetPeriod(At(2024, 3, 1), At(2024, 3, 2, 12, 30));
    TfrmReimportDataDlg dlg(nullptr, &doc);
    const int car = AddCar("Газель", "А123");
    AddTracker(car, "730001");
    AddSeries(car, std::stoi(::Test::Scalar("select IDs from Devices where CarId = " + std::to_string(car))),
              SampleDay(At(2024, 3, 1)));
    dlg.SetCarId(car);
    QTimer::singleShot(0, &dlg, &TfrmReimportDataDlg::btnRecalcClick);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(Journal(400),
              (std::vector<std::string>{
                  "Пересчёт данных для Газель (А123) за период с 01.03.24 00:00:00 по 02.03.24 12:30:00"}));
}

// A re-import over a period with an archived day leaves that day's series as it was cut, and
// says so in one box before the dialog closes.
TEST_F(ReimportDataDlgTest, ARunOverAnArchivedDaySaysHowManyPointsItLeft) {
    Torvel::CTorvelDoc doc;
    doc.SetPeriod(At(2024, 3, 1), At(2024, 3, 3, 23, 59, 59));
    const int car = AddCar("Газель", "А124");
    AddTracker(car, "730002");
    const int tracker = std::stoi(::Test::Scalar("select IDs from Devices where CarId = " + std::to_string(car)));
    std::vector<int> series;
    for (int d = 1; d <= 3; ++d) series.push_back(AddSeries(car, tracker, FieldDay(At(2024, 3, d))));
    Device::CDataSession middle(series[1]);
    middle.SetCarId(car);
    const int archived = middle.MoveToArc();
    ASSERT_GT(archived, 0);
    TfrmReimportDataDlg dlg(nullptr, &doc);
    dlg.SetCarId(car);
    ::Test::CEnterOnQuestions enter;
    enter.Shown = [](QWidget& box) { ::Test::CStationFixture::SaveScreenshot(box, "TfrmReimportDataDlg_ArchivedDays"); };
    QTimer::singleShot(0, dlg.btnRecalc, [&] { QTest::mouseClick(dlg.btnRecalc, Qt::LeftButton); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(enter.Asked, std::vector<std::string>{Alg::CRecalcDataAlg::ArchivedLeftText(archived)});
    EXPECT_EQ(::Test::Scalar("select count(*) from ArcDeviceData where CarId = " + std::to_string(car)),
              std::to_string(archived));
}

}  // namespace
