// The program's wiring: every command whose window the build plugs in is enabled for an
// administrator with a car selected, and each view comes up under its action's tag.
#include "tests/mainwindow/CalibratedFieldCar.h"
#include "tests/mainwindow/CarDialogSteps.h"
#include "tests/mainwindow/TypedDate.h"
#include "tests/mainwindow/TypedShift.h"
#include "tests/mainwindow/StationWindowsFixture.h"
#include "tests/mainwindow/FieldDayTracker.h"

#include "domain/cars/Car.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/ProgramIcons.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/document/TorvelDoc.h"
#include "station/document/widgets/TorvelView.h"
#include "station/mainwindow/StationWindows.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "station/views/f_PeriodDateTimeFrame.h"
#include "tests/support/TextFit.h"

#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"
#include "station/views/DataSessionModel.h"
#include "station/views/ListViews.h"
#include "station/views/f_DataSession.h"
#include "station/views/f_FuelMoving.h"
#include "tests/devicefiles/Fixtures.h"
#include "tests/support/EnterOnQuestions.h"
#include "tests/support/LogLines.h"
#include "tests/support/ModalBound.h"
#include "tests/support/FieldDay.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "tests/support/LaidOutRows.h"

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using MainTest::CMainFixture;

namespace {

class StationWindowsTest : public MainTest::CStationWindowsFixture {
protected:
    static constexpr int kMonth = 30;
    // A month of one-day series of the window's car, for an archive move long enough to be cut
    // off; returns the car.
    int AddMonthOfSeries(TfrmMain& w) {
        const int car = w.SelectedCar().Id();
        const int tracker =
            std::stoi(::Test::Scalar("select first 1 IDs from Devices where CarId = " + std::to_string(car)));
        for (int day = 1; day <= kMonth; ++day) {
            const double from = Helper::EncodeDate(2020, 1, day).Val + 8.0 / 24;
            AddSeries(car, tracker, {{from, 0, 0}, {from + 0.2, 0, 0}, {from + 0.4, 0, 0}});
        }
        return car;
    }
    // That month's move of all cars through its dialog, as an operator chooses it; onLine runs as
    // each line of the move's log comes. A dialog the move left open is closed after it.
    static void MoveMonth(TfrmMain& w, const std::function<void()>& onLine) {
        MoveToArchive(w, [&](TfrmMoveDataToArcDlg* dlg) {
            dlg->rbPeriod->setChecked(true);
            dlg->dtFrom->setDate(QDate(2020, 1, 1));
            dlg->dtTo->setDate(QDate(2020, 1, 31));
            dlg->cbAllCars->click();
            QObject::connect(dlg->lbLog->model(), &QAbstractItemModel::rowsInserted, dlg, onLine);
            return true;
        });
    }
    static int Archived(int car) {
        return std::stoi(::Test::Scalar("select count(*) from DataSessions where ArcTime is not null and CarId = " +
                                        std::to_string(car)));
    }
};

// The main window closed (the window manager's close, answered "Да") while the all-cars archive
// move runs in its dialog: the program's close presses the move's break, the move stops at its
// next series, the dialog closes, and so does the window.
class EndWhenTold : public StationWindowsTest {};

TEST_F(EndWhenTold, ClosingTheMainWindowStopsTheArchiveMoveAtItsNextSeries) {
    TfrmMain& w = MainWithCar();
    const int car = AddMonthOfSeries(w);
    ::Test::CEnterOnQuestions enter;
    enter.Clicks.push_back(QMessageBox::Yes);
    bool pressed = false;
    // The window is closed as the first series' log line pumps messages.
    MoveMonth(w, [&] {
        if (!std::exchange(pressed, true)) QTimer::singleShot(0, &w, [&] { w.close(); });
    });
    Settle();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите закрыть TorvelViewer?"});
    const int moved = Archived(car);
    EXPECT_GE(moved, 1);
    EXPECT_LE(moved, 2) << "the move went on after the close";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(w.isVisible());
}

// The window manager closes the main window (its title-bar button, wmctrl -c) while the all-cars
// archive move runs in its dialog: the close comes through the window system's queue, as the
// platform delivers it, and is asked as when idle. "Да" stops the move at its next series and
// closes the dialog and the window; "Нет" lets the move run to its end and keeps the window.
struct CCloseAnswer {
    const char* Name;
    QMessageBox::StandardButton Answer;
    bool Ends;
};

class EndsWhole : public StationWindowsTest, public ::testing::WithParamInterface<CCloseAnswer> {};

TEST_P(EndsWhole, TheWindowManagersCloseDuringTheArchiveMoveIsAsked) {
    PrepareAsStation();  // the box's buttons in Russian, as the operator reads them
    TfrmMain& w = MainWithCar();
    const int car = AddMonthOfSeries(w);
    ::Test::CEnterOnQuestions enter;
    enter.Clicks.push_back(GetParam().Answer);
    enter.Shown = [](QWidget& box) { SaveScreenshot(box, "TfrmMain_CloseDuringTheMove"); };
    bool requested = false;
    MoveMonth(w, [&] {
        if (!std::exchange(requested, true)) QWindowSystemInterface::handleCloseEvent(w.windowHandle());
    });
    Settle();
    ASSERT_TRUE(requested);
    EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите закрыть TorvelViewer?"});
    const int moved = Archived(car);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (GetParam().Ends) {
        EXPECT_GE(moved, 1);
        EXPECT_LE(moved, 2) << "the move went on after the close";
        EXPECT_FALSE(w.isVisible());
    } else {
        EXPECT_EQ(moved, kMonth);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.IsClosing());
    }
}

