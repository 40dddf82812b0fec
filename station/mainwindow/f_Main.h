#pragma once
// TfrmMain: TorvelStation's main window. An MDI frame (QMdiArea) with the car list (lvCars),
// the series list (lvSessions), the menus and the tool bar built from the action list
// (ActionList2: QActions carrying the integer property "Tag" of their execute right and the
// text property "Category"). It follows the document and the database's change generators on
// one-shot timers, applies the active user's rights to the actions, builds the reports menu
// from the report catalogue, opens views and dialogs and runs the car and data commands.
//
// Windows of other areas plug in through TfrmMain::Hooks() (views by action tag, dialogs by
// command); a command whose window is not there stays disabled. UI thread only.
#include "foundation/Config/UserViewParams.h"
#include "foundation/Torvel/DocObserverAdapter.h"
#include "platform/system/DateTime.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace Car {
class CCar;
class CCarFilter;
}  // namespace Car
namespace DB {
class CLastChangesCache;
}
namespace GPS {
class CGPSView;
}
namespace Torvel {
class CTorvelDoc;
class TfrmTorvelView;
}  // namespace Torvel

namespace Report {
class CReportMgr;
}
namespace Station {
class CTaskStates;
class CCloseWhileModal;
}  // namespace Station

// Default width of the car and series lists beside the view area (no stored setting yet):
// room for the car list and both columns of the series list, period and receive time.
inline constexpr int kMainListsWidth = 710;
// The car list's default width: a truck's name and its plate side by side.
inline constexpr int kCarsListWidth = 251;

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // The windows of other areas, plugged in by the program (or by tests). Each returns the
    // modal result (1 OK, 2 Cancel, 3 Abort); an unset hook leaves its command disabled.
    struct CHooks {
        // Views by the tag of their action; the factory shows the view in the area.
        struct CView {
            std::string ClassName;
            std::function<Torvel::TfrmTorvelView*(QMdiArea* area)> Create;
            // Views that follow the selected car when asked for again (travel sheets).
            std::function<void(Torvel::TfrmTorvelView* view, int carId)> SetCarId;
        };
        std::map<int, CView> Views;
        // The car dialog works on `car` (in: the car, out: the edited car).
        std::function<int(QWidget* owner, Car::CCar& car)> CarDialog;
        std::function<int(QWidget* owner, Car::CCarFilter& filter)> CarFilterDialog;
        // Period dialog: caption, preset period in from/to; range when min/max are given.
        std::function<int(QWidget* owner, const std::string& caption, System::TDateTime& from, System::TDateTime& to,
                          const System::TDateTime* min, const System::TDateTime* max)>
            PeriodDialog;
        // Import dialog: mode 0 files (the given ones, or chosen), 1 folder, 2 flash card; out: the
        // car and series of the last imported data.
        std::function<int(QWidget* owner, const QStringList& files, int mode, int& carId, int& sessionId)> ImportDialog;
        // Whether a data flash card is present; without one the flash command picks files
        // instead (null: the flash mode is run as asked).
        std::function<bool()> IsDataFlashPresent;
        std::function<int(QWidget*owner)> UsersDialog, AboutDialog, SitesDialog, TravelsDialog, ExportDialog;
        std::function<int(QWidget* owner)> ConfigDialog;
        // Time scheme of the car inside the caller's write transaction; modified: edited.
        std::function<int(QWidget* owner, int carId, bool& modified)> TimeSchemeDialog;
        std::function<int(QWidget*owner, int carId)> ReimportDialog, ReplLoaderDialog, MoveToArcDialog;
        // Tank calibration of the tracker's tank (0, 1); applied: a table was stored.
        std::function<int(QWidget* owner, int trackerId, int tank, bool& applied)> FuelRatioDialog;
        std::function<int(QWidget*owner, int trackerId)> RecalcDialog, DeviceStatsDialog;
        // Deletes the car's stored raw data files of the period (the backup store).
        std::function<void(int carId, const System::TDateTime& from, const System::TDateTime& to)> RemoveBackupFiles;
        // Whether the period frame's "Зафиксировать" is ticked (null: the period is never fixed).
        std::function<bool()> IsPeriodFixed;
        // Makes the period frame of the tool bar (null: the window has none).
        std::function<QWidget*(QWidget* owner)> MakePeriodFrame;
        // Runs a report of the catalogue (null: the window's report manager, in a report container).
        std::function<void(int reportId)> ExecuteReport;
    };
    static CHooks& Hooks();

    // The active user's rights; the default asks the login library.
    struct CRights {
        std::function<void()> Refresh;
        std::function<int()> UserId;
        std::function<bool(int id)> IsAllowExecute;
        std::function<bool(unsigned long bit)> IsAccess;
    };
    static void SetRights(const CRights& rights);  // empty functions: the default
    static CRights& Rights();

    explicit TfrmMain(QWidget* owner = nullptr);
    ~TfrmMain() override;

    // --- frame ---
    void OnDocChanged(unsigned char bits);
    void OnCurrentPointChanged(int pointId, void* sender) {}
    void RefreshAll(bool force);
    void RequestCarsRefresh(int carId, bool runNow);
    void RequestSessionsRefresh(int sessionId);
    void PrepareCloseApp();
    void ShowUserMessage(int userId);
    // What the application's exception handler writes and shows for an exception that reached
    // the event loop. While the link to the database is lost, each kind of error is logged once
    // in that outage, and only the first error of the outage is shown (a click and the timers
    // would each bring a box).
    void GUIExceptionsHandler(const std::string& typeName, const std::string& message);
    // The clock of the user messages (tests).
    void SetClock(std::function<System::TDateTime()> clock);

    // --- car list ---
    Car::CCar SelectedCar();
    void RefreshCarStates(bool force);

    // --- series list ---
    int LastSelectedSessionId() const;
    void ShowSessionsList(bool show);
    // Files dropped on the window, in drop order.
    void DropFiles(const QStringList& files);
    void RunImportDialog(const QStringList& files, int mode);

    // --- rights and reports ---
    void ApplyRights();
    void UpdateReportsMenu();
    QList<QAction*> ActionList2() const { return m_Actions; }
    QAction* ActionByName(const QString& name) const;
    QMenu* ReportsMenu() const { return mnuReports; }
    // Runs the action as a key or shortcut would: only while visible and enabled.
    static bool RunAction(QAction* action);

    // --- views ---
    Torvel::TfrmTorvelView* ShowView(int tag);
    QMdiArea* MdiArea() const { return mdiArea; }

    // --- controls (names as the form has them) ---
    QMdiArea* mdiArea;
    QToolBar* ToolBar2;
    // The period frame's bar beside ToolBar2, on a row of its own when both do not fit; null
    // without a period frame.
    QToolBar* Panel1 = nullptr;
    QWidget* pnlMain;
    QWidget* pnlCars;
    QSplitter* spSessions;
    QTreeWidget* lvCars;
    QTreeWidget* lvSessions;
    QMenu* mnuCar;
    QMenu* mnuData;
    QMenu* mnuGraphs;
    QMenu* mnuProcessing;
    QMenu* mnuReports;
    QMenu* mnuRefs;
    QMenu* mnuSettings;
    QMenu* mnuHelp;
    QMenu* pmCars;
    // The state of the link in the status bar, from an outage's first box until the link is back.
    QLabel* lbLinkState;
    // Says that the user's stored car filter has a pattern that does not compile: the list then
    // follows no filter the user meant.
    QLabel* lbCarFilterState;
    QTimer* tmRefresh;
    QTimer* tmRefreshCars;
    QTimer* tmRefreshSessions;
    QTimer* tmSelectSessionsItemBugFix;
    QTimer* tmCheckObservers;
    QTimer* tmRefreshMessage;
    QAction *actFuelGraph, *actGraphMoto, *actPlanGraph, *actPrint, *actGPSMap, *actShowGasStationGraph,
        *actShowTemperature, *actData, *actLoadData, *actDeleteSession, *actShowEvents, *actLoadFromFlash,
        *actLoadFromDir, *actDeleteData, *actMoveDataToArc, *actDeleteDataFilesFromDB, *actNewCar, *actChangeCar,
        *actDeleteCar, *actTimeScheme, *actFilterCars, *actFuelRatio1, *actFuelRatio2, *actShowTravelSheets,
        *actDeviceStats, *actLoadFromReplServer, *actFindCarByTorvel, *actConfig, *actChangeUsers, *actFuelMoving,
        *actStats, *actStopovers, *actCarTasks, *actShowSitesRef, *actShowTravelsRef, *actShowAbout, *actShowSessions,
        *actExport;

    // For tests and the benchmark.
    bool IsClosing() const { return m_Closing; }
    const std::map<int, System::TDateTime>& ViewedChanges() const { return m_ViewedChanges; }
    struct CCarState {
        bool Online = false, NewData = false, HasReplServers = false, ReplContactRecent = false;
    };
    const std::map<int, CCarState>& CarStates() const { return m_CarStates; }
    int CarsRebuilds() const { return m_CarsRebuilds; }
    Config::CUserViewParams& ViewParams() { return m_ViewParams; }
    void LoadViewParams();
    void SaveViewParams();

