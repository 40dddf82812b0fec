/*
 * Runs reports through the report manager against a real database and a small loadable module, and
 * checks when that module is loaded and unloaded. A test writes a row to the Reports table, calls
 * Execute with a probe that the module fills in, then compares the probe's counters with the open
 * containers, the manager's loaded count and the process's own list of loaded modules. Closing a
 * container is finished by queued events, so a test calls Settle before it looks at the result.
 * The connection pool, the log, the trap reports and the containers' MDI area outlive a single
 * test, so tests that change them put them back or measure from a starting point.
 */
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Except/HandledError.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "foundation/SystemHelper/ExePath.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"
#include "tests/reporthost/modules/Probe.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/ReportHostFixture.h"
#include "tests/support/TrapFiles.h"

#include <QApplication>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using Report::CReportMgr;

namespace {

// The file's stem must equal the Name of the rows the tests add, because the manager builds the
// module's path from the reports folder, that name and ".rpl".
const std::string kModule = std::string(REPORTHOST_MODULE_DIR) + "/Проба.rpl";

// RTLD_NOLOAD yields a handle only when the module is already in the process, so asking never
// loads it. A handle obtained this way still adds a reference, and without the dlclose the
// question itself would keep the module loaded and spoil later checks.
bool ModuleLoaded() {
    void* handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// Counts the containers that told the manager they closed.
class CCountingMgr : public Report::CReportMgr {
public:
    // Counts calls, not containers, so a container that reported its close twice would show as 2.
    // The base call has to stay: the tests that use this class also expect the manager to drop its
    // entry and unload the module.
    void OnCloseReport(TfrmReportContainer* container) override {
        ++Closed;
        CReportMgr::OnCloseReport(container);
    }
    int Closed = 0;
};

using ::Test::Exec;

class ReportHost : public ::Test::CReportHostFixture {
protected:
    // Each test starts with the reports folder set to the test module's, so a test may change that
    // setting without harm to the next one.
    void SetUp() override {
        CReportHostFixture::SetUp();
        UseReportDir(REPORTHOST_MODULE_DIR);
    }
    // Containers left open by a failed test are closed here, and the events are processed so that
    // their queued closes finish before the next test begins.
    void TearDown() override {
        CloseContainers();
        QApplication::processEvents();
        ::Test::DrainTrapSkips();
    }
    // The name is pasted between single quotes, so it must not contain one. The row goes straight
    // to the table: a manager that has already loaded its catalogue does not see it until Clear or
    // Refresh.
    static void AddReport(int id, const std::string& name) {
        Exec(" insert into Reports( IDs, Name ) values( " + std::to_string(id) + ", '" + name + "' ) ");
    }
};

// The module must outlast the controls it made, since their destructors may run its code. The
// probe counts the destroyed controls, and the module is looked for before and after the close.
TEST_F(ReportHost, ContainerFreesThePanelControlsBeforeTheModuleGoes) {
    AddReport(9001, "Проба");
    CCountingMgr manager;
    CProbe probe;
    // With false the report runs in a container and the module is given an owner and a callback;
    // with true it runs synchronously and gets neither. The last argument is handed on to the
    // module.
    manager.Execute(9001, false, &probe);
    ASSERT_EQ(probe.Runs, 1);
    EXPECT_FALSE(probe.OwnerWasNull);
    EXPECT_FALSE(probe.CallbackWasNull);
    auto containers = Containers();
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0]->windowTitle(), "Проба");
    EXPECT_EQ(containers[0]->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 3);
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_EQ(manager.LoadedCount(), 1u);

    containers[0]->close();
    Settle();
    EXPECT_EQ(probe.Destroyed, 4);  // three on the panel, one left for deferred deletion
    EXPECT_EQ(manager.Closed, 1);
    EXPECT_EQ(manager.LoadedCount(), 0u);
    EXPECT_FALSE(ModuleLoaded());
    EXPECT_TRUE(Containers().empty());
}

