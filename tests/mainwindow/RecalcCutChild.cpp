// recalccut_child <database> <progress file> <from> <to> <hold>: TorvelStation's main window on
// the database, wired as the program wires it and ending on quit signals as it does. As an
// operator would, it opens "Нормировка бака 1" of the only car, doubles the table's 999 litres
// to 1998, presses OK and then "Пересчитать" for the period (<from>, <to>: TDateTime numbers).
// The progress file holds the number of points recalculated so far, "done R" when the dialog
// returned R. <hold> "point:N" holds the run at its N-th point and "dialog" holds the
// recalculation dialog before "Пересчитать", each writing "held" until the end has begun (a
// quit signal came), as a busy machine may let a signal land there; "none" holds nothing.
// "scheme" runs the car's time scheme instead: a shift from 12:00 added, OK, and the re-import
// dialog it opens held before "Пересчитать". A hold after "car:" takes the car dialog's way to
// the same table: Машина → "Параметры..." → the tracker's "Изменить" → "Нормировка бака 1...",
// the table's OK, the tracker's OK, then the recalculation it opens; "car:after" lets that run to
// its end and holds the car dialog open over it ("held" until the end began). A point the run reaches
// after the end began is logged ("the run went on"). "report:<module>:<stage>:<way>" runs a
// report module from the reports menu instead, the first car chosen, its dialog answered with
// the days of <from> and <to> typed, and holds it at the stage (see ReportStages.h); the progress
// file says the stage once there, and at the close of the report's window "closed: no pages" or
// "closed: pages", with " under the build" when the build was still on the stack, "shown: N
// pages" once a report is shown whole. "report:close" and "report:band" are the fleet summary's
// (502) first pass: "band" goes on with the build at once, the next band then stopping it before
// the signal's close is asked; "close" takes the window system's events there until the signal's
// close has been asked, as when the signal lands just before the build takes them.
// "stops:step" runs the stop list (510) instead, its options dialog given the days of <from>
// and <to> and every car: "computing" once the dialog computes, held there (between its steps)
// until the end has begun; at the close of the report's window "closed: no report" or "closed:
// report", with " under the dialog" while the module's dialog was still there.
#include "tests/mainwindow/CarDialogSteps.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/mainwindow/ReportStages.h"
#include "tests/mainwindow/TypedDate.h"
#include "tests/mainwindow/TypedShift.h"
#include "tests/support/OnFirstEvent.h"
#include "tests/support/SqlHelpers.h"

#include "domain/calibration/widgets/f_FuelRatioDlg.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/ProgramEnd.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/Trap/Trap.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/ProgramStart.h"
#include "foundation/Log/Log.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/widgets/TypedDates.h"
#include "reports/framework/f_MDIReport.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"
#include "station/maintenance/widgets/f_RecalcDataDlg.h"
#include "station/maintenance/widgets/f_ReimportDataDlg.h"
#include "station/mainwindow/StationApplication.h"
#include "station/mainwindow/StationWindows.h"
#include "station/refdialogs/f_TimeSchemeDlg.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace {

double g_From = 0, g_To = 0;  // the period the operator chooses
bool g_RecalcReturned = false;  // the recalculation's dialog has returned

void Note(const std::string& file, const std::string& text) {
    std::ofstream out(file + ".new", std::ios::trunc);
    out << text << '\n';
    out.close();
    std::rename((file + ".new").c_str(), file.c_str());
}

// The engine's own count of the record versions that rollbacks (and garbage collection) backed out
// one by one on the main thread's connection so far; -1 when it cannot be read.
long Backouts() {
    try {
        return std::stol(::Test::Scalar("select r.mon$record_backouts from mon$attachments a join mon$record_stats r "
                                        "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection"));
    } catch (const std::exception& e) {
        Log::WriteToLog("recalccut: the backouts not read: %s", e.what());
        return -1;
    }
}
long g_BackoutsBeforeTheEnd = -1;  // when the run was held for the signal