public slots:
    // Saves the view settings and closes without asking (message 1025 of the original).
    void CloseOnRequest();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Torvel::CDocObserverAdapter<TfrmMain>;

    void BuildForm();
    void BuildActions();
    void BuildMenus();
    // Every command of the tool bars in view: the period frame goes below the commands when the
    // window is too narrow for both on one row.
    void FitToolBars();
    QAction* MakeAction(const char* name, int tag, const char* category, const char* caption, const char* hint,
                        bool enabled = true);
    // Puts an item with its own caption and hint in place of the action in its menu: the item
    // runs the action and follows its enabled and visible state.
    QAction* ReplaceMenuItem(QMenu* menu, QAction* action, const char* caption, const char* hint);
    bool HasCommand(QAction* action) const;
    void UpdateCommandStates();
    void ApplyMenuVisibility();

    // The link's state in the status bar: lost since the outage's first box, or back.
    void ShowLinkLost(const System::TDateTime& since);
    // The server answers but refuses the seats' login: that, what to do, and when it is asked again.
    void ShowLoginRefused();
    void ShowLinkBack();
    // Any connection of the seat reached the server again after an outage.
    void OnLinkRestored();

    // timers
    void tmRefreshTimer();
    void tmCheckObserversTimer();
    void tmRefreshMessageTimer();
    void tmRefreshCarsTimer();
    void tmRefreshSessionsTimer();
    void tmSelectSessionsItemBugFixTimer();
    // An import's batch is being written on this thread (its dialog pumps the events): what a
    // list would read now includes rows that may yet be rolled back.
    static bool InsideImportBatch();

    // car list
    void lvCarsSelectItem(QTreeWidgetItem* item, bool selected);
    void SelectCarOfRow(QTreeWidgetItem* item, bool selected);
    void UpdateCarActions(bool selected, bool tanker);
    void PaintCarRow(QTreeWidgetItem* item);
    void SetCarShortcuts(bool focused);
    void actNewCarExecute();
    void actChangeCarExecute();
    void actDeleteCarExecute();
    void actFilterCarsExecute();
    void actFindCarByTorvelExecute();
    void WriteCarChangeJournal(const Car::CCar& before, const Car::CCar& after);

    // series list
    bool UpdateSessionItem(QTreeWidgetItem* item, int id, bool arc, const System::TDateTime& from,
                           const System::TDateTime& to, const System::TDateTime& recv);
    void PaintSessionRow(QTreeWidgetItem* item);
    void actDeleteSessionExecute();
    void actShowSessionsExecute();

    // reports
    void actUpdateReportsExecute();
    void RebuildReportsMenu();
    void ExecuteReport(QAction* item);

    // views and dialogs
    void actPrintExecute();
    void MainMenu1Change();
    void actConfigExecute();
    void actChangeUsersExecute();
    void actTimeSchemeExecute();
    void actFuelRatioExecute(QAction* action);
    void actDeviceStatsExecute();
    void pmCarsPopup();
    void RunModal(const std::function<int(QWidget*)>& dialog);

    // data commands
    void actDeleteDataExecute();
    void actDeleteDataFilesFromDBExecute();
    void actMoveDataToArcExecute();
    void actLoadFromReplServerExecute();

    System::TDateTime Now() const;

    Torvel::CDocObserverAdapter<TfrmMain> m_DocObserver;
    Torvel::CTorvelDoc* m_Doc;
    std::unique_ptr<Report::CReportMgr> m_ReportMgr;
    // The last reading of the reports menu failed: its next opening reads it whatever the
    // version says (the failed pass may have taken the version's news).
    bool m_ReportsUnread = false;
    bool m_Closing = false;
    // A close asked while work of the UI thread's own (a report being built) is on the stack:
    // carried out once that work has returned.
    QTimer* m_CloseAfterWork = nullptr;
    bool m_CarsRefreshing = false;
    bool m_SessionsRefreshing = false;
    // A list request is waiting for its timer: refreshes keep the car or series it names.
    bool m_CarsRequested = false;
    bool m_SessionsRequested = false;
    std::unique_ptr<GPS::CGPSView> m_GPSView;
    std::unique_ptr<DB::CLastChangesCache> m_LastChangesCache;
    struct CShownMessage {
        System::TDateTime ShownAt = 0.0;
        int MessageId = 0;
    };
    CShownMessage m_UserMessageShown, m_CommonMessageShown;
    unsigned m_OutageLogged = 0;             // the outage whose errors m_LoggedInOutage holds
    std::set<std::string> m_LoggedInOutage;  // the error kinds logged in that outage
    std::unique_ptr<Station::CTaskStates> m_TasksAlg;
    // The window manager's close asks also while a dialog works.
    std::unique_ptr<Station::CCloseWhileModal> m_CloseWhileModal;
    std::map<int, CCarState> m_CarStates;
    Config::CUserViewParams m_ViewParams;
    std::map<int, System::TDateTime> m_LastChanges;
    std::map<int, System::TDateTime> m_ViewedChanges;
    std::map<int, System::TDateTime> m_LastViewTime;
    std::map<int, System::TDateTime> m_TaskStateTime;
    std::set<int> m_IncompleteTaskCars;
    bool m_TaskIcons = false;
    QList<QAction*> m_Actions;
    std::map<QAction*, QMenu*> m_ActionMenus;
    // Menu items with a caption or hint of their own, by the action each stands for.
    std::map<QAction*, QAction*> m_MenuItems;
    QPointer<QMenu> m_MergedMenu;  // the active view's menu shown in the menu bar
    std::function<System::TDateTime()> m_Clock;
    int m_CarsRebuilds = 0;
};