// The manager counts modules, not containers: two runs of one module are a single entry. The 8 at
// the end is four controls for each of the two probes.
TEST_F(ReportHost, TwoContainersOfOneModuleKeepItUntilBothClose) {
    AddReport(9001, "Проба");
    Report::CReportMgr manager;
    CProbe first, second;
    manager.Execute(9001, false, &first);
    manager.Execute(9001, false, &second);
    auto containers = Containers();
    ASSERT_EQ(containers.size(), 2u);
    containers[0]->close();
    Settle();
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_EQ(manager.LoadedCount(), 1u);
    containers[1]->close();
    Settle();
    EXPECT_FALSE(ModuleLoaded());
    EXPECT_EQ(first.Destroyed + second.Destroyed, 8);
}

// The module calls back from inside Execute, while its own code is still on the stack. Closing
// there and then could unload that code under the running call, so the container must still be
// open when Execute returns.
TEST_F(ReportHost, CancelClosesTheContainerOnceThroughTheQueue) {
    AddReport(9001, "Проба");
    CCountingMgr manager;
    CProbe probe;
    probe.Mode = CProbe::Cancel;
    manager.Execute(9001, false, &probe);
    EXPECT_EQ(probe.Callbacks, 1);
    EXPECT_EQ(Containers().size(), 1u);  // the close is queued, not done inside the call
    Settle();
    EXPECT_TRUE(Containers().empty());
    EXPECT_EQ(manager.Closed, 1);
    EXPECT_FALSE(ModuleLoaded());
}

// An error that leaves the module is shown in one box (a lost link in the lost-link words, the
// error's own after them) and ends the report: its container closes as after a cancel, and
// the module goes with it.
TEST_F(ReportHost, ModuleErrorsAreShownOnceAndEndTheReport) {
    AddReport(9001, "Проба");
    struct CRow {
        const char* Name;
        int Mode;
        std::string Message;
        // How many trap reports the error leaves under "ExecuteReport": one for the plain runtime
        // failure, none for the system error or the lost link.
        int Traps;
        std::string Details;  // under the box
    };
    for (const CRow& row : {CRow{"system", CProbe::SystemError, "Отказ модуля", 0, ""},
                            CRow{"other", CProbe::OtherError, "runtime failure", 1, ""},
                            CRow{"link_lost", CProbe::LinkLost, Except::LinkLostText, 0,
                                 "Ошибка при получении серии измерений\nconnection shutdown"}}) {
        SCOPED_TRACE(row.Name);
        ::Test::CScriptedPrompt prompt;
        CCountingMgr manager;
        CProbe probe;
        probe.Mode = row.Mode;
        // In container mode the error ends inside Execute: the operator gets the box and the
        // caller gets no exception.
        EXPECT_NO_THROW(manager.Execute(9001, false, &probe));
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, row.Message);
        EXPECT_EQ(prompt.Messages[0].Details, row.Details);
        EXPECT_EQ(::Test::TakeTraps("ExecuteReport"), row.Traps);
        if (row.Mode == CProbe::LinkLost) {
            // The report's box said the outage, met by a statement under way: the refresh tick
            // meeting it afterwards adds none.
            EXPECT_FALSE(Helper::ShowErrorBox(std::string(Except::LinkLostText), nullptr)) << "a second box";
            // The pool is one object for the whole process, so the outage is ended here, before
            // the later rows and tests use it.
            DB::CConnectionPool::Instance().LinkRestored();
        }
        Settle();
        EXPECT_TRUE(Containers().empty()) << "the failed report's container is left open";
        EXPECT_EQ(manager.Closed, 1);
        EXPECT_FALSE(ModuleLoaded());
        // Counted again after the close, so a box shown while the container was closing would be
        // noticed too.
        EXPECT_EQ(prompt.Messages.size(), 1u);
        // With the checks above met there is nothing left to close. After a failed check this
        // keeps a leftover container out of the next row.
        for (auto* c : Containers()) c->close();
        Settle();
    }
}

