// TfrmMain: the form, its actions and menus, the frame's timers, user messages, the exception
// handler and the close sequence.
#include "station/mainwindow/f_Main.h"

#include "station/document/TorvelDoc.h"
#include "station/document/widgets/TorvelView.h"
#include "station/mainwindow/CloseWhileModal.h"
#include "station/mainwindow/StateIcons.h"
#include "station/mainwindow/TaskStates.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/widgets/f_ReportContainer.h"

#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/OutsideReportBuild.h"
#include "foundation/Log/Log.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/geocanvas/GPSView.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/CloseOnSignal.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/ToolBarRows.h"
#include "station/admin/UserMessageParams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <chrono>
#include <utility>

namespace {

// ShowUserMessage loads and saves under this same number. The two calls must agree, or a message
// the user has cancelled would come back.
constexpr int kUserMessageBase = 2300;

// The Tag property starts at 0 and later carries an id for some of the timers: RefreshAll reads
// the requested car from tmRefreshCars and the requested series from tmRefreshSessions. A timer
// started here cannot fire before BuildForm has connected it, since timeouts are delivered by the
// event loop.
QTimer* MakeTimer(QObject* owner, const char* name, int interval, bool enabled) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(interval);
    timer->setProperty("Tag", 0);
    if (enabled) timer->start();
    return timer;
}

}  // namespace

// Created on first use and shared by the whole program. The reference is writable, which is how
// RegisterStationWindows fills it; a hook nobody has set is an empty function and has to be tested
// before the call, as BuildForm does with MakePeriodFrame.
TfrmMain::CHooks& TfrmMain::Hooks() {
    static CHooks hooks;
    return hooks;
}

// Every call fills the functions that are empty with the access warden's answers, so callers need
// no test. A set given to SetRights may therefore be partial: with UserId alone replaced,
// IsAllowExecute still asks the warden's active user. The check is repeated per call because
// SetRights may have put empty functions back.
TfrmMain::CRights& TfrmMain::Rights() {
    static CRights rights;
    if (!rights.Refresh) rights.Refresh = [] { Secure::CAccessWarden::Instance().RefreshActiveUser(); };
    if (!rights.UserId) rights.UserId = [] { return Secure::CAccessWarden::Instance().ActiveUser().Id(); };
    if (!rights.IsAllowExecute)
        rights.IsAllowExecute = [](int id) {
            return Secure::CAccessWarden::Instance().ActiveUser().IsAllowExecute(id);
        };
    if (!rights.IsAccess)
        rights.IsAccess = [](unsigned long bit) {
            return Secure::CAccessWarden::Instance().ActiveUser().IsAccess(bit);
        };
    return rights;
}

void TfrmMain::SetRights(const CRights& rights) {
    // Overwrites the whole set. Functions set earlier do not survive, and those left empty in the
    // argument get their defaults at the next call of Rights().
    Rights() = rights;
}

TfrmMain::TfrmMain(QWidget* owner)
    : QMainWindow(owner),
      m_DocObserver(this),
      m_Doc(&Torvel::CTorvelDoc::Instance()),
      m_ReportMgr(std::make_unique<Report::CReportMgr>()),
      m_GPSView(std::make_unique<GPS::CGPSView>()),
      m_LastChangesCache(std::make_unique<DB::CLastChangesCache>()),
      m_TasksAlg(std::make_unique<Station::CTaskStates>()),
      m_CloseWhileModal(std::make_unique<Station::CCloseWhileModal>(this)) {
    // Comes first because the steps below touch what it creates. Once the observer is attached, a
    // document change can reach RefreshAll, which works with the lists and timers.
    BuildForm();
    m_Doc->Attach(&m_DocObserver);
    m_TasksAlg->Start();
    LoadViewParams();
    ApplyRights();
    MainMenu1Change();  // nothing to print before a view is open
    // The interval is still the 1000 ms given by BuildForm, so the first tick comes after a
    // second. With a period of 30, RefreshAll then finds 30 against 1, sets 30000 ms and goes on
    // at that pace.
    if (Config::CConfigMgr::Instance().RefreshPeriod() > 0) tmRefresh->start();
    // Called directly so that waiting messages appear now and not after the timer's first minute.
    // It may open a message box while the constructor is still running.
    tmRefreshMessageTimer();
    setAcceptDrops(true);
    // A command that meets an outage said already shows its state rather than nothing; any
    // connection of the seat (a worker's as well) that connects again ends it.
    Helper::SetOutageNotice([this](const System::TDateTime& since) { ShowLinkLost(since); });
    // Posted and not handled on the spot: the connection that came back may be a worker's, while
    // OnLinkRestored changes widgets.
    DB::CConnectionPool::Instance().SetRestoredNotice(
        [this] { Helper::PostOutsideReportBuild(this, [this] { OnLinkRestored(); }); });
}

TfrmMain::~TfrmMain() {
    // Both notices hold this window's pointer, so they are removed before anything else is taken
    // down. After a normal close the task thread is already stopped, and the Stop at the end
    // returns at once.
    DB::CConnectionPool::Instance().SetRestoredNotice(nullptr);
    Helper::SetOutageNotice(nullptr);
    tmRefresh->stop();
    m_Doc->Detach(&m_DocObserver);
    m_TasksAlg->Stop();
}

