// An archived day through the re-import that the main window offers by itself after a change of
// the car's shifts: the operator adds a shift, presses OK and "Пересчитать", and every archived
// point stays where it was, once.
#include "tests/mainwindow/FieldDayTracker.h"
#include "tests/mainwindow/TypedDate.h"
#include "tests/mainwindow/StationWindowsFixture.h"
#include "tests/mainwindow/TypedShift.h"

#include "calccore/import/ImportObserver.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/measurement/DataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/maintenance/RecalcDataAlg.h"
#include "station/maintenance/widgets/f_ReimportDataDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Imports two past days for one device number, moves the older day to the archive, then drives the
// time scheme and re-import dialogs and compares the database before and after. Archived rows are
// compared as full text, live data only by counts. A timer works the two dialogs while triggering
// the action is still under way, and an EnterOnQuestions helper records the question asked, so
// both have to exist before the trigger. The observer declared here ignores each step report, so
// the import has somewhere to report without any output.
class CQuiet : public Alg::IImportObserver {
public:
    void OnStep(const int, const std::string&, const int, bool*) override {}
};

class StoredDataWhole : public MainTest::CStationWindowsFixture {
protected:
    // One string per point. The coalesce calls matter because in SQL a null operand makes the
    // whole concatenation null, which would hide the other columns. Sorting by time and then by
    // IDs gives two calls the same order, so a moved, lost or doubled point shows up as a
    // difference between the vectors.
    static std::vector<std::string> Archived(int car) {
        return ::Test::Column(
            "select IDs || ';' || SessionId || ';' || MeasureTime || ';' || coalesce(GasLevel, 0) || ';' || "
            "coalesce(Latitude, 0) || ';' || coalesce(Longitude, 0) from ArcDeviceData where CarId = " +
            std::to_string(car) + " order by MeasureTime, IDs");
    }
    static long long Live(int car) {
        return ::Test::Count("from " + Device::DeviceDataTableName(car) + " where CarId = " + std::to_string(car));
    }
};

TEST_F(StoredDataWhole, TheReImportAfterANewShiftKeepsAnArchivedDay) {
    ::Test::CTempFolder dir("stored-data-whole");
    const double today = Helper::DatePart(Helper::Now()).Val;
    const int device = 430171;
    {
        Alg::CInputDataAlg alg(false);
        CQuiet quiet;
        // Dates are day numbers, so today - 3 and today - 2 are the midnights that open two
        // neighbouring days. Only the first is archived later; the second stays live for the new
        // shift to split.
        for (double day : {today - 3, today - 2})
            ASSERT_TRUE(alg.ReadFromFile(MainTest::FieldDayFiles(dir.Path().string(), device, day, 1).front(), &quiet,
                                         nullptr, nullptr, false));
    }
    // The import was given only a device number, so the car is found through the device parameter
    // that holds it.
    const int car = std::stoi(::Test::Scalar(
        "select d.CarId from Devices d join DeviceParams p on p.DeviceId = d.IDs where p.ParamIdx = 1000 and "
        "p.ParamValue = '" + std::to_string(device) + "'"));
    {
        // One second is 1.0 / 86400 of a day, so the range ends at 23:59:59 of the older day.
        // Ending at today - 2 itself would touch the midnight where the live day starts.
        Device::CDataSessionsRef sessions(car, 0, today - 3, today - 2 - 1.0 / 86400);
        sessions.Refresh();
        ASSERT_EQ(sessions.Count(), 1);
        Device::CDataSession series(*sessions.Begin());
        ASSERT_GT(series.MoveToArc(), 5000) << "a day of 10-second points";
    }
    // Taken after the move to the archive and before any dialog opens: this is the state that the
    // re-import has to leave untouched.
    const std::vector<std::string> archived = Archived(car);
    const long long live = Live(car);
    ASSERT_GT(live, 8000);
    const std::string liveSeries = "from DataSessions where ArcTime is null and CarId = " + std::to_string(car);
    const long long liveBefore = ::Test::Count(liveSeries);

    TfrmMain& w = Main();
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_TRUE(w.actTimeScheme->isEnabled());
    bool shiftAdded = false, recalcPressed = false;
    std::string period;
    QTimer operatorAtTheDialogs;
    // Runs inside the dialogs' own event loops. It fires every 10 ms and a dialog can still be the
    // active one on the next tick, so the two flags make sure that each is worked once.
    QObject::connect(&operatorAtTheDialogs, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* scheme = qobject_cast<TfrmTimeSchemeDlg*>(modal); scheme && !shiftAdded) {
            // A second shift from 12:00, then OK.
            shiftAdded = true;
            if (!MainTest::TypeShift(scheme->sgTable, "12")) {
                ADD_FAILURE() << "no editor for the new shift";
                // Without an editor the dialog is still left by its other button; otherwise it
                // would stay up and the trigger below would not return.
                QTest::mouseClick(scheme->Button2, Qt::LeftButton);
                return;
            }
            QTest::mouseClick(scheme->btnOk, Qt::LeftButton);
            return;
        }
        if (auto* reimport = qobject_cast<TfrmReimportDataDlg*>(modal); reimport && !recalcPressed) {
            recalcPressed = true;
            // Stopped before the typing and the screenshot, since the timer has no dialog left to
            // work; a later question is left to the EnterOnQuestions helper.
            operatorAtTheDialogs.stop();
            // The period from the archived day on: its date typed over the proposed one.
            MainTest::TypeDate(reimport->dtFromDate, today - 3);
            // Read back from the boxes before the click, so the check below sees the dates the
            // dialog accepted, not those the test meant to type.
            period = reimport->dtFromDate->date().toString("yyyy-MM-dd").toStdString() + " .. " +
                     reimport->dtToDate->date().toString("yyyy-MM-dd").toStdString();
            SaveScreenshot(*reimport, "TfrmReimportDataDlg_AfterTimeScheme");
            QTest::mouseClick(reimport->btnRecalc, Qt::LeftButton);
        }
    });
    operatorAtTheDialogs.start(10);
    ::Test::CEnterOnQuestions enter;
    w.actTimeScheme->trigger();
    Settle();
    EXPECT_EQ(enter.Asked,
              std::vector<std::string>{Alg::CRecalcDataAlg::ArchivedLeftText(static_cast<int>(archived.size()))})
        << "the archived day's points are said to be left as they were";
    ASSERT_TRUE(shiftAdded);
    ASSERT_TRUE(recalcPressed) << "the main window offers the re-import after the new shift";
    EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = 400"), 1);
    const Helper::DateTimeParts first = Helper::DecodeDateTime(today - 3);
    char from[16];
    std::snprintf(from, sizeof from, "%04d-%02d-%02d", first.Year, first.Month, first.Day);
    // The text has the form "2026-03-05 .. 2026-03-07", so its first ten characters are the start
    // date.
    ASSERT_EQ(period.substr(0, 10), from) << "the re-import's period begins with the archived day";
    EXPECT_EQ(Archived(car), archived);
    EXPECT_EQ(::Test::Count("from DataSessions where ArcTime is not null and CarId = " + std::to_string(car)), 1);
    // A lower bound, not equality, because state carried into the new shift may add points.
    EXPECT_GE(Live(car), live) << "the live day cut again, with the state carried into its new shift";
    // The shift from 12:00 cuts the one live day in two, so the count of live series grows by
    // exactly one, for example from 1 to 2.
    EXPECT_EQ(::Test::Count(liveSeries), liveBefore + 1) << "the live day in two shifts";
}

}  // namespace