// No Settle is needed here: by the time Execute returns the module has run and been unloaded, with
// no container made.
TEST_F(ReportHost, SynchronousRunGetsNoOwnerAndUnloadsAtOnce) {
    AddReport(9001, "Проба");
    Report::CReportMgr manager;
    CProbe probe;
    manager.Execute(9001, true, &probe);
    EXPECT_EQ(probe.Runs, 1);
    EXPECT_TRUE(probe.OwnerWasNull);
    EXPECT_TRUE(probe.CallbackWasNull);
    EXPECT_TRUE(Containers().empty());
    EXPECT_FALSE(ModuleLoaded());
    EXPECT_EQ(manager.LoadedCount(), 0u);
}

// A log that does not exist yet reads as an empty string, so its size is then 0 and still serves
// as a starting point.
std::string LogText() {
    std::ifstream in(Log::LogFileName());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ReportHost, MissingModuleIsLoggedInBothModes) {
    AddReport(9003, "Нет файла");
    Report::CReportMgr manager;
    // Remembers where the log ends now, so that only lines written after this point are searched
    // and a like message from an earlier test cannot match.
    const size_t before = LogText().size();
    manager.Execute(9003, true, nullptr);
    EXPECT_TRUE(Containers().empty());
    std::string log = LogText().substr(before);
    EXPECT_NE(log.find("[ReportMgr][E]: Не могу загрузить файл отчёта " + std::string(REPORTHOST_MODULE_DIR) +
                       "/Нет файла.rpl"),
              std::string::npos)
        << log;

    manager.Execute(9003, false, nullptr);
    auto containers = Containers();
    ASSERT_EQ(containers.size(), 1u);
    // No module ran to name the report, so the container keeps its initial title and the "being
    // prepared" caption.
    EXPECT_EQ(containers[0]->windowTitle(), "frmReportContainer");
    EXPECT_EQ(containers[0]->Panel1->Caption(), "Идёт подготовка отчёта...");
    EXPECT_EQ(manager.LoadedCount(), 1u);  // an entry with no module until it closes
    containers[0]->close();
    Settle();
    EXPECT_EQ(manager.LoadedCount(), 0u);
}

TEST_F(ReportHost, CatalogueLookupAndModulePath) {
    // After the compiler halves the backslashes the stored name is C:\\old\\Проба, with doubled
    // separators. Only what follows the last one is used, which gives Проба.rpl in the reports
    // folder.
    AddReport(9002, "C:\\\\old\\\\Проба");
    Report::CReportMgr manager;
    CProbe probe;
    // An id asked for before the first load loads the catalogue; folder parts of the name are
    // dropped and the module comes from the reports folder.
    manager.Execute(9002, true, &probe);
    EXPECT_EQ(probe.Runs, 1);
    // An id added after the load is unknown until the catalogue is cleared.
    AddReport(9001, "Проба");
    // Caught by hand instead of with EXPECT_THROW because the text is compared too, its closing
    // carriage return included.
    try {
        manager.Execute(9001, true, &probe);
        ADD_FAILURE() << "no error";
    } catch (const System::Exception& e) {
        EXPECT_STREQ(e.what(), "Не могу получить информацию об отчёте\r");
    }
    EXPECT_EQ(::Test::TakeTraps("CReportMgr::Execute"), 0);  // announced: no trap report
    manager.Clear();
    manager.Execute(9001, true, &probe);
    EXPECT_EQ(probe.Runs, 2);

    // Both kinds of slash count as separators: "a/b\Отчёт" loses "a/b\" and becomes /r/Отчёт.rpl.
    Report::CReport row(1, 0.0, "a/b\\Отчёт", "");
    EXPECT_EQ(Report::ReportFileName("/r", row), "/r/Отчёт.rpl");
    // A relative folder is taken from the executable's folder, not from the current directory.
    Customs::CCustoms::Instance().WriteString("Reports", "ReportDir", "Reports");
    EXPECT_EQ(Report::ReportsFolder(),
              (std::filesystem::path(SystemHelper::ExecutableFolder()) / "Reports").lexically_normal().string());
}

// A gen_id step of 0 reads the generator without moving it, and rdb$database gives exactly one
// row. The locals are destroyed in reverse order, so the query goes before its transaction and the
// transaction before the connection pointer.
long long ReportsVersion() {
    DB::CConnectionPtr c = DB::CConnectionPool::Instance().Connection();
    auto tr = c->ReadTransaction();
    TIBSQL sql(tr->IBTransaction());
    sql.SetSQL(" select gen_id( GEN_REPORTS_TABLE_DATA_VERSION, 0 ) as v from rdb$database ");
    sql.ExecQuery();
    return sql.FieldByName("v").AsInt64();
}