// The same close while the recalculation that a new tank table asks for runs over two field
// days, opened by the main window's command or by the car dialog (the tracker's "Нормировка
// бака 1..." and OK: the recalculation's dialog then stands over the car dialog, not over the
// main window): "Да" stops it at its next point, closes every dialog and keeps neither the table
// nor any recalculated point, and the log says the change was not kept; "Нет" lets it run to its
// end. The operator's own "Отмена" during the run keeps the table alone, as asked for. A close
// answered "Да" while a dialog is open over work it stored keeps nothing either, and the log says
// so of that dialog: the car dialog once the run is over, the tracker's once its table is
// applied, the time scheme's (the main window's command) after "Применить". Either way the stored
// levels are those of the table they were recalculated with. The dialogs go by themselves
// within a bound of their own.
enum class ECloseAt { Run, CarAfterTheRun, Tracker, SchemeApplied };

struct CRecalcClose {
    const char* Name;
    QMessageBox::StandardButton Answer;  // NoButton: no close, the operator presses "Отмена"
    bool ViaCarDialog;
    const char* Table;                   // the litres stored afterwards
    bool Recalculated;
    const char* NotKept = nullptr;       // what the log says the end cut short; null: nothing
    ECloseAt At = ECloseAt::Run;         // where the close comes
};

class EndsWholeInARecalculation : public StationWindowsTest, public ::testing::WithParamInterface<CRecalcClose> {};