// Until a quit signal has begun the end (bounded: a test that never signals ends anyway), the
// progress file saying where.
void HoldUntilTheEnd(const std::string& progress, const char* where = "held") {
    g_BackoutsBeforeTheEnd = Backouts();
    Note(progress, where);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!SystemHelper::EndBegun() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <database> <progress file> <from> <to> <hold>\n", argv[0]);
        return 2;
    }
    // As the program does first: a crash leaves its trap file (with the stack) beside the copy,
    // which the test shows.
    SystemHelper::InstallTrapHandler();
    Station::CStationApplication app(argc, argv);
    Helper::PrepareProgram("TorvelStation");
    Helper::AcceptTypedValuesEverywhere();  // as the program's start-up does
    const std::string progress = argv[2];
    g_From = std::atof(argv[3]);
    g_To = std::atof(argv[4]);
    std::string hold = argv[5];
    const bool viaCar = hold.rfind("car:", 0) == 0;
    if (viaCar) hold = hold.substr(4);
    const int holdAt = hold.rfind("point:", 0) == 0 ? std::atoi(hold.c_str() + 6) : -1;
    std::unique_ptr<TfrmMain> window;
    Helper::CloseOnQuitSignals([&window] {
        if (window && window->isVisible()) window->CloseOnRequest();
    });
    auto& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(argv[1]);
    pool.SetLogin("SYSDBA", "masterkey");
    pool.SetMode(0);
    Secure::CUser user(1, "Оператор");
    user.SetAccessWord(32);  // the users' actions report asks for the administration right
    Secure::CAccessWarden::Instance().SetActiveUser(user);
    MainTest::CUserRights{}.Install();
    Station::CTaskStates::SetSourceForTests([] { return std::set<int>(); });
    Station::RegisterStationWindows();
    // The program's recalculation dialog, watched as it goes, whichever window opens it.
    const auto watchedRecalc = [&progress, holdAt](QWidget* owner, int trackerId) {
        TfrmRecalcDataDlg dialog(owner);
        dialog.SetDeviceId(trackerId);
        for (auto [date, time, moment] : {std::tuple{dialog.dtFromDate, dialog.dtFromTime, g_From},
                                          std::tuple{dialog.dtToDate, dialog.dtToTime, g_To}}) {
            const Helper::DateTimeParts p = Helper::DecodeDateTime(moment);
            date->setDate(QDate(p.Year, p.Month, p.Day));
            time->setTime(QTime(p.Hour, p.Minute, p.Second));
        }
        dialog.SetPointHook([&progress, holdAt](int position) {
            if (position == holdAt)
                HoldUntilTheEnd(progress);
            else if (SystemHelper::EndBegun())
                Log::WriteToLog("recalccut: the run went on to point %d after the end began", position);
            else if (position % 100 == 0)
                Note(progress, std::to_string(position));
        });
        const int result = dialog.exec();
        g_RecalcReturned = true;
        Note(progress, "done " + std::to_string(result));
        return result;
    };
    TfrmMain::Hooks().RecalcDialog = watchedRecalc;
    CarDialogs::Openers().RecalcData = [watchedRecalc](QWidget* owner, int deviceId) { watchedRecalc(owner, deviceId); };

    window = std::make_unique<TfrmMain>();
    window->resize(1100, 700);
    window->show();
    window->RefreshAll(true);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);

    bool edited = false, pressed = false, changePressed = false, normPressed = false, trackerDone = false;
    QTimer operatorAtTheDialogs;
    QObject::connect(&operatorAtTheDialogs, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* table = qobject_cast<TfrmFuelRatioDlg*>(modal); table && !edited) {
            edited = true;
            QTableWidget* grid = table->sgTable;
            for (int row = 0; row < grid->rowCount(); ++row) {
                QTableWidgetItem* litres = grid->item(row, 0);
                if (!litres || litres->text().toDouble() != 999) continue;
                QLineEdit editor;
                editor.setText("1998");
                grid->itemDelegate()->setModelData(&editor, grid->model(), grid->model()->index(row, 0));
            }
            QTest::mouseClick(table->btnOk, Qt::LeftButton);
            return;
        }
        // A press that opens a dialog runs that dialog's loop: pressed from an event of its own, so
        // that this timer goes on meanwhile.
        const auto press = [](QAbstractButton* button) {
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        };
        if (auto* car = qobject_cast<TfrmCarOptionsDlg*>(modal); car && hold == "after" && g_RecalcReturned) {
            // The recalculation done, the car dialog is left open over it until the end.
            if (!car->isVisible()) return;
            operatorAtTheDialogs.stop();
            HoldUntilTheEnd(progress);
            return;
        }
        if (auto* car = qobject_cast<TfrmCarOptionsDlg*>(modal); car && !changePressed) {
            if (!car->isVisible() || !MainTest::FirstTrackerChosen(*car)) return;
            changePressed = true;
            press(car->btnChangeDevice);
            return;
        }
        if (auto* tracker = qobject_cast<TfrmTorvelOptionsDlg*>(modal)) {
            if (!tracker->isVisible()) return;
            if (!normPressed) {
                normPressed = true;
                press(tracker->btnShowNormDlg);
            } else if (edited && !std::exchange(trackerDone, true)) {
                press(tracker->btnOk);
            }
            return;
        }
        if (auto* scheme = qobject_cast<TfrmTimeSchemeDlg*>(modal); scheme && !edited) {
            // A shift from 12:00, then OK.
            edited = true;
            MainTest::TypeShift(scheme->sgTable, "12");
            QTest::mouseClick(scheme->btnOk, Qt::LeftButton);
            return;
        }
        if (qobject_cast<TfrmReimportDataDlg*>(modal) && !pressed) {
            pressed = true;
            operatorAtTheDialogs.stop();
            HoldUntilTheEnd(progress);
            return;
        }
        if (auto* recalc = qobject_cast<TfrmRecalcDataDlg*>(modal); recalc && !pressed) {
            pressed = true;
            operatorAtTheDialogs.stop();
            if (hold == "dialog") {
                HoldUntilTheEnd(progress);
                return;
            }
            QTest::mouseClick(recalc->btnRecalc, Qt::LeftButton);
            if (hold == "after") operatorAtTheDialogs.start(10);
        }
    });
    // A report module run from the reports menu and held at a stage of its work.
    std::unique_ptr<MainTest::CReportOperator> atTheReport;
    if (hold.rfind("report:", 0) == 0) {
        const MainTest::CReportHold report = MainTest::CReportHold::Parse(hold.substr(7));
        atTheReport = std::make_unique<MainTest::CReportOperator>(
            *window, report, g_From, g_To, (std::filesystem::path(progress).parent_path() / "out").string(),
            [&progress](const std::string& text) { Note(progress, text); });
    }
    // The stop list's options dialog answered (the days typed, every car), then its computation
    // inside the dialog watched.
    bool stopsAnswered = false, computing = false;
    QPointer<QWidget> stopsDialog;
    QTimer atTheStops;
    QObject::connect(&atTheStops, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!stopsAnswered) {
            if (!modal || !modal->isVisible()) return;
            auto* start = modal->findChild<QDateEdit*>("dtStartDate");
            auto* end = modal->findChild<QDateEdit*>("dtEndDate");
            auto* all = modal->findChild<QRadioButton*>("rbAllCars");
            auto* run = modal->findChild<QPushButton*>("btnDoReport");
            if (!start || !end || !all || !run) return;
            stopsAnswered = true;
            stopsDialog = modal;
            MainTest::TypeDate(start, g_From);
            MainTest::TypeDate(end, g_To);
            QTest::mouseClick(all, Qt::LeftButton);
            QTimer::singleShot(0, run, [run] { QTest::mouseClick(run, Qt::LeftButton); });
            return;
        }
        auto* panel = stopsDialog ? stopsDialog->findChild<QFrame*>("pnlProgress") : nullptr;
        if (computing || !panel || !panel->isVisible()) return;
        computing = true;
        QMdiSubWindow* container = window->MdiArea()->currentSubWindow();
        if (!container) return Note(progress, "no report window");
        new ::Test::COnFirstEvent(container, QEvent::Close, [&progress, &stopsDialog, container] {
            bool report = false;
            for (QWidget* w : container->findChildren<QWidget*>()) report = report || dynamic_cast<TfrmMDIReport*>(w);
            Note(progress, std::string(report ? "closed: report" : "closed: no report") +
                               (stopsDialog ? " under the dialog" : "") +
                               (SystemHelper::InForegroundWork() ? " under the build" : ""));
        });
        // The signal lands here, between the steps of the computation, whatever the machine's load;
        // its close is asked from the event loop of the dialog then.
        HoldUntilTheEnd(progress, "computing");
    });
    // The car clicked once the list shows it and no rebuild of it is pending, then the command.
    // The choice lets the window's events run, in which a rebuild may still come and take the
    // row away: the row is clicked again until the car stays chosen.
    QTimer starter;
    QObject::connect(&starter, &QTimer::timeout, [&] {
        QTreeWidget* cars = window->lvCars;
        if (cars->topLevelItemCount() == 0 || window->tmRefreshCars->isActive()) return;
        if (hold.rfind("stops:", 0) == 0) {
            starter.stop();
            Helper::RunsUnderForegroundWork(&atTheStops);
            atTheStops.start(1);
            window->UpdateReportsMenu();
            for (QAction* item : window->ReportsMenu()->actions())
                if (item->data().toInt() == 510) return item->trigger();
            Note(progress, "no report 510");
            return;
        }
        QTreeWidgetItem* car = cars->topLevelItem(atTheReport ? atTheReport->CarRow(*cars) : 0);
        if (!car->isSelected()) {
            QTest::mouseClick(cars->viewport(), Qt::LeftButton, {}, cars->visualItemRect(car).center());
            return;
        }
        if (atTheReport) {
            const auto started = atTheReport->Start();
            if (started == MainTest::CReportOperator::EStart::NotYet) return;
            starter.stop();
            if (started == MainTest::CReportOperator::EStart::NoItem)
                Note(progress, "no report " + std::to_string(MainTest::CReportHold::Parse(hold.substr(7)).Module));
            return;
        }
        starter.stop();
        operatorAtTheDialogs.start(10);
        (viaCar ? window->actChangeCar : hold == "scheme" ? window->actTimeScheme : window->actFuelRatio1)->trigger();
        // The command has returned, its transaction ended: a change given up whole at the end
        // had none of its rows undone one by one. Counted from the hold on, before later reads
        // collect what is left of it (or of earlier runs' changes).
        if (g_BackoutsBeforeTheEnd >= 0)
            if (const long after = Backouts(); after >= 0)
                Log::WriteToLog("recalccut: %ld record versions backed out", after - g_BackoutsBeforeTheEnd);
    });
    starter.start(10);
    QApplication::exec();
    window.reset();
    return DB::EndProgram(0);
}