TEST_F(ReportHost, CatalogueRows) {
    Report::CReportMgr manager;
    // An id of -1 asks for a new one. InsertToDB writes the id and version it chose back into this
    // object, which is why both are checked on it below.
    Report::CReport generated(-1, 0.0, "Б отчёт", "Подсказка");
    const long long version = ReportsVersion();
    manager.InsertToDB(&generated);
    EXPECT_GT(ReportsVersion(), version);  // the main window sees the catalogue change
    EXPECT_GT(generated.Id(), 1000);
    EXPECT_GT(static_cast<double>(generated.Version()), 40000.0);
    // A given id is kept. The name of 300 characters comes back as 256, and the kind 257 does not
    // fit in one byte, so a kind cut to 8 bits would come back as 1.
    Report::CReport fixed(505, 0.0, std::string(300, 'x'), "");
    fixed.SetKind(257);
    manager.InsertToDB(&fixed);
    EXPECT_EQ(fixed.Id(), 505);
    EXPECT_FALSE(manager.IsLoaded());
    // The Icon column holds a three-letter kind followed by the picture's bytes. The value 2 in
    // IsInvisible checks that the flag is not tied to 1.
    Exec(" insert into Reports( IDs, Name, IsInvisible, Icon ) values( 7, 'А отчёт', 2, 'ICO' || x'00000100' ) ");
    Exec(" insert into Reports( IDs, Name, Icon ) values( 8, 'В отчёт', 'XYZabc' ) ");
    Exec(" insert into Reports( IDs, Name, Icon ) values( 9, 'Г отчёт', 'IC' ) ");
    // Five rows: the two inserted through the manager and ids 7, 8 and 9.
    ASSERT_EQ(manager.Refresh(), 5);
    std::vector<std::string> names;
    for (auto it = manager.Begin(); it != manager.End(); ++it) names.push_back(it->Name());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // The name made of x's is at index 0, because Latin letters sort before Cyrillic ones in
    // UTF-8; the Cyrillic names follow from index 1.
    EXPECT_EQ(names[1], "А отчёт");
    EXPECT_EQ(names[2], "Б отчёт");
    EXPECT_EQ(manager.ById(505).Name().size(), 256u);
    EXPECT_EQ(manager.ById(505).Kind(), 257);
    EXPECT_TRUE(manager.ById(7).IsInvisible());
    EXPECT_EQ(manager.ById(7).Icon()->Kind, "ICO");
    // The length is given because the bytes begin with zero, where a plain C string would end at
    // once.
    EXPECT_EQ(manager.ById(7).Icon()->Bytes, std::string("\0\0\1\0", 4));
    EXPECT_TRUE(manager.ById(8).Icon()->IsEmpty());
    EXPECT_TRUE(manager.ById(9).Icon()->IsEmpty());
    // An update writes the row and empties the catalogue; a delete leaves the cached row
    // until the next refresh.
    Report::CReport changed = manager.ById(7);
    // The edited report is an object of its own, so it does not depend on the cached rows that
    // UpdateDB empties.
    changed.SetHint("Новая подсказка");
    changed.SetInvisible(false);
    manager.UpdateDB(changed);
    EXPECT_FALSE(manager.IsLoaded());
    // Asking for an id of the emptied catalogue loads it again, so this value comes from the
    // table.
    EXPECT_EQ(manager.ById(7).Hint(), "Новая подсказка");
    EXPECT_FALSE(manager.ById(7).IsInvisible());
    manager.RemoveFromDB(manager.ById(8));
    EXPECT_EQ(manager.ById(8).Id(), 8);
    EXPECT_EQ(manager.Refresh(), 4);
}

}  // namespace