void TfrmMain::BuildForm() {
    setObjectName("frmMain");
    setWindowTitle("Торвел");
    // The views and reports in the area show it as theirs, whoever made the application.
    setWindowIcon(Helper::ProgramIcon("TorvelStation"));
    resize(1200, 800);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    // Report containers open as children of this area, beside the views.
    TfrmReportContainer::SetMdiArea(mdiArea);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    auto* mainLayout = new QHBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    spSessions = new QSplitter(Qt::Horizontal, pnlMain);
    spSessions->setObjectName("spSessions");
    spSessions->setHandleWidth(3);
    mainLayout->addWidget(spSessions);

    pnlCars = new QWidget(spSessions);
    pnlCars->setObjectName("pnlCars");
    auto* carsLayout = new QHBoxLayout(pnlCars);
    carsLayout->setContentsMargins(0, 0, 0, 0);
    lvCars = new QTreeWidget(pnlCars);
    lvCars->setObjectName("lvCars");
    lvCars->setHeaderLabels({"Название", "Примечание"});
    lvCars->setRootIsDecorated(false);
    lvCars->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCars->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCars->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCars->setAllColumnsShowFocus(true);
    lvCars->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both columns whole: a plate is short, and a wide note column pushed it out of the panel.
    lvCars->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvCars->setIconSize(QSize(32, 16));
    carsLayout->addWidget(lvCars);

    lvSessions = new QTreeWidget(spSessions);
    lvSessions->setObjectName("lvSessions");
    lvSessions->setHeaderLabels({"Период измерения", "Время получения данных"});
    lvSessions->setRootIsDecorated(false);
    lvSessions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSessions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSessions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvSessions->setProperty("Tag", 0);

    spSessions->addWidget(pnlCars);
    spSessions->addWidget(lvSessions);
    // The car panel keeps the width it is given and the series list fills the rest, however
    // narrow the operator left either of them.
    spSessions->setStretchFactor(1, 1);
    pnlCars->setMinimumWidth(1);
    lvSessions->setMinimumWidth(1);
    // Wide enough by default for both of the series list's columns in this platform's fonts.
    pnlMain->resize(kMainListsWidth, pnlMain->height());
    pnlCars->resize(kCarsListWidth, pnlCars->height());
    // The handle width is set above, so that car list, handle and series list together come to
    // exactly kMainListsWidth.
    spSessions->setSizes({kCarsListWidth, kMainListsWidth - kCarsListWidth - spSessions->handleWidth()});

    auto* splitter1 = new QSplitter(Qt::Horizontal, this);
    splitter1->setObjectName("Splitter1");
    splitter1->addWidget(pnlMain);
    splitter1->addWidget(mdiArea);
    splitter1->setStretchFactor(1, 1);
    // 1200 repeats the width given to resize at the top of this method; the two numbers belong
    // together.
    splitter1->setSizes({kMainListsWidth, 1200 - kMainListsWidth});
    setCentralWidget(splitter1);

    ToolBar2 = addToolBar("ToolBar2");
    ToolBar2->setObjectName("ToolBar2");
    // Without the hook there is no second tool bar, and FitToolBars, which tests Panel1, has
    // nothing to arrange.
    if (Hooks().MakePeriodFrame) {
        // The document's period, beside the commands; the frame follows the document by itself.
        Panel1 = addToolBar("Panel1");
        Panel1->setObjectName("Panel1");
        Panel1->addWidget(Hooks().MakePeriodFrame(Panel1));
    }
    statusBar()->setObjectName("StatusBar");
    // Beside the hints, as LiveBoard shows its state: a hint never hides it.
    lbLinkState = new QLabel(statusBar());
    lbLinkState->setObjectName("lbLinkState");
    lbLinkState->setStyleSheet("color: #a40000; font-weight: bold;");
    lbLinkState->hide();
    statusBar()->addPermanentWidget(lbLinkState);
    lbCarFilterState = new QLabel(
        "Ошибка в выражении фильтра машин: список машин не соответствует фильтру. Исправьте фильтр "
        "(Машина → Фильтр...)",
        statusBar());
    lbCarFilterState->setObjectName("lbCarFilterState");
    // Copies the look of the link label, which therefore has to be styled first.
    lbCarFilterState->setStyleSheet(lbLinkState->styleSheet());
    // Cut rather than widen the window where it is narrow: the tooltip keeps the whole text.
    lbCarFilterState->setToolTip(lbCarFilterState->text());
    lbCarFilterState->setMinimumWidth(1);
    lbCarFilterState->hide();
    statusBar()->addPermanentWidget(lbCarFilterState);

    // The four timers made with false wait for a request. The 5 ms ones let the current event
    // finish before a list is rebuilt, and several requests made in that time end in one rebuild.
    tmRefresh = MakeTimer(this, "tmRefresh", 1000, false);
    tmRefreshCars = MakeTimer(this, "tmRefreshCars", 5, false);
    tmRefreshSessions = MakeTimer(this, "tmRefreshSessions", 5, false);
    tmSelectSessionsItemBugFix = MakeTimer(this, "tmSelectSessionsItemBugFix", 10, false);
    tmCheckObservers = MakeTimer(this, "tmCheckObservers", 30000, true);
    tmRefreshMessage = MakeTimer(this, "tmRefreshMessage", 60000, true);
    // tmCheckObservers and tmRefreshMessage are left out on purpose: they repeat by themselves,
    // every 30 seconds and every minute. The ones listed fire once per start, so tmRefresh goes on
    // only because RefreshAll or tmRefreshTimer arms it again.
    for (QTimer* oneShot : {tmRefresh, tmRefreshCars, tmRefreshSessions, tmSelectSessionsItemBugFix})
        oneShot->setSingleShot(true);
    connect(tmRefresh, &QTimer::timeout, this, &TfrmMain::tmRefreshTimer);
    connect(tmRefreshCars, &QTimer::timeout, this, &TfrmMain::tmRefreshCarsTimer);
    connect(tmRefreshSessions, &QTimer::timeout, this, &TfrmMain::tmRefreshSessionsTimer);
    connect(tmSelectSessionsItemBugFix, &QTimer::timeout, this, &TfrmMain::tmSelectSessionsItemBugFixTimer);
    connect(tmCheckObservers, &QTimer::timeout, this, &TfrmMain::tmCheckObserversTimer);
    connect(tmRefreshMessage, &QTimer::timeout, this, &TfrmMain::tmRefreshMessageTimer);

    // The actions must exist before the menus are built: BuildMenus takes a null pointer in its
    // lists for a separator.
    BuildActions();
    BuildMenus();

    connect(lvCars, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The list is in single selection mode, so the first item is the whole selection. A
        // cleared selection is reported too, as a null item with false.
        const auto selected = lvCars->selectedItems();
        lvCarsSelectItem(selected.isEmpty() ? nullptr : selected.first(), !selected.isEmpty());
    });
    connect(lvCars, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        pmCarsPopup();
        pmCars->popup(lvCars->viewport()->mapToGlobal(pos));
    });
    connect(lvSessions, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The series list allows several rows, and one gesture can raise a burst of signals. The
        // first starts the 10 ms timer and the others are ignored while it runs, so the burst is
        // handled once, with the final selection; the timer is not restarted, so the handling is
        // not put off either.
        if (!tmSelectSessionsItemBugFix->isActive()) tmSelectSessionsItemBugFix->start();
    });
    // Keeps the print command and the like in step with the active window. The constructor calls
    // the same method once for the empty area, where no activation takes place.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { MainMenu1Change(); });
    lvCars->installEventFilter(this);
    lvSessions->installEventFilter(this);
}