TEST_P(EndsWholeInARecalculation, TheWindowManagersCloseOrTheOperatorsCancel) {
    const CRecalcClose& row = GetParam();
    PrepareAsStation();
    ::Test::CTempFolder dir("close-recalc");
    const MainTest::CCalibratedCar field = MainTest::ImportCalibratedCar(dir.Path().string(), 430191);
    ASSERT_NE(field.Tracker, -1);
    ASSERT_EQ(MainTest::Disagreeing(field.Car, field.Tracker), 0);
    ::Test::Exec("delete from ActionJournal");
    const std::string levels =
        "select sum(GasLevel) from " + Device::DeviceDataTableName(field.Car) + " where CarId = " + std::to_string(field.Car);
    const std::string levelsBefore = ::Test::Scalar(levels);
    const std::string shifts = "from TimeSchemes where CarId = " + std::to_string(field.Car);
    const long long shiftsBefore = ::Test::Count(shifts);
    TfrmMain& w = Main();
    w.RequestCarsRefresh(field.Car, false);
    Settle();
    ASSERT_EQ(w.SelectedCar().Id(), field.Car);
    ::Test::CLogLines log;
    ::Test::CEnterOnQuestions enter;
    if (row.Answer != QMessageBox::NoButton) enter.Clicks.push_back(row.Answer);
    bool edited = false, pressed = false, requested = false, changePressed = false, normPressed = false,
         trackerDone = false, carDone = false;
    // A press that opens a dialog runs that dialog's loop: pressed from an event of its own, so that
    // the operator's timer goes on meanwhile.
    const auto press = [](QAbstractButton* button) {
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    };
    QTimer operatorAtTheDialogs;
    QObject::connect(&operatorAtTheDialogs, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* table = qobject_cast<TfrmFuelRatioDlg*>(modal); table && !edited) {
            // 999 litres made 1998 through the grid's own editor, once the table shows the row; the
            // close under test comes later, during the recalculation.
            QTableWidget* grid = table->sgTable;
            int litresRow = -1;
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 0) && grid->item(r, 0)->text().toDouble() == 999) litresRow = r;
            if (litresRow < 0) return;
            QLineEdit editor;
            editor.setText("1998");
            grid->itemDelegate()->setModelData(&editor, grid->model(), grid->model()->index(litresRow, 0));
            edited = true;
            QTest::mouseClick(table->btnOk, Qt::LeftButton);
            return;
        }
        if (auto* car = qobject_cast<TfrmCarOptionsDlg*>(modal); car && car->isVisible()) {
            if (!changePressed) {
                if (!MainTest::FirstTrackerChosen(*car)) return;
                changePressed = true;
                press(car->btnChangeDevice);
            } else if (pressed && !w.IsClosing() && !std::exchange(carDone, true)) {
                if (row.At == ECloseAt::CarAfterTheRun) {
                    requested = true;
                    QWindowSystemInterface::handleCloseEvent(w.windowHandle());
                } else {
                    press(car->btnOk);  // the run over and the program not closing: the car kept
                }
            }
            return;
        }
        if (auto* tracker = qobject_cast<TfrmTorvelOptionsDlg*>(modal); tracker && tracker->isVisible()) {
            if (!std::exchange(normPressed, true)) {
                press(tracker->btnShowNormDlg);
            } else if (edited && !std::exchange(trackerDone, true)) {
                if (row.At == ECloseAt::Tracker) {
                    requested = true;
                    QWindowSystemInterface::handleCloseEvent(w.windowHandle());
                } else {
                    press(tracker->btnOk);
                }
            }
            return;
        }
        if (auto* scheme = qobject_cast<TfrmTimeSchemeDlg*>(modal); scheme && scheme->isVisible() && !requested) {
            // A shift from 12:00 stored with "Применить", then the close over the dialog.
            if (!MainTest::TypeShift(scheme->sgTable, "12")) return;
            QTest::mouseClick(scheme->btnApply, Qt::LeftButton);
            requested = true;
            QWindowSystemInterface::handleCloseEvent(w.windowHandle());
            return;
        }
        if (auto* recalc = qobject_cast<TfrmRecalcDataDlg*>(modal); recalc && !pressed) {
            pressed = true;
            // The period from the first field day on: its date typed over the proposed one.
            MainTest::TypeDate(recalc->dtFromDate, field.From);
            QTest::mouseClick(recalc->btnRecalc, Qt::LeftButton);
        }
    });
    // The window manager's close (or the operator's "Отмена") once a quarter of the points is done.
    QTimer windowManager;
    QObject::connect(&windowManager, &QTimer::timeout, [&] {
        auto* recalc = qobject_cast<TfrmRecalcDataDlg*>(QApplication::activeModalWidget());
        if (requested || row.At != ECloseAt::Run || !recalc || !recalc->gSteps->isVisible() ||
            recalc->gSteps->maximum() < 16000 ||
            recalc->gSteps->value() < recalc->gSteps->maximum() / 4)
            return;
        requested = true;
        if (row.Answer == QMessageBox::NoButton)
            QTest::mouseClick(recalc->Button2, Qt::LeftButton);
        else
            QWindowSystemInterface::handleCloseEvent(w.windowHandle());
    });
    operatorAtTheDialogs.start(10);
    windowManager.start(1);
    {
        ::Test::CModalBound bound(std::chrono::minutes(2), "the dialogs of the table and its recalculation");
        (row.At == ECloseAt::SchemeApplied ? w.actTimeScheme
         : row.ViaCarDialog                ? w.actChangeCar
                                           : w.actFuelRatio1)
            ->trigger();
        ASSERT_FALSE(bound.Passed());
    }
    Settle();
    std::string asked;
    for (const std::string& text : enter.Asked) asked += "\n  " + text;
    const bool offered = row.At == ECloseAt::Run || row.At == ECloseAt::CarAfterTheRun;
    ASSERT_EQ(edited, row.At != ECloseAt::SchemeApplied);
    ASSERT_EQ(pressed, offered) << "a recalculation offered or not; the table is "
                         << ::Test::Scalar("select max(GasLevel) from FuelRatios where Tank = 0 and DeviceId = " +
                                           std::to_string(field.Tracker))
                         << "; asked:" << asked;
    ASSERT_TRUE(requested) << "the run went by unseen";
    const bool closed = row.Answer == QMessageBox::Yes;
    EXPECT_EQ(enter.Asked, row.Answer == QMessageBox::NoButton
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"Вы уверены, что хотите закрыть TorvelViewer?"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const std::string litres = ::Test::Scalar("select max(GasLevel) from FuelRatios where Tank = 0 and DeviceId = " +
                                              std::to_string(field.Tracker));
    EXPECT_EQ(litres, row.Table);
    EXPECT_EQ(::Test::Scalar(levels) != levelsBefore, row.Recalculated) << "the table is " << litres;
    EXPECT_EQ(::Test::Scalar("select count(*) from ActionJournal where ActionType = 400"), row.Recalculated ? "1" : "0");
    EXPECT_EQ(::Test::Count(shifts), shiftsBefore) << "a shift kept after the end";
    // The table's own entry (303, and 302 with the tracker's changes) stands only for a kept table.
    EXPECT_EQ(::Test::Scalar("select count(*) from ActionJournal where ActionType in (302, 303)") != "0",
              std::string(row.Table) == "1998");
    if (row.NotKept) {
        EXPECT_NE(log.Text().find(std::string("программа закрывается до конца ") + row.NotKept), std::string::npos)
            << log.Text();
    }
    EXPECT_EQ(log.Text().find(": изменение не сохранено") != std::string::npos, row.NotKept != nullptr) << log.Text();
    EXPECT_EQ(w.isVisible(), !closed);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EndsWholeInARecalculation,
    ::testing::Values(CRecalcClose{"Yes", QMessageBox::Yes, false, "999", false, "пересчёта данных"},
                      CRecalcClose{"No", QMessageBox::No, false, "1998", true},
                      CRecalcClose{"Yes_OverTheCarDialog", QMessageBox::Yes, true, "999", false, "пересчёта данных"},
                      CRecalcClose{"No_OverTheCarDialog", QMessageBox::No, true, "1998", true},
                      CRecalcClose{"OperatorsCancel", QMessageBox::NoButton, false, "1998", false},
                      CRecalcClose{"Yes_AfterTheRunOverTheCarDialog", QMessageBox::Yes, true, "999", false,
                                   "правки машины", ECloseAt::CarAfterTheRun},
                      CRecalcClose{"Yes_OverTheTrackerDialog", QMessageBox::Yes, true, "999", false,
                                   "правки Торвела", ECloseAt::Tracker},
                      CRecalcClose{"Yes_OverTheAppliedTimeScheme", QMessageBox::Yes, false, "999", false,
                                   "правки временной схемы машины", ECloseAt::SchemeApplied}),
    [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(Answers, EndsWhole,
                         ::testing::Values(CCloseAnswer{"Yes", QMessageBox::Yes, true},
                                           CCloseAnswer{"No", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StationWindowsTest, WiredCommandsAreEnabledForAnAdministratorWithACar) {
    TfrmMain& w = MainWithCar();
    ASSERT_NE(w.SelectedCar().Id(), -1);
    // The tracker commands are set when the car list's pop-up menu opens.
    emit w.lvCars->customContextMenuRequested(QPoint(4, 4));
    w.pmCars->close();

    struct CRow {
        const char* Action;
        const char* Window;
    } rows[] = {
        {"actNewCar", "TfrmCarOptionsDlg"},
        {"actChangeCar", "TfrmCarOptionsDlg"},
        {"actDeviceStats", "TfrmTorvelStatsDlg"},
        {"actTimeScheme", "TfrmTimeSchemeDlg"},
        {"actFuelRatio1", "TfrmFuelRatioDlg"},
        {"actFuelRatio2", "TfrmFuelRatioDlg"},
        {"actFilterCars", "TfrmCarFilterOptionsDlg"},
        {"actLoadData", "TfrmImportDataDlg"},
        {"actLoadFromDir", "TfrmImportDataDlg"},
        {"actLoadFromFlash", "TfrmImportDataDlg"},
        {"actExport", "TfrmExportDataDlg"},
        {"actMoveDataToArc", "TfrmMoveDataToArcDlg"},
        {"actLoadFromReplServer", "TfrmReplLoaderDlg"},
        {"actFuelGraph", "TfrmFuelGraph"},
        {"actFuelMoving", "TfrmFuelMoving"},
        {"actPlanGraph", "TfrmPlanGraph"},
        {"actGPSMap", "TfrmGPSMap"},
        {"actData", "TfrmDataSession"},
        {"actGraphMoto", "TfrmGraphMoto"},
        {"actShowTemperature", "TfrmGraphTemp"},
        {"actShowEvents", "TfrmEventsList"},
        {"actStats", "TfrmStatistics"},
        {"actStopovers", "TfrmStopovers"},
        {"actCarTasks", "TfrmCarTasksState"},
        {"actShowTravelSheets", "TfrmTravelSheets"},
        {"actChangeUsers", "TfrmUsersDlg"},
        {"actShowSitesRef", "TfrmSitesDlg"},
        {"actShowTravelsRef", "TfrmTravelsDlg"},
        {"actShowAbout", "TfrmSplash"},
        {"actConfig", "TfrmCustomsDlg"},
    };
    for (const CRow& r : rows) {
        QAction* action = w.ActionByName(r.Action);
        ASSERT_NE(action, nullptr) << r.Action;
        EXPECT_TRUE(action->isVisible()) << r.Action << " (" << r.Window << ")";
        EXPECT_TRUE(action->isEnabled()) << r.Action << " (" << r.Window << ")";
    }

    // Commands without an action of their own: opened from other dialogs.
    const TfrmMain::CHooks& h = TfrmMain::Hooks();
    EXPECT_TRUE(h.RecalcDialog);
    EXPECT_TRUE(h.ReimportDialog);
    EXPECT_TRUE(CarDialogs::Openers().RecalcData);
    EXPECT_TRUE(CarDialogs::Openers().ReimportData);
}

// The period frame sits in the tool bar, and its "Зафиксировать" keeps the document's series.
TEST_F(StationWindowsTest, PeriodFrameInTheToolBarFixesThePeriod) {
    TfrmMain& w = MainWithCar();
    auto* frame = w.findChild<TfrmPeriodDateTimeFrame*>("frmPeriodDateTimeFrame1");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    frame->CheckBox1->setChecked(false);
    EXPECT_FALSE(TfrmMain::Hooks().IsPeriodFixed());
    frame->CheckBox1->setChecked(true);
    EXPECT_TRUE(TfrmMain::Hooks().IsPeriodFixed());
    frame->CheckBox1->setChecked(false);
}

TEST_F(StationWindowsTest, EachViewComesUpUnderItsActionsTag) {
    TfrmMain& w = MainWithCar();
    EXPECT_FALSE(w.actPrint->isEnabled()) << "nothing to print before a view is open";
    for (const auto& [tag, view] : TfrmMain::Hooks().Views) {
        SCOPED_TRACE(view.ClassName);
        Torvel::TfrmTorvelView* shown = w.ShowView(tag);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->metaObject()->className(), view.ClassName);
        ASSERT_NE(shown->SubWindow(), nullptr);
        EXPECT_TRUE(shown->SubWindow()->isVisible());
        // Opens maximised in the area.
        EXPECT_TRUE(shown->SubWindow()->isMaximized());
        EXPECT_EQ(w.mdiArea->activeSubWindow(), shown->SubWindow());
        // Asked for again, the open view is brought forward instead of a second one.
        const int windows = static_cast<int>(w.mdiArea->subWindowList().size());
        w.ShowView(tag);
        EXPECT_EQ(static_cast<int>(w.mdiArea->subWindowList().size()), windows);
    }
    EXPECT_GE(w.mdiArea->subWindowList().size(), 2);
}

// Every view opens maximised; restored (the restore of its window menu, as the operator picks
// it), it is a window to work in: inside the area, more than half of it each way, and not the
// area whole. Maximised and restored again it comes back to the same place and size, and a
// size the operator gave it is the one it comes back to.
TEST_F(StationWindowsTest, AViewRestoredFromMaximisedIsAWindowToWorkIn) {
    TfrmMain& w = MainWithCar();
    w.resize(1400, 900);
    Settle();
    const QRect area = w.mdiArea->viewport()->rect();
    // A command of the window menu, by its caption in the language shown.
    const auto pick = [](QMdiSubWindow* frame, const char* command) {
        for (QAction* action : frame->systemMenu()->actions())
            if (action->text() == QCoreApplication::translate("QMdiSubWindow", command)) {
                EXPECT_TRUE(action->isEnabled()) << command;
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no " << command << " in the window menu";
    };
    for (const auto& [tag, view] : TfrmMain::Hooks().Views) {
        SCOPED_TRACE(view.ClassName);
        Torvel::TfrmTorvelView* shown = w.ShowView(tag);
        ASSERT_NE(shown, nullptr);
        QMdiSubWindow* frame = shown->SubWindow();
        Settle();
        ASSERT_TRUE(frame->isMaximized());
        pick(frame, "&Restore");
        Settle();
        ASSERT_FALSE(frame->isMaximized());
        const QRect restored = frame->geometry();
        EXPECT_TRUE(area.contains(restored)) << restored.x() << "," << restored.y() << " " << restored.width() << "x"
                                             << restored.height();
        EXPECT_GT(restored.width(), area.width() / 2);
        EXPECT_GT(restored.height(), area.height() / 2);
        EXPECT_LT(restored.width() * restored.height(), area.width() * area.height());
        EXPECT_GT(shown->width(), restored.width() * 3 / 4) << "the view fills its window";
        pick(frame, "Ma&ximize");
        Settle();
        ASSERT_TRUE(frame->isMaximized());
        pick(frame, "&Restore");
        Settle();
        EXPECT_EQ(frame->geometry(), restored);
        if (tag == TfrmMain::Hooks().Views.begin()->first) SaveScreenshot(w, "TfrmMain_RestoredView");
        // The operator's own size.
        frame->setGeometry(QRect(restored.topLeft() + QPoint(30, 20), QSize(560, 380)));
        pick(frame, "Ma&ximize");
        Settle();
        pick(frame, "&Restore");
        Settle();
        EXPECT_EQ(frame->geometry(), QRect(restored.topLeft() + QPoint(30, 20), QSize(560, 380)));
        frame->close();
        Settle();
    }
    // A report's window, opened maximised in the area as well, is restored to a window to work
    // in too.
    auto* report = new TfrmReportContainer(nullptr, nullptr);
    const QSize made = report->size();
    report->ShowContainer();
    Settle();
    auto* frame = qobject_cast<QMdiSubWindow*>(report->parentWidget());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isMaximized());
    pick(frame, "&Restore");
    Settle();
    EXPECT_TRUE(area.contains(frame->geometry()));
    EXPECT_GE(report->width(), std::min(made.width(), area.width() * 2 / 3));
    EXPECT_GE(report->height(), std::min(made.height(), area.height() * 2 / 3));
    frame->close();
    Settle();
}

// The tank calibration stores the edited table and, once stored, asks for the recalculation of
// the tracker's data.
TEST_F(StationWindowsTest, StoredCalibrationLeadsToTheRecalculation) {
    TfrmMain& w = MainWithCar();
    const Car::CCar car = w.SelectedCar();
    ASSERT_NE(car.Id(), -1);
    std::vector<int> recalcs;
    TfrmMain::Hooks().RecalcDialog = [&recalcs](QWidget*, int trackerId) {
        recalcs.push_back(trackerId);
        return 1;
    };
    bool edited = false;
    QTimer::singleShot(0, [&edited] {
        auto* dlg = qobject_cast<TfrmFuelRatioDlg*>(QApplication::activeModalWidget());
        if (!dlg) return;
        for (int col = 0; col < 2; ++col) {
            QLineEdit editor;
            editor.setText(col == 0 ? "1998" : "999");
            dlg->sgTable->itemDelegate()->setModelData(&editor, dlg->sgTable->model(),
                                                       dlg->sgTable->model()->index(0, col));
        }
        edited = true;
        dlg->btnOk->click();
        if (dlg->isVisible()) dlg->reject();
    });
    w.actFuelRatio1->trigger();
    EXPECT_TRUE(edited);
    EXPECT_EQ(::Test::Count("from FuelRatios where GasLevel = 1998"), 1);
    EXPECT_EQ(recalcs.size(), 1u);
}

// What an operator sees on a 1600 x 1000 screen: the truck's day chosen in the series list,
// the fuel graph in front; then every view of that day side by side. A chart view's own menu
// "График" joins the menu bar while it is the active one.
TEST_F(StationWindowsTest, ScreenshotsOfATrucksDay) {
    const double yesterday = Helper::DatePart(Helper::Now()).Val - 1;
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", yesterday);
    ::Test::Exec(
        "insert into DeviceNetStats(IDs, DeviceId, IsOnline) select next value for DeviceNetStatsGen, IDs, 1 "
        "from Devices where CarId = " +
        std::to_string(car));
    AddFieldCar("Газель", "А123ВС", yesterday - 1);
    AddCar("Бычок");
    TfrmMain& w = Main();
    w.resize(1600, 1000);
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_EQ(w.SelectedCar().Id(), car);
    ASSERT_EQ(w.lvSessions->topLevelItemCount(), 1);
    w.lvSessions->topLevelItem(0)->setSelected(true);
    Settle();
    ASSERT_NEAR(Torvel::CTorvelDoc::Instance().FromDate().Val, yesterday, 1e-6);
    // Both columns of the car list and of the series list show whole at the default widths.
    EXPECT_EQ(::Test::CutTexts(*w.lvCars), std::vector<std::string>{});
    EXPECT_LE(w.lvCars->header()->length(), w.lvCars->viewport()->width());
    EXPECT_EQ(::Test::CutTexts(*w.lvSessions), std::vector<std::string>{});
    EXPECT_LE(w.lvSessions->header()->length(), w.lvSessions->viewport()->width());

    const auto graphMenu = [&w]() -> QMenu* {
        for (QAction* top : w.menuBar()->actions())
            if (top->menu() && top->text() == "График") return top->menu();
        return nullptr;
    };
    Torvel::TfrmTorvelView* data = w.ShowView(w.actData->property("Tag").toInt());
    ASSERT_NE(data, nullptr);
    Settle();
    EXPECT_EQ(graphMenu(), nullptr) << "the raw data grid has no chart menu";
    Torvel::TfrmTorvelView* fuel = w.ShowView(w.actFuelGraph->property("Tag").toInt());
    ASSERT_NE(fuel, nullptr);
    fuel->SubWindow()->showMaximized();
    Settle();
    QMenu* menu = graphMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Печать...");
    EXPECT_EQ(w.menuBar()->actions().back()->menu(), menu) << "at the end of the bar";
    // The program's icon, not the toolkit's logo, on the maximised view in the menu bar's corner.
    const QImage icon = Helper::ProgramIcon("TorvelStation").pixmap(32, 32).toImage();
    EXPECT_EQ(fuel->SubWindow()->windowIcon().pixmap(32, 32).toImage(), icon);
    SaveScreenshot(w, "TfrmMain");
    w.mdiArea->setActiveSubWindow(data->SubWindow());
    Settle();
    EXPECT_EQ(graphMenu(), nullptr);

    for (const auto& [tag, view] : TfrmMain::Hooks().Views) w.ShowView(tag);
    for (QMdiSubWindow* sub : w.mdiArea->subWindowList()) sub->showNormal();
    w.mdiArea->tileSubWindows();
    Settle();
    for (QMdiSubWindow* sub : w.mdiArea->subWindowList())
        EXPECT_EQ(sub->windowIcon().pixmap(32, 32).toImage(), icon) << sub->windowTitle().toStdString();
    SaveScreenshot(w, "TfrmMain_Views");
}

// An operator has a truck's day open in "Данные измерения" and "Заправки и сливы", moves that day
// to the archive in the archive dialog and looks at both views again: both show the day as it is
// stored now, from the archive, also when the car's parameters change or the day is read again.
TEST_F(StationWindowsTest, RawDataAndFillUpsAgreeOnAnArchivedDay) {
    const double yesterday = Helper::DatePart(Helper::Now()).Val - 1;
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", yesterday);
    TfrmMain& w = Main();
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    auto* data = qobject_cast<TfrmDataSession*>(w.ShowView(w.actData->property("Tag").toInt()));
    auto* moving = qobject_cast<TfrmFuelMoving*>(w.ShowView(w.actFuelMoving->property("Tag").toInt()));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(moving, nullptr);
    Settle();
    const auto rawRows = [data] { return data->Model().rowCount() - 1; };  // less the empty last row
    const auto fillUps = [moving] {
        int n = 0;
        for (int i = 0; i < moving->lvMoving->topLevelItemCount(); ++i)
            n += moving->lvMoving->topLevelItem(i)->text(0) == QString::fromUtf8("Заправка");
        return n;
    };
    const int points = rawRows();
    const int found = fillUps();
    ASSERT_GT(points, 0);
    ASSERT_GT(found, 0);

    ASSERT_TRUE(MoveToArchive(w, [](TfrmMoveDataToArcDlg* dlg) {
        if (dlg->lvInData->topLevelItemCount() != 1) return false;
        dlg->lvInData->topLevelItem(0)->setSelected(true);
        return true;
    }));
    Settle();
    const std::string series = std::to_string(w.LastSelectedSessionId());
    ASSERT_EQ(::Test::Count("from " + Device::DeviceDataTableName(car) + " where SessionId = " + series), 0);
    ASSERT_EQ(::Test::Count("from ArcDeviceData where SessionId = " + series), points);

    const struct {
        const char* Step;
        std::function<void()> Run;
    } steps[] = {
        {"the series list refilled after the dialog", [] {}},
        {"the series picked again in the list",
         [&] {
             w.lvSessions->clearSelection();
             Settle();
             w.lvSessions->topLevelItem(0)->setSelected(true);
             Settle();
         }},
        {"the car's parameters stored again",
         [&] {
             Config::CConfigMgr& config = Config::CConfigMgr::Instance();
             config.SetCarParams(car, 1300, {{3, "100"}}, nullptr);
             Settle();
         }},
        {"the day read again, as after an edit of a point", [] { Torvel::CTorvelDoc::Instance().Refresh(); }},
    };
    for (const auto& step : steps) {
        step.Run();
        EXPECT_EQ(rawRows(), points) << step.Step;
        EXPECT_EQ(fillUps(), found) << step.Step;
    }
}

}  // namespace

namespace {

// A field day of a tracker unknown to the database, as one TVK06 file.
std::string FieldDayFile(const ::Test::CTempFolder& dir, int device, double day) {
    return MainTest::FieldDayFiles(dir.Path().string(), device, day, 1).front();
}

std::vector<std::string> ListedCars(QTreeWidget* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) names.push_back(list->topLevelItem(i)->text(0).toStdString());
    return names;
}

}  // namespace

// Two trackers unknown to the database are imported through the main window; the operator breaks
// off while the second one's batch is written, after its car was made. The car list lists stored
// cars only: not that car while its batch is open, and the first tracker's car, not the rolled
// back one, as soon as the dialog is gone, while "Загрузка данных прервана пользователем" is read.
// The window's own ticks are off (no refresh period) and the one the test gives inside the batch
// is withdrawn at the break: the rebuild seen at the message is the import's own.
TEST_F(StationWindowsTest, ACarOfARolledBackBatchLeavesTheCarList) {
    ::Test::CTempFolder dir("rolled-back-car");
    const double day = Helper::DatePart(Helper::Now()).Val - 2;
    const QStringList files{QString::fromStdString(FieldDayFile(dir, 430001, day)),
                            QString::fromStdString(FieldDayFile(dir, 430002, day))};
    Config::CConfigMgr::Instance().SetRefreshPeriod(0);
    TfrmMain& w = Main();
    ASSERT_EQ(ListedCars(w.lvCars), std::vector<std::string>{});
    struct CPrompt : ::Test::CScriptedPrompt {
        std::function<void()> OnMessage;
        int Message(QWidget* parent, const std::string& text, const std::string& caption, int flags) override {
            if (OnMessage) OnMessage();
            return ::Test::CScriptedPrompt::Message(parent, text, caption, flags);
        }
    } prompt;
    std::vector<std::string> listedAtMessage{"<no message>"};
    int rebuildsAtBreak = 0, rebuildsAtMessage = 0;
    prompt.OnMessage = [&] {
        listedAtMessage = ListedCars(w.lvCars);
        rebuildsAtMessage = w.CarsRebuilds();
    };
    bool clicked = false;
    TfrmMain::Hooks().ImportDialog = [&](QWidget* owner, const QStringList& names, int, int& carId, int& sessionId) {
        TfrmImportDataDlg dialog(owner);
        std::list<std::string> list;
        for (const QString& n : names) list.push_back(n.toStdString());
        dialog.SetFiles(list);
        QObject::connect(dialog.gSteps, &QProgressBar::valueChanged, &dialog, [&](int value) {
            // Read through the batch's own transaction: the second car exists in it.
            if (clicked || value == 0 || ::Test::Scalar("select count(*) from Cars where Name = 'ID 430002'") == "0")
                return;
            clicked = true;
            // A refresh tick while the batch is written: the list is not rebuilt from it.
            w.RequestCarsRefresh(0, true);
            const std::vector<std::string> listed = ListedCars(w.lvCars);
            EXPECT_EQ(std::count(listed.begin(), listed.end(), "ID 430002"), 0) << ::testing::PrintToString(listed);
            // The tick's retry would rebuild the list once the batch is gone, before the import
            // ends; withdrawn, so that only the import's own end rebuilds it.
            w.tmRefreshCars->stop();
            rebuildsAtBreak = w.CarsRebuilds();
            dialog.btnBreak->click();
        });
        const int result = dialog.ExecuteFiles();
        carId = dialog.CarId();
        sessionId = dialog.SessionId();
        return result;
    };
    w.DropFiles(files);
    ASSERT_TRUE(clicked);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Загрузка данных прервана пользователем");
    EXPECT_EQ(::Test::Column("select Name from Cars"), std::vector<std::string>{"ID 430001"});
    EXPECT_EQ(listedAtMessage, std::vector<std::string>{"ID 430001"});
    // Also when a rebuild between the two batches listed the first car already.
    EXPECT_GT(rebuildsAtMessage, rebuildsAtBreak) << "the list was not rebuilt before the message";
    Settle();
    EXPECT_EQ(ListedCars(w.lvCars), std::vector<std::string>{"ID 430001"});
}

namespace {

// The days named in the texts, as "dd.mm.yy" (also when a text gives the year whole).
std::set<std::string> DaysIn(const QStringList& texts) {
    static const QRegularExpression day(QStringLiteral("\\b(\\d\\d\\.\\d\\d\\.)(?:\\d\\d)?(\\d\\d)\\b"));
    std::set<std::string> days;
    for (const QString& text : texts)
        for (auto it = day.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            days.insert((match.captured(1) + match.captured(2)).toStdString());
        }
    return days;
}

// The texts of the rows a list lays out in its viewport, top to bottom, all columns.
QStringList LaidOutTexts(QTreeWidget* list) {
    QStringList texts;
    for (const QModelIndex& row : ::Test::LaidOutRows(list))
        for (int c = 0; c < list->columnCount(); ++c) texts << row.sibling(row.row(), c).data().toString();
    return texts;
}

QStringList AllTexts(QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(i)->text(c);
    return texts;
}

class ListsAfterChange : public StationWindowsTest {};

// An operator looks at four days of a truck at once (the period fixed in the tool bar), moves
// the two oldest to the archive and opens the views again from the menu: each shows the four
// days row for row as before the move, the archived ones read from the archive, and "Обновить"
// reads them the same. Field days: 10-second points, noisy fuel, a fill-up over minutes, slow
// drains, stops and a night parking between the days.
TEST_F(ListsAfterChange, ViewsOpenedAfterAMoveToTheArchiveShowTheSameRows) {
    const double first = Helper::DatePart(Helper::Now()).Val - 5;
    int tracker = 0;
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", first, &tracker);
    for (int d = 1; d < 4; ++d)
        AddFieldEvents(car, AddSeries(car, tracker, FieldDay(first + d)), first + d, car * 1000 + d * 100);
    const auto dayText = [](double day) { return Helper::FormatDateTime("dd.mm.yy", System::TDateTime(day)); };
    const std::set<std::string> all{dayText(first), dayText(first + 1), dayText(first + 2), dayText(first + 3)};
    const std::set<std::string> live{dayText(first + 2), dayText(first + 3)};

    TfrmMain& w = Main();
    w.resize(1600, 1000);
    w.RequestCarsRefresh(car, false);
    Settle();
    ASSERT_EQ(w.lvSessions->topLevelItemCount(), 4);
    auto* frame = w.findChild<TfrmPeriodDateTimeFrame*>("frmPeriodDateTimeFrame1");
    ASSERT_NE(frame, nullptr);
    const QDateTime from = Helper::ToQDateTime(System::TDateTime(first));
    frame->dtFromDate->setDate(from.date());
    frame->dtFromTime->setTime(QTime(0, 0));
    frame->dtToDate->setDate(from.date().addDays(3));
    frame->dtToTime->setTime(QTime(23, 59));
    QTest::mouseClick(frame->CheckBox1, Qt::LeftButton, {}, QPoint(4, frame->CheckBox1->height() / 2));
    ASSERT_TRUE(frame->CheckBox1->isChecked());
    QTest::mouseClick(frame->btnRefresh, Qt::LeftButton);
    Settle();

    // Each view's rows as it shows them: the fill-ups laid out, every stop, every point's time.
    struct CView {
        const char* Name;
        QAction* Action;
        std::function<QStringList(QWidget*)> Rows;
        bool Dated;  // its rows name their days
    } const views[] = {
        {"Заправки и сливы", w.actFuelMoving,
         [](QWidget* v) { return LaidOutTexts(qobject_cast<TfrmFuelMoving*>(v)->lvMoving); }, true},
        {"Остановки", w.actStopovers, [](QWidget* v) { return AllTexts(qobject_cast<TfrmStopovers*>(v)->lvStopovers); },
         false},
        {"Данные измерения", w.actData,
         [](QWidget* v) {
             Views::CDataSessionModel& model = qobject_cast<TfrmDataSession*>(v)->Model();
             QStringList times;
             for (int row = 0; row < model.rowCount(); ++row) times << model.Text(row, 0);
             return times;
         },
         true},
    };
    // Opens every view from the menu and reads its rows; then "Обновить", which reads the period
    // again, and the rows of each once more; closes them.
    struct CShown {
        std::vector<std::string> Opened, Refreshed;
        std::set<std::string> Days;
    };
    const auto text = [](const QStringList& rows) {
        std::vector<std::string> out;
        for (const QString& row : rows) out.push_back(row.toStdString());
        return out;
    };
    const auto showAll = [&] {
        std::vector<CShown> shown(std::size(views));
        std::vector<QMdiSubWindow*> opened;
        for (size_t i = 0; i < std::size(views); ++i) {
            views[i].Action->trigger();
            Settle();
            opened.push_back(w.mdiArea->activeSubWindow());
            if (!opened.back()) continue;
            const QStringList rows = views[i].Rows(opened.back()->widget());
            shown[i].Opened = text(rows);
            if (views[i].Dated) shown[i].Days = DaysIn(rows);
        }
        QTest::mouseClick(frame->btnRefresh, Qt::LeftButton);
        Settle();
        for (size_t i = 0; i < std::size(views); ++i) {
            if (!opened[i]) continue;
            w.mdiArea->setActiveSubWindow(opened[i]);
            Settle();
            shown[i].Refreshed = text(views[i].Rows(opened[i]->widget()));
        }
        for (QMdiSubWindow* sub : opened)
            if (sub) sub->close();
        Settle();
        return shown;
    };
    const auto check = [&](const std::set<std::string>& days, const char* when) {
        std::vector<CShown> shown = showAll();
        for (size_t i = 0; i < std::size(views); ++i) {
            SCOPED_TRACE(std::string(views[i].Name) + " opened " + when);
            EXPECT_FALSE(shown[i].Opened.empty());
            EXPECT_TRUE(shown[i].Opened == shown[i].Refreshed)
                << "rows as opened and after Обновить: " << ::testing::PrintToString(shown[i].Opened).substr(0, 400)
                << " / " << ::testing::PrintToString(shown[i].Refreshed).substr(0, 400);
            if (views[i].Dated) {
                EXPECT_EQ(shown[i].Days, days);
            }
        }
        return shown;
    };
    const std::vector<CShown> before = check(all, "before the move");

    ASSERT_TRUE(MoveToArchive(w, [&](TfrmMoveDataToArcDlg* dlg) {
        for (int i = 0; i < dlg->lvInData->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = dlg->lvInData->topLevelItem(i);
            const std::set<std::string> days = DaysIn({row->text(0)});
            row->setSelected(!days.empty() && !live.count(*days.begin()));
        }
        return dlg->lvInData->selectedItems().size() == 2;
    }));
    Settle();
    ASSERT_EQ(::Test::Count("from DataSessions where CarId = " + std::to_string(car) + " and ArcTime is not null"), 2);

    const std::vector<CShown> after = check(all, "after the move");
    for (size_t i = 0; i < std::size(views); ++i)
        EXPECT_TRUE(after[i].Opened == before[i].Opened)
            << views[i].Name << ": " << ::testing::PrintToString(after[i].Opened).substr(0, 400) << " / "
            << ::testing::PrintToString(before[i].Opened).substr(0, 400);
    frame->CheckBox1->setChecked(false);
}

}  // namespace

namespace {

// The day chosen in the series list is moved to the archive while its fill-ups are open: as the
// dialog closes the document reads the day again from the archive, where its points are now, so
// the list shows the same fill-ups at once, before the series list is refilled, and after it.
// A setting saved at that moment makes the document filter the day again from its table: a
// copy kept from before the move would look for the points in the live table, now empty.
TEST_F(ListsAfterChange, AChosenDayMovedToTheArchiveIsReadFromTheArchive) {
    const double day = Helper::DatePart(Helper::Now()).Val - 1;
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", day);
    TfrmMain& w = Main();
    w.resize(1600, 1000);
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    auto* moving = qobject_cast<TfrmFuelMoving*>(w.ShowView(w.actFuelMoving->property("Tag").toInt()));
    ASSERT_NE(moving, nullptr);
    Settle();
    const auto rows = [moving] { return LaidOutTexts(moving->lvMoving).join(" | ").toStdString(); };
    const std::string before = rows();
    ASSERT_NE(before, "");

    ASSERT_TRUE(MoveToArchive(w, [](TfrmMoveDataToArcDlg* dlg) {
        if (dlg->lvInData->topLevelItemCount() != 1) return false;
        dlg->lvInData->topLevelItem(0)->setSelected(true);
        return true;
    }));
    ASSERT_EQ(::Test::Count("from DataSessions where CarId = " + std::to_string(car) + " and ArcTime is not null"), 1);
    EXPECT_EQ(rows(), before) << "as the dialog closed";
    Config::CConfigMgr::Instance().NotifyChanged();
    EXPECT_EQ(rows(), before) << "filtered again as the dialog closed";
    Settle();
    EXPECT_EQ(rows(), before) << "after the series list was refilled";
}

}  // namespace