namespace {

TEST_F(ReportHost, AnErrorLeavingExecuteLeavesATrapAndReachesTheCaller) {
    ::Test::CTempFolder folder;
    // The open connections are closed first; one kept to the fixture's database could otherwise
    // serve the query, and the missing file would never be tried.
    DB::CConnectionPool::Instance().CloseAll();
    DB::CConnectionPool::Instance().SetDatabaseName(folder.File("nowhere.fdb"));
    Report::CReportMgr manager;
    EXPECT_THROW(manager.Execute(9001, true, nullptr), System::Exception);
    EXPECT_EQ(::Test::TakeTraps("CReportMgr::Execute"), 1);
    // Points the shared pool back at the fixture's database for the tests that follow. The checks
    // above are EXPECT ones, so this line is reached even when they fail.
    Database().SetUpPool();
}

}  // namespace

#include "station/reporthost/widgets/ReportIcon.h"

#include <QFile>

namespace {

// A picture that cannot be decoded gives a null icon, not an error: bytes that are no PNG, a kind
// that is not known though its bytes are good, and a column shorter than the three-letter kind.
TEST_F(ReportHost, MenuPictureDecodesKnownKinds) {
    QFile png(QString(std::getenv("TORVEL_SOURCE_DIR")) + "/reports/framework/report.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    struct CRow {
        const char* Name;
        std::string Column;
        bool Icon;
    };
    for (const CRow& row : {CRow{"png", "PNG" + bytes.toStdString(), true}, CRow{"bad_bytes", "PNGxyz", false},
                            CRow{"unknown_kind", "GIF" + bytes.toStdString(), false}, CRow{"short", "PN", false}}) {
        SCOPED_TRACE(row.Name);
        Report::CReport report(1, 0.0, "a", "");
        report.SetIconData(row.Column);
        const QIcon icon = Report::IconOf(report);
        EXPECT_EQ(!icon.isNull(), row.Icon);
        if (row.Icon) { EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16)); }
    }
}

}  // namespace

namespace {

// The manager is destroyed with a container still open. Its destructor must free the module's four
// controls itself and then unload, as no events are processed between the end of the block and the
// checks.
TEST_F(ReportHost, AManagerGoingFirstFreesTheModuleControlsBeforeUnloading) {
    AddReport(9001, "Проба");
    CProbe probe;
    {
        Report::CReportMgr manager;
        manager.Execute(9001, false, &probe);
        ASSERT_EQ(Containers().size(), 1u);
    }
    EXPECT_EQ(probe.Destroyed, 4);
    EXPECT_FALSE(ModuleLoaded());
    Settle();  // the container closes without a manager to tell
    EXPECT_TRUE(Containers().empty());
}

}  // namespace

#include "tests/support/NextModal.h"
#include "tests/support/PaintsAfterClose.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace {

// The main window: the series list at its left, the area with six views, the third of them
// active, at its right.
class CSixViews {
public:
    CSixViews() {
        Window.resize(1000, 700);
        auto* layout = new QHBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* series = new QListWidget;
        series->setObjectName("lvSessions");
        series->addItems({"Газель 01.12.26 08:00 - 18:00", "КамАЗ 01.12.26 06:00 - 20:00"});
        // The width is relied on further down: a dialog whose left edge is below 450 stands over
        // this list.
        series->setFixedWidth(450);
        layout->addWidget(series);
        Area = new QMdiArea;
        layout->addWidget(Area);
        for (const char* title :
             {"Заправки и сливы", "Данные измерения", "Карта маршрута", "График топлива", "Стоянки", "Список сеансов"}) {
            auto* view = new QWidget;
            view->setWindowTitle(QString::fromUtf8(title));
            Area->addSubWindow(view)->show();
        }
        Window.show();
        // Index 2 is the third title, "Карта маршрута", which the tests expect to be active again
        // afterwards.
        Area->setActiveSubWindow(Area->subWindowList().at(2));
        // The area is set on the class, not on one container, so containers opened from here on
        // become its subwindows.
        TfrmReportContainer::SetMdiArea(Area);
    }
    // Runs before the members are destroyed, so the containers' class lets go of the area while it
    // still exists and no later test is left with a dangling pointer.
    ~CSixViews() { TfrmReportContainer::SetMdiArea(nullptr); }
    // currentSubWindow still names the view when the main window itself is not the active window,
    // where activeSubWindow would give null.
    std::string Active() const {
        QMdiSubWindow* sub = Area->currentSubWindow();
        return sub ? sub->windowTitle().toStdString() : "(none)";
    }
    QWidget Window;
    // Owned by Window through its layout; this is only a pointer to it.
    QMdiArea* Area = nullptr;
};