QAction* TfrmMain::MakeAction(const char* name, int tag, const char* category, const char* caption, const char* hint,
                              bool enabled) {
    // Parented to the window, which deletes it. For a view command the tag is the number handed to
    // ShowView; commands that need no number carry 0.
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(name);
    action->setProperty("Tag", tag);
    action->setProperty("Category", QString::fromUtf8(category));
    action->setStatusTip(QString::fromUtf8(hint));
    // An empty hint leaves the status tip empty but lets the tool tip fall back on the caption:
    // actConfig, made with "", shows its caption. The hint is dereferenced, so it may be empty but
    // not null.
    action->setToolTip(QString::fromUtf8(*hint ? hint : caption));
    action->setEnabled(enabled);
    addAction(action);  // shortcuts work anywhere in the window
    // ActionByName and the shortcut loop in BuildActions search this list, so an action made
    // elsewhere would be missed by both.
    m_Actions.append(action);
    return action;
}

QAction* TfrmMain::ReplaceMenuItem(QMenu* menu, QAction* action, const char* caption, const char* hint) {
    auto* item = new QAction(action->icon(), QString::fromUtf8(caption), menu);
    item->setObjectName(action->objectName() + "Item");
    item->setStatusTip(QString::fromUtf8(hint));
    item->setToolTip(QString::fromUtf8(*hint ? hint : caption));
    auto follow = [item, action] {
        item->setEnabled(action->isEnabled());
        item->setVisible(action->isVisible());
        item->setIcon(action->icon());
    };
    follow();
    // The item is the context object, so the connection ends when the item is deleted and the
    // lambda cannot touch it afterwards.
    connect(action, &QAction::changed, item, follow);
    // Goes through the action itself, so the command is connected once, in BuildActions, and a
    // disabled action stays without effect.
    connect(item, &QAction::triggered, action, [action] { action->trigger(); });
    // Inserted before the action is removed: the other way round the position in the menu would be
    // lost and the item would land at the end.
    menu->insertAction(action, item);
    menu->removeAction(action);
    m_MenuItems[item] = action;
    return item;
}

void TfrmMain::BuildActions() {
    // The number is the action's tag. For the commands wired through ShowView below it must match
    // the key under which RegisterStationWindows stores the view, so change the two together. A
    // final false starts the command disabled, for example where it needs a selected car or
    // series.
    actFuelGraph = MakeAction("actFuelGraph", 1, "Графики", "Уровень топлива", "Показать график уровня топлива", false);
    actGraphMoto = MakeAction("actGraphMoto", 2, "Графики", "График моточасов",
                              "Вывести график уровня топлива по моточасам", false);
    actPlanGraph = MakeAction("actPlanGraph", 3, "Графики", "Графики работы", "Показать распределение часов", false);
    actPrint = MakeAction("actPrint", 4, "Графики", "Печать...", "Распечатать активный график");
    actGPSMap = MakeAction("actGPSMap", 5, "Графики", "Карта маршрута", "Показать карту маршрута", false);
    actShowGasStationGraph = MakeAction("actShowGasStationGraph", 6, "Графики", "График заправок бензовозом",
                                        "Показать график заправок бензовозом", false);
    actShowTemperature =
        MakeAction("actShowTemperature", 7, "Графики", "График температуры", "Показать график температуры", false);
    actData = MakeAction("actData", 101, "Данные", "Данные измерения", "Вывести данные измерения", false);
    actLoadData = MakeAction("actLoadData", 102, "Данные", "Загрузить из файла...", "Загрузить данные измерения");
    actDeleteSession = MakeAction("actDeleteSession", 103, "Данные", "Удалить", "Удалить серию измерений", false);
    actShowEvents = MakeAction("actShowEvents", 104, "Данные", "Список событий", "Показать список событий", false);
    actLoadFromFlash =
        MakeAction("actLoadFromFlash", 105, "Данные", "Загрузить с флэш-карты", "Загрузить данные с флэш-карты");
    actLoadFromDir = MakeAction("actLoadFromDir", 107, "Данные", "Загрузить из каталога...", "");
    actDeleteData =
        MakeAction("actDeleteData", 108, "Данные", "Удалить данные за период...", "Удалить данные за выбранный период");
    actMoveDataToArc = MakeAction("actMoveDataToArc", 109, "Данные", "Архив...",
                                  "Перенести данные по машине в архив или взять из архива");
    actDeleteDataFilesFromDB = MakeAction("actDeleteDataFilesFromDB", 110, "Данные", "Удалить данные репликации...",
                                          "Удалить данные репликации за выбранный период");
    actNewCar = MakeAction("actNewCar", 201, "Машина", "Новая...", "Добавить новую машину");
    actChangeCar = MakeAction("actChangeCar", 202, "Машина", "Параметры...", "Изменить параметры машины", false);
    actDeleteCar = MakeAction("actDeleteCar", 203, "Машина", "Удалить", "Удалить машину", false);
    actTimeScheme = MakeAction("actTimeScheme", 204, "Машина", "Временная схема", "Изменить временную схему", false);
    actFilterCars = MakeAction("actFilterCars", 205, "Машина", "Фильтр...", "Установить параметры фильтра машин");
    actFuelRatio1 = MakeAction("actFuelRatio1", 208, "Машина", "Нормировка бака 1", "Вызвать диалог нормировки бака");
    actFuelRatio2 = MakeAction("actFuelRatio2", 209, "Машина", "Нормировка бака 2", "Вызвать диалог нормировки бака");
    actShowTravelSheets =
        MakeAction("actShowTravelSheets", 217, "Машина", "Путевые листы", "Показать список путевых листов", false);
    actDeviceStats = MakeAction("actDeviceStats", 218, "Машина", "Статистика", "Показать статистику соединения");
    actLoadFromReplServer = MakeAction("actLoadFromReplServer", 219, "Машина", "Загрузить данные с сервера...",
                                       "Загрузить данные с сервера репликации", false);
    actFindCarByTorvel =
        MakeAction("actFindCarByTorvel", 220, "Машина", "Найти по Торвелу...", "Найти машину по номеру Торвела");
    actConfig = MakeAction("actConfig", 301, "Настройки", "Общие", "");
    actChangeUsers = MakeAction("actChangeUsers", 302, "Настройки", "Пользователи", "Управление доступом");
    actFuelMoving =
        MakeAction("actFuelMoving", 401, "Обработки", "Заправки и сливы", "Вывести список заправок и сливов", false);
    actStats = MakeAction("actStats", 402, "Обработки", "Статистика", "Показать статистику по машине", false);
    actStopovers = MakeAction("actStopovers", 403, "Обработки", "Остановки", "Показать список остановок", false);
    actCarTasks =
        MakeAction("actCarTasks", 404, "Обработки", "Задания  машине", "Показать список заданий машине", false);
    actShowSitesRef = MakeAction("actShowSitesRef", 701, "Справочники", "Населённые пункты",
                                 "Показать справочник населённых пунктов");
    actShowTravelsRef =
        MakeAction("actShowTravelsRef", 702, "Справочники", "Маршруты", "Показать справочник маршрутов");
    actShowAbout = MakeAction("actShowAbout", 0, "Справка", "О программе...", "");
    actShowSessions = MakeAction("actShowSessions", 0, "", "Серии измерений", "Отображать серии измерений");
    // Hidden at first, and RunAction refuses it while it is hidden. Setting the check mark does
    // not run actShowSessionsExecute, because setChecked emits toggled and the handler listens to
    // triggered.
    actShowSessions->setVisible(false);
    actShowSessions->setCheckable(true);
    actShowSessions->setChecked(true);
    // The export has no place in the form; it is offered in the data menu under the execute
    // right of the archive, the other command that carries data out of the working tables.
    actExport = MakeAction("actExport", 0, "Данные", "Экспорт...", "Выгрузить машины и данные в файл");

    actLoadData->setShortcut(QKeySequence("Ctrl+L"));
    actPrint->setShortcut(QKeySequence("Ctrl+P"));
    actFilterCars->setShortcut(QKeySequence("Ctrl+F"));
    actDeleteData->setShortcut(QKeySequence("Ctrl+Del"));
    for (QAction* a : m_Actions) a->setShortcutContext(Qt::WindowShortcut);

    // Takes the action by value because the connection outlives this method. The tag is read when
    // the command is triggered, not when it is connected.
    auto view = [this](QAction* a) {
        connect(a, &QAction::triggered, this, [this, a] {
            Torvel::TfrmTorvelView* created = ShowView(a->property("Tag").toInt());
            (void)created;
        });
    };
    // Each action listed here has its tag among the keys that RegisterStationWindows fills. Adding
    // a view takes an entry in both places.
    for (QAction* a : {actFuelGraph, actGraphMoto, actPlanGraph, actGPSMap, actShowGasStationGraph, actShowTemperature,
                       actData, actShowEvents, actFuelMoving, actStats, actStopovers, actCarTasks, actShowTravelSheets})
        view(a);
    connect(actPrint, &QAction::triggered, this, &TfrmMain::actPrintExecute);
    connect(actNewCar, &QAction::triggered, this, &TfrmMain::actNewCarExecute);
    connect(actChangeCar, &QAction::triggered, this, &TfrmMain::actChangeCarExecute);
    connect(actDeleteCar, &QAction::triggered, this, &TfrmMain::actDeleteCarExecute);
    connect(actFilterCars, &QAction::triggered, this, &TfrmMain::actFilterCarsExecute);
    connect(actFindCarByTorvel, &QAction::triggered, this, &TfrmMain::actFindCarByTorvelExecute);
    connect(actDeleteSession, &QAction::triggered, this, &TfrmMain::actDeleteSessionExecute);
    connect(actShowSessions, &QAction::triggered, this, &TfrmMain::actShowSessionsExecute);
    connect(actConfig, &QAction::triggered, this, &TfrmMain::actConfigExecute);
    connect(actChangeUsers, &QAction::triggered, this, &TfrmMain::actChangeUsersExecute);
    connect(actTimeScheme, &QAction::triggered, this, &TfrmMain::actTimeSchemeExecute);
    // Both tanks share one handler, which is given the action so that it can tell them apart.
    connect(actFuelRatio1, &QAction::triggered, this, [this] { actFuelRatioExecute(actFuelRatio1); });
    connect(actFuelRatio2, &QAction::triggered, this, [this] { actFuelRatioExecute(actFuelRatio2); });
    connect(actDeviceStats, &QAction::triggered, this, &TfrmMain::actDeviceStatsExecute);
    // The hook is looked up inside the lambda, at the moment of the command, so a hook set after
    // the window was built is used as well.
    connect(actShowAbout, &QAction::triggered, this, [this] { RunModal(Hooks().AboutDialog); });
    connect(actShowSitesRef, &QAction::triggered, this, [this] { RunModal(Hooks().SitesDialog); });
    connect(actShowTravelsRef, &QAction::triggered, this, [this] { RunModal(Hooks().TravelsDialog); });
    connect(actExport, &QAction::triggered, this, [this] { RunModal(Hooks().ExportDialog); });
    // The second argument selects the branch of the import hook: 0 files, 1 a directory, 2 the
    // flash card. The empty list means that no files are preset.
    connect(actLoadData, &QAction::triggered, this, [this] { RunImportDialog({}, 0); });
    connect(actLoadFromDir, &QAction::triggered, this, [this] { RunImportDialog({}, 1); });
    connect(actLoadFromFlash, &QAction::triggered, this, [this] { RunImportDialog({}, 2); });
    connect(actDeleteData, &QAction::triggered, this, &TfrmMain::actDeleteDataExecute);
    connect(actDeleteDataFilesFromDB, &QAction::triggered, this, &TfrmMain::actDeleteDataFilesFromDBExecute);
    connect(actMoveDataToArc, &QAction::triggered, this, &TfrmMain::actMoveDataToArcExecute);
    connect(actLoadFromReplServer, &QAction::triggered, this, &TfrmMain::actLoadFromReplServerExecute);
}