// However a report's container ends (its dialog cancelled, the module failing, the operator
// closing it), the view that was active before it opened is the active one again.
TEST_F(ReportHost, AnEndedReportLeavesTheViewActiveBeforeItActive) {
    AddReport(9001, "Проба");
    CSixViews views;
    ASSERT_EQ(views.Active(), "Карта маршрута");
    struct CRow {
        const char* Name;
        int Mode;
        bool OperatorCloses;
    };
    for (const CRow& row : {CRow{"cancelled", CProbe::Cancel, false}, CRow{"failed", CProbe::SystemError, false},
                            CRow{"closed", CProbe::PlaceControls, true}}) {
        SCOPED_TRACE(row.Name);
        ::Test::CScriptedPrompt prompt;
        Report::CReportMgr manager;
        CProbe probe;
        probe.Mode = row.Mode;
        manager.Execute(9001, false, &probe);
        Settle();
        if (row.OperatorCloses) {
            // Six views and the report's own. In the other two rows the container has already
            // closed itself by now.
            ASSERT_EQ(views.Area->subWindowList().size(), 7);
            EXPECT_EQ(views.Active(), "Проба");
            views.Area->activeSubWindow()->close();
            Settle();
        }
        EXPECT_EQ(views.Area->subWindowList().size(), 6);
        EXPECT_EQ(views.Active(), "Карта маршрута");
    }
}

// A report that computes: by the time it computes its rows, the main window was painted again
// where the report's dialog had been (over the series list too, which the report's own window
// does not cover) and the busy cursor stands; the cursor is the ordinary one once the report is
// shown.
TEST_F(ReportHost, AReportComputesUnderTheBusyCursorOnTheRepaintedMainWindow) {
    AddReport(9001, "Проба");
    CSixViews views;
    // The window must be on screen first, and its opening paints done with, or they could be taken
    // for the repaint that the test waits for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&views.Window));
    Settle();
    ::Test::CPaintsAfterClose paints(&views.Window);
    QRect dialogArea;
    ::Test::OnNextModal([&](QWidget& modal) {
        // The watch is set before accept closes the dialog, so that the paints after the close are
        // the ones recorded.
        paints.WatchDialog(&modal);
        // The dialog's frame is turned from screen into main window coordinates and cut to the
        // window, since the window cannot paint what lies outside it.
        dialogArea = QRect(views.Window.mapFromGlobal(modal.frameGeometry().topLeft()), modal.frameGeometry().size())
                         .intersected(views.Window.rect());
        // The dialog is answered from this callback because Execute does not return while the
        // dialog is open.
        static_cast<QDialog&>(modal).accept();
    });
    CProbe probe;
    probe.Mode = CProbe::Build;
    bool paintedBefore = false;
    // Sampled at the moment the module starts computing; read after Execute, the region would also
    // hold later paints and hide a repaint that came too late.
    probe.Computing = [&] { paintedBefore = paints.Painted.contains(dialogArea); };
    Report::CReportMgr manager;
    manager.Execute(9001, false, &probe);
    ASSERT_TRUE(probe.Computed);
    // With an empty area the paint check would prove nothing about the dialog's place.
    ASSERT_FALSE(dialogArea.isEmpty());
    ASSERT_LT(dialogArea.left(), 450) << "the dialog stands over the series list";
    EXPECT_EQ(probe.CursorWhileComputing, Qt::WaitCursor);
    EXPECT_TRUE(paintedBefore) << "of the dialog's place " << (QRegion(dialogArea) - paints.Painted).rectCount()
                               << " rectangles were not painted before the report computed";
    // Null means that every busy cursor set during the run was taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QMdiSubWindow* report = views.Area->currentSubWindow();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "Проба");
    SaveScreenshot(views.Window, "TfrmReportContainer-Probe");
}

}  // namespace