void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // A null pointer in the list becomes a separator. Each action is noted with its menu, and an
    // action placed in two menus keeps the later one: actCarTasks is in the data menu and in the
    // processing menu, and ends up mapped to mnuProcessing.
    auto menu = [&](const char* name, const char* caption, std::initializer_list<QAction*> actions) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        for (QAction* a : actions) {
            if (a) {
                m->addAction(a);
                m_ActionMenus[a] = m;
            } else {
                m->addSeparator();
            }
        }
        return m;
    };
    mnuCar = menu("mnuCar", "&Машина",
                  {actNewCar, actChangeCar, actDeleteCar, actFilterCars, actFindCarByTorvel, nullptr,
                   actLoadFromReplServer, nullptr, actShowTravelSheets});
    mnuData = menu("mnuData", "Данные",
                   {actShowEvents, actData, nullptr, actDeleteSession, actDeleteData, actDeleteDataFilesFromDB, nullptr,
                    actMoveDataToArc, actExport, nullptr, actLoadData, actLoadFromDir, actLoadFromFlash, actCarTasks});
    // Follows the building of the menu, as the replacement needs the action's place in it. In the
    // menu, whose title already names the data, the item reads just "Показать", while the tool bar
    // shows the full caption.
    ReplaceMenuItem(mnuData, actData, "Показать", "Вывести данные измерения");
    ReplaceMenuItem(mnuData, actLoadFromDir, "Загрузить из каталога...", "Загрузить данные измерений с каталога");
    mnuGraphs = menu("mnuGraphs", "Графики",
                     {actFuelGraph, actGraphMoto, actShowTemperature, actPlanGraph, actShowGasStationGraph, actGPSMap});
    mnuProcessing = menu("mnuProcessing", "Обработки", {actFuelMoving, actStopovers, actStats, actCarTasks});
    // Starts empty; the connection below calls actUpdateReportsExecute each time the menu is about
    // to open.
    mnuReports = menu("mnuReports", "&Oтчёты", {});
    mnuRefs = menu("mnuRefs", "Справочники", {actShowSitesRef, actShowTravelsRef});
    mnuSettings = menu("mnuSettings", "Настройки", {actConfig, actChangeUsers});
    mnuHelp = menu("mnuHelp", "Справка", {actShowAbout});
    connect(mnuReports, &QMenu::aboutToShow, this, [this] { actUpdateReportsExecute(); });

    // Shares the action objects with the menu bar, so enabling or hiding a command takes effect in
    // both at once.
    pmCars = new QMenu(this);
    pmCars->setObjectName("pmCars");
    pmCars->addAction(actTimeScheme);
    pmCars->addAction(actFuelRatio1);
    pmCars->addAction(actFuelRatio2);
    pmCars->addAction(actDeviceStats);
    pmCars->addAction(actLoadFromReplServer);
    pmCars->addSeparator();
    pmCars->addAction(actNewCar);
    pmCars->addAction(actDeleteCar);
    pmCars->addAction(actChangeCar);

    // The tool bar's pictures, its captions beside them; the menus show the same pictures.
    actLoadData->setIcon(Helper::ThemeIcon("document-open"));
    actFilterCars->setIcon(Helper::ThemeIcon("edit-find"));
    actFuelGraph->setIcon(Helper::ThemeIcon("", "FuelGraph"));
    // Adwaita's spreadsheet is a pale document at this size, lost beside the others: ours.
    actData->setIcon(Helper::ThemeIcon("", "DataTable"));
    actGPSMap->setIcon(Helper::ThemeIcon("", "Map"));
    actPrint->setIcon(Helper::PrintIcon());
    actShowSessions->setIcon(Helper::ThemeIcon("x-office-calendar"));
    // The car's pop-up menu and the settings menu.
    actNewCar->setIcon(Helper::ThemeIcon("list-add"));
    actChangeCar->setIcon(Helper::ThemeIcon("accessories-text-editor"));
    actDeleteCar->setIcon(Helper::ThemeIcon("edit-delete"));
    actTimeScheme->setIcon(Helper::ThemeIcon("", "TimeScheme"));
    actFuelRatio1->setIcon(Helper::ThemeIcon("", "FuelTank"));
    actFuelRatio2->setIcon(Helper::ThemeIcon("", "FuelTank"));
    actDeviceStats->setIcon(Helper::ThemeIcon("", "DeviceStats"));
    actLoadFromReplServer->setIcon(Helper::ThemeIcon("network-server"));
    actConfig->setIcon(Helper::ThemeIcon("preferences-system"));
    actChangeUsers->setIcon(Helper::ThemeIcon("system-users"));
    // The other commands of the menus, where a picture tells them apart.
    actFindCarByTorvel->setIcon(Helper::ThemeIcon("system-search"));
    actShowTravelSheets->setIcon(Helper::ThemeIcon("", "TravelSheets"));
    actLoadFromDir->setIcon(Helper::ThemeIcon("folder-open"));
    actLoadFromFlash->setIcon(Helper::ThemeIcon("drive-removable-media"));
    actExport->setIcon(Helper::ThemeIcon("document-save-as"));
    actCarTasks->setIcon(Helper::ThemeIcon("task-due"));
    actShowSitesRef->setIcon(Helper::ThemeIcon("", "Site"));
    actShowTravelsRef->setIcon(Helper::ThemeIcon("", "Route"));
    actShowAbout->setIcon(Helper::ThemeIcon("help-about"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar2->setIconSize(QSize(16, 16));
    for (QAction* a : {actLoadData, actFilterCars, actFuelGraph, actData, actGPSMap, actPrint}) ToolBar2->addAction(a);
    ToolBar2->addAction(actShowSessions);
}

QAction* TfrmMain::ActionByName(const QString& name) const {
    for (QAction* a : m_Actions)
        if (a->objectName() == name) return a;
    return nullptr;
}

bool TfrmMain::RunAction(QAction* action) {
    // Accepts null, so the result of ActionByName can be passed straight in. True means that the
    // action was triggered, not that the command did its work.
    if (!action || !action->isVisible() || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

System::TDateTime TfrmMain::Now() const {
    // The replaced clock decides when messages fall due and which time the refused-login text
    // names. SetClock with an empty function brings the system time back.
    return m_Clock ? m_Clock() : Helper::Now();
}

void TfrmMain::SetClock(std::function<System::TDateTime()> clock) {
    m_Clock = std::move(clock);
}

// --- document and refresh ---

void TfrmMain::OnDocChanged(unsigned char bits) {
    // The map view object is replaced by a fresh one when parameters have changed. The refresh
    // below follows every notice, whichever bits it carries.
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_GPSView = std::make_unique<GPS::CGPSView>();
    RefreshAll(false);
}

// Asks for rebuilds of the two lists and leaves them to their timers. A forced refresh requests
// both; otherwise the last-changes cache decides, and the series are looked at only when no car
// rebuild was requested. Finally it adjusts and arms the refresh timer, which makes it the motor
// of the periodic refresh.
void TfrmMain::RefreshAll(bool force) {
    bool carsScheduled = false;
    if (force || m_LastChangesCache->IsCarsChanged()) {
        // A rebuild already asked for (after an import, a car command) keeps the car it names.
        RequestCarsRefresh(m_CarsRequested ? tmRefreshCars->property("Tag").toInt() : SelectedCar().Id(), false);
        carsScheduled = true;
    }
    // Same rule as for the cars: a rebuild still waiting keeps the series it was asked to select,
    // or else the selected one is kept.
    const int sessionId = m_SessionsRequested ? tmRefreshSessions->property("Tag").toInt() : LastSelectedSessionId();
    if (force) {
        RequestSessionsRefresh(sessionId);
    } else if (!carsScheduled && m_LastChangesCache->IsSessionsChanged(m_Doc->DataSessions())) {
        RequestSessionsRefresh(sessionId);
    }
    RefreshCarStates(false);
    // Read anew each time, so a changed setting takes effect at the next refresh without a
    // restart.
    const int period = Config::CConfigMgr::Instance().RefreshPeriod();
    if (period > 0) {
        // Compared first because setInterval on a running QTimer restarts its countdown. Document
        // changes come through here as well, and frequent ones would otherwise push the next tick
        // further and further away.
        if (period != tmRefresh->interval() / 1000) tmRefresh->setInterval(period * 1000);
        if (!tmRefresh->isActive() && !m_Closing) tmRefresh->start();
    } else {
        // A period of 0 or less switches the periodic refresh off; changes of the document still
        // lead here.
        tmRefresh->stop();
    }
}

void TfrmMain::tmRefreshTimer() {
    tmRefresh->stop();
    // Armed again however this tick ends: a refresh that meets a lost link goes on to the event
    // loop's error handler, and the ticks after the reconnect must still come.
    // The period is read here, not while unwinding; a refresh that went through has armed it
    // already.
    struct CRearm {
        TfrmMain* w;
        int period;
        ~CRearm() {
            // Looks at the closing flag when the tick ends, not when it began: the processEvents
            // call below can let a close start in between, and the timer must then stay stopped.
            if (!w->m_Closing && period > 0 && !w->tmRefresh->isActive()) w->tmRefresh->start(period * 1000);
        }
    } rearm{this, Config::CConfigMgr::Instance().RefreshPeriod()};
    // The event loop can run inside a list rebuild, and this tick may have come from there. It is
    // skipped, and the guard above arms the next one.
    if (m_CarsRefreshing || m_SessionsRefreshing) return;
    RefreshAll(false);
    // Reached only when the refresh has thrown nothing. The thread must also have no outage open,
    // or the state would vanish while the link is still down.
    if (DB::CConnectionPool::Instance().ThreadOutage() == 0) ShowLinkBack();
    QCoreApplication::processEvents();
}

void TfrmMain::ShowLinkLost(const System::TDateTime& since) {
    // A refused login is no lost link: the server answers, and waiting does not bring it back.
    if (DB::CConnectionPool::Instance().ThreadLoginRefused() != 0) {
        ShowLoginRefused();
        return;
    }
    // In this format nn stands for the minutes, and 0x2026 is the ellipsis. An outage since
    // 14:05:09 gives the lead followed by "с 14:05:09…".
    const QString state = QString::fromUtf8(Except::LinkLostLead) + QStringLiteral(" с ") +
                          QString::fromStdString(Helper::FormatDateTime("hh:nn:ss", since)) + QChar(0x2026);
    lbLinkState->setText(state);
    lbLinkState->setToolTip(QString::fromUtf8(Except::LinkLostText));
    lbLinkState->show();
}

void TfrmMain::ShowLinkBack() {
    // Ends either state, the lost link and the refused login, since both use this one label.
    lbLinkState->hide();
    lbLinkState->clear();
    lbLinkState->setToolTip({});
}

void TfrmMain::ShowLoginRefused() {
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const std::string user = pool.Login().first;
    // Short enough for the bar beside the hints; the tooltip has the refusal box's words.
    QString state = QStringLiteral("Сервер базы данных не принимает пароль ") + QString::fromStdString(user) +
                    QStringLiteral(" (Настройки → База данных); вход снова ");
    // The refusal is kept for a pause (the server holds refused logins back): until then no
    // command asks again, and the operator is told when the first one will.
    if (const auto left = pool.RefusalLeft()) {
        // Rounded up so that the time shown is never earlier than the end of the pause: at
        // 10:00:00 with 12.3 seconds left it becomes 13 seconds and the text names 10:00:13. Cut
        // to 12, a command given at the named time could still fall into the pause.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(*left).count();
        const System::TDateTime at = Now().Val + Helper::SecondsToDateTime(static_cast<int>(seconds)).Val;
        state += QStringLiteral("по команде после ") + QString::fromStdString(Helper::FormatDateTime("hh:nn:ss", at));
    } else {
        state += QStringLiteral("по следующей команде");
    }
    lbLinkState->setText(state);
    lbLinkState->setToolTip(QString::fromStdString(DB::LoginRefusedText(user)));
    lbLinkState->show();
}

void TfrmMain::OnLinkRestored() {
    // The state goes away even while the window is closing; the car list is requested again only
    // when it is not.
    ShowLinkBack();
    // A car another seat stored meanwhile moved the cars version before its batch committed,
    // and the move after the commit can have been lost with the link (its queue closed before
    // the link came back): a list read in between would never show the car.
    if (!m_Closing)
        RequestCarsRefresh(m_CarsRequested ? tmRefreshCars->property("Tag").toInt() : SelectedCar().Id(), false);
}

void TfrmMain::tmCheckObserversTimer() {
    // During the close the views are being taken down, so there is nothing left to check.
    if (m_Closing) return;
    for (QMdiSubWindow* window : mdiArea->subWindowList())
        if (auto* view = qobject_cast<Torvel::TfrmTorvelView*>(window->widget())) view->AssertAttached();
}

void TfrmMain::tmRefreshMessageTimer() {
    // The user's own message comes first, then the one stored under -2, which is remembered
    // separately as the common message. Each box is modal, so the second appears after the first
    // is answered.
    ShowUserMessage(Rights().UserId());
    ShowUserMessage(-2);
}

// Shows one stored message when it is due. A new id is due at once. Period 1 means once per run of
// the program. A larger period counts minutes: with 30, the message returns when more than 1800
// seconds have passed since it was last shown, at the next one-minute tick. Zero or a negative
// period shows nothing.
void TfrmMain::ShowUserMessage(int userId) {
    Secure::CUserMessageParams params;
    params.RestoreState(Config::CConfigMgr::Instance().UserParams(userId, kUserMessageBase));
    CShownMessage& shown = userId == -2 ? m_CommonMessageShown : m_UserMessageShown;
    if (params.Period() <= 0) return;
    const System::TDateTime now = Now();
    const bool due =
        params.Id() != shown.MessageId || (params.Period() == 1 && static_cast<long long>(shown.ShownAt.Val) == 0) ||
        (params.Period() > 1 && shown.ShownAt.Val + Helper::SecondsToDateTime(params.Period() * 60).Val < now.Val);
    if (!due) return;
    // Noted before the box opens. The box runs its own event loop, in which the one-minute timer
    // goes on ticking, and the same message would otherwise fall due again under the open box.
    shown.ShownAt = now;
    shown.MessageId = params.Id();
    if (Helper::MessageBox(params.Message(), "Сообщение пользователю", Helper::MB_OKCANCEL, this) == Helper::IDCANCEL) {
        // Copied before the change, so that the save receives both the new state and the one it
        // was loaded with.
        const Secure::CUserMessageParams previous = params;
        // Cancel keeps the text but negates the period: 30 becomes -30, and the test for a period
        // of 0 or less then holds the message back in later runs too. OK changes nothing, and the
        // message returns by its period.
        params.SetMessage(params.Message(), -params.Period());
        Config::CConfigMgr::Instance().SaveUserParams(userId, kUserMessageBase, params, &previous);
    }
}

void TfrmMain::GUIExceptionsHandler(const std::string& typeName, const std::string& message) {
    const std::string version = Version::CFileVersion().StringValue("FileVersion");
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    const unsigned outage = pool.ThreadOutage();
    // The refresh tick meets an outage's error again every period, and each command meets it
    // anew with its own description: each of its kinds (the box's words: the lost link, the
    // refused login, whatever the command and the engine's words of the moment) is logged once
    // per outage, whoever met it.
    if (outage != m_OutageLogged) {
        // The remembered texts belong to one outage. Another number, including the 0 after its
        // end, starts an empty set.
        m_OutageLogged = outage;
        m_LoggedInOutage.clear();
    }
    const Except::CBoxParts parts = Except::SplitBoxText(message);
    // Outside an outage every error is logged. Within one, insert reports true for a new text
    // alone: when two commands fail with the same box text, the first is logged and the second is
    // not.
    if (outage == 0 || m_LoggedInOutage.insert(parts.Text).second) {
        Log::WriteToLog("%s: ExcMessage: %s, ExceptAddress: %x, ExceptCode: %02X, Object: %s, ModuleVersion: %s",
                        "TfrmMain::GUIExceptionsHandler", Except::LogText(message).c_str(), 0u, 0u, typeName.c_str(),
                        version.c_str());
        Log::WriteToLog("%s", "");
    }
    // The limit above concerns the log; the error is handed to the box each time.
    Helper::ShowErrorBox(message, this);
}

// --- tool bars ---

void TfrmMain::FitToolBars() {
    if (Panel1) Helper::FitToolBarRows(*this, {ToolBar2, Panel1}, width());
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    // In a resize event width() already gives the new width, so the bars are fitted to it before
    // the base class handles the event.
    FitToolBars();
    QMainWindow::resizeEvent(event);
}

// --- close ---

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close passes here in two ways. The user's first attempt is asked about and then prepared.
    // When CloseOnRequest has already prepared it, m_Closing is set and the question is left out,
    // so a requested close does not wait for an answer.
    if (!m_Closing) {
        const int answer = Helper::MessageBox("Вы уверены, что хотите закрыть TorvelViewer?", "Закрыть программу",
                                              Helper::MB_YESNO | Helper::MB_ICONQUESTION, this);
        if (answer != Helper::IDYES) {
            event->ignore();
            return;
        }
        // Windows must not be deleted under work that is still on the stack. This event is
        // refused, and CloseOnRequest sends a new one when the work has returned.
        if (SystemHelper::InForegroundWork()) {
            event->ignore();
            CloseOnRequest();
            return;
        }
        PrepareCloseApp();
    } else if (SystemHelper::InForegroundWork()) {
        event->ignore();  // the close follows the work
        return;
    }
    // The views are closed by now; what is left of them goes before the window.
    for (QMdiSubWindow* window : mdiArea->subWindowList()) {
        // The list is a snapshot, so deleting a window does not disturb the loop. Deleting a
        // sub-window takes it out of the area and destroys the view in it.
        delete window;
        QCoreApplication::processEvents();
    }
    event->accept();
}

void TfrmMain::PrepareCloseApp() {
    // Set before anything is stopped: RefreshAll and the guard in tmRefreshTimer test it and no
    // longer arm the timer, even if closing a view causes another refresh.
    m_Closing = true;
    // From here the program has the end's bound to stop its workers and detach.
    SystemHelper::BeginEnd();
    // A dialog's long task (the archive move, the recalculation) stops at its next step, as its
    // Cancel makes it; the dialogs that opened it (a car's) are cancelled in turn.
    Helper::CancelModalDialogs();
    // An exception in one of these steps is logged and shown but goes no further, so the caller
    // carries on with the close.
    try {
        tmRefresh->stop();
        m_TasksAlg->Stop();
        const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
        // The list is in order of creation, so the views are closed from the latest to the first.
        // They get a regular close here; closeEvent deletes those that remain.
        for (int i = windows.size() - 1; i >= 0; --i) windows[i]->close();
        SaveViewParams();
    } catch (const std::exception& e) {
        Log::WriteToLog("%s: %s", "TfrmMain::PrepareCloseApp", Except::LogText(e.what()).c_str());
        Helper::ShowErrorBox(Except::BoxText(e), this, Helper::MB_OK);
    }
}

void TfrmMain::CloseOnRequest() {
    // The work on the stack builds in windows that the close deletes: it stops at its next step
    // as the end has begun, and the close is carried out once it has returned. A dialog it holds
    // open (a report's period dialog, a dialog that computes) is cancelled so that it returns.
    if (SystemHelper::InForegroundWork()) {
        // Set already while waiting, so that a close event arriving meanwhile asks no question and
        // is refused until the work is done.
        m_Closing = true;
        SystemHelper::BeginEnd();
        Helper::CancelModalDialogs();
        // Created once and kept. A further request during the same work starts this timer again
        // and adds no second one.
        if (!m_CloseAfterWork) {
            m_CloseAfterWork = new QTimer(this);
            m_CloseAfterWork->setInterval(20);
            Helper::RunsUnderForegroundWork(m_CloseAfterWork);
            connect(m_CloseAfterWork, &QTimer::timeout, this, [this] {
                // Ticks that find the work still running do nothing. The first one after it stops
                // the timer and calls CloseOnRequest again, which now passes the test at its top
                // and closes the window.
                if (SystemHelper::InForegroundWork()) return;
                m_CloseAfterWork->stop();
                CloseOnRequest();
            });
        }
        m_CloseAfterWork->start();
        return;
    }
    PrepareCloseApp();
    // Leads to closeEvent with m_Closing set, so the window goes without the question.
    close();
}

// --- dropped files ---

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only after the drag has been accepted here, so anything without URLs,
    // such as plain text, is turned away at this point.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    QStringList files;
    // URLs that do not name a local file are passed over. If none remains, the drop is still
    // accepted but no import starts.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->acceptProposedAction();
    if (!files.isEmpty()) DropFiles(files);
}
