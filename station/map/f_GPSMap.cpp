// The map window: form, document reactions, maps list, trip segments, printing.
#include "station/map/f_GPSMap.h"

#include "calccore/algorithms/SpeedLimiterAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/geocanvas/MapsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/ToolBarRows.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

// The position in this table is the row in cbAnimationColor, which BuildForm fills with fifteen
// items; the two sizes have to change together. Red is in the low byte, so 0x0000FF is red and
// 0xFF0000 is blue.
const std::array<int, 15> TfrmGPSMap::PlaybackColors = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF,
                                                        0x00FF00, 0xFFFF00, 0xFF00FF, 0x000080, 0x800000,
                                                        0x008080, 0x800080, 0xC0C0C0, 0x808000, 0xFFFFFF};

namespace {

// Unpacks red from the lowest byte, then green, then blue, the reverse of the usual RRGGBB
// reading: 0x000080 gives QColor(128, 0, 0).
QColor FromWinColor(int color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Paints each colour box item as a plain swatch of its playback colour, no text.
class CColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class is not called, so neither the item's number nor a selection highlight is
    // drawn. One pixel is left free on each side to part neighbouring swatches; a row outside the
    // table stays unpainted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.row();
        if (i >= 0 && i < static_cast<int>(TfrmGPSMap::PlaybackColors.size()))
            painter->fillRect(option.rect.adjusted(1, 1, -1, -1), FromWinColor(TfrmGPSMap::PlaybackColors[i]));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(40, 16); }
};

// The closed colour box shows its swatch only.
class CColorCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The base class paints the frame, the arrow and the item's number first, and the swatch then
    // covers the number. With a width of 60 it spans 34 pixels from x = 4, leaving 22 at the right
    // for the arrow.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter p(this);
        const int i = currentIndex();
        if (i >= 0 && i < static_cast<int>(TfrmGPSMap::PlaybackColors.size()))
            p.fillRect(QRect(4, 4, width() - 26, height() - 8), FromWinColor(TfrmGPSMap::PlaybackColors[i]));
    }
};

QPixmap CarPicture() {
    QPixmap pixmap(26, 12);
    // A new pixmap has undefined content, so it is cleared before the car is drawn on it. The size
    // is the one BuildForm gives imgCar.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(220, 30, 30));
    p.drawRoundedRect(QRectF(1, 2, 23, 7), 2, 2);
    p.setBrush(QColor(170, 210, 255));
    p.drawRect(QRectF(14, 3, 5, 5));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(4, 7, 4, 4));
    p.drawEllipse(QRectF(17, 7, 4, 4));
    return pixmap;
}

}  // namespace

// The order matters: the buttons of BuildForm take their actions from BuildActions, and the view
// control needs the picture and scroll bars made by BuildForm. The settings and lists follow once
// the view can accept a map.
TfrmGPSMap::TfrmGPSMap(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc), m_ViewParams() {
    setObjectName("frmGPSMap");
    SetCaption(QString::fromUtf8("Карта маршрута"));
    resize(843, 444);
    BuildActions();
    BuildForm();
    m_MapView = std::make_unique<GPS::CMapViewControl>(this, GPSImage, sbX, sbY);
    m_MapView->MouseMoveEvent = [this](GPS::CMapViewControl&) { OnMapMouseMove(); };
    m_MapView->MouseUpEvent = [this](GPS::CMapViewControl&, int button) { OnMapMouseUp(button); };
    m_MapView->DblClickEvent = [this](GPS::CMapViewControl&) { OnMapDblClick(); };
    m_MapView->DrawEvent = [this](GPS::CMapViewControl&) { OnMapDraw(); };
    m_MapView->PointsEvent = [this](GPS::CMapViewControl&, Device::CDataSession& points) { OnMapGetPoints(points); };
    m_MapView->MouseDownEvent = [this](GPS::CMapViewControl&, int button) { OnMapMouseDown(button); };
    m_MapView->SetOwnerDrawsLabels(true);
    // The form looks at the picture's events before the view control takes the mouse ones.
    GPSImage->removeEventFilter(this);
    // Qt runs the filter installed last first, so removing and installing again moves the form
    // ahead of filters added since BuildForm.
    GPSImage->installEventFilter(this);

    // m_MapIds is still empty here, so this call sets the map but leaves the map box alone; the
    // box is filled by RefreshMapsList below.
    LoadCarMap();
    LoadSettings();
    // Id 0 means that no series is open. RefreshView compares against this id to tell a new series
    // from a refresh of the same one.
    m_SessionId = Doc().DataSession() ? Doc().DataSession()->Id() : 0;
    FillSegmentList(false);
    m_CarMapId = Config::CConfigMgr::Instance().CarMapId(Doc().CarId(), 0);
    // 0 is replaced by 100, as in DocChanged. When a refill finds no map with that id,
    // RefreshMapsList falls back to the first row.
    if (m_CarMapId == 0) m_CarMapId = 100;
    RefreshMapsList(m_CarMapId, true);
    // Called by hand, because choosing a row from code does not emit `activated`, the signal the
    // box is connected through. It stores the choice for the car, loads the map and fits the
    // route.
    cbMapsChange();
    // Needs the map loaded just above; without one SelectPoint does nothing.
    SelectPoint(Doc().CurrentPoint());
    if (QMdiSubWindow* frame = SubWindow())
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() | Qt::WindowMaximized);
    CalcOverspeeds();
    // cbMapsChange fitted the route before the window was set to maximised, so it is fitted again
    // for the new state.
    FitToRoute(Doc().DataSession());
    if (m_Tracking) FollowCar(true);
    m_Constructed = true;
}

TfrmGPSMap::~TfrmGPSMap() {
    // The view's timers must not call back into a half-destroyed form.
    if (m_MapView) {
        m_MapView->DrawEvent = nullptr;
        m_MapView->MouseMoveEvent = nullptr;
    }
}

// Creates the commands as children of the form, with their start states, icons and slots. It has
// to run before BuildForm, which hands these actions to the buttons.
void TfrmGPSMap::BuildActions() {
    auto make = [this](const char* name, const char* caption, const char* hint, const char* category = "") {
        QAction* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(name);
        action->setToolTip(QString::fromUtf8(hint));
        action->setStatusTip(QString::fromUtf8(hint));
        action->setProperty("category", QString::fromUtf8(category));
        // A shortcut works through a widget that holds its action. The drawing buttons do not take
        // theirs as a default action, so without this line Insert would not reach actAddSpeedLine.
        addAction(action);
        return action;
    };
    actZoomIn = make("actZoomIn", "Приблизить карту", "Приблизить карту");
    actZoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    actZoomOut = make("actZoomOut", "Отдалить карту", "Отдалить карту");
    actZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    actFitToPage = make("actFitToPage", "actFitToPage", "Подогнать масштаб под маршрут");
    actShowLength = make("actShowLength", "Измеритель расстояний", "Измерить расстояние");
    actShowSites = make("actShowSites", "Адрес", "Показать точки адресов");
    actShowAnimation = make("actShowAnimation", "Анимация", "Панель анимации");
    actPlay = make("actPlay", "", "Начать воспроизведение", "Анимация");
    actPause = make("actPause", "", "Приостановить воспроизведение", "Анимация");
    // Play and pause share one place on the panel; AddPanelButton makes the button follow the
    // action's visibility, so pause starts hidden.
    actPause->setVisible(false);
    actStop = make("actStop", "", "Остановить воспроизведение", "Анимация");
    actAddImpose = make("actAddImpose", "Наложить этот маршрут", "Накладывать этот маршрут на все остальные маршруты");
    actClearImposes = make("actClearImposes", "Не накладывать ничего", "Очистить список накладываемых маршрутов");
    actArrow = make("actArrow", "Слежение", "Включить слежение за машиной");
    actAddSite = make("actAddSite", "", "Добавить зону адреса", "Адреса");
    actChangeSite = make("actChangeSite", "", "Изменить выделенный адрес", "Адреса");
    actChangeSite->setEnabled(false);
    actRemoveSite = make("actRemoveSite", "", "Удалить выделенный адрес", "Адреса");
    actRemoveSite->setEnabled(false);
    actShowTasks = make("actShowTasks", "Задания", "Показать задания машине");
    actAddTask = make("actAddTask", "", "Добавить задание машине", "Задания");
    actChangeTask = make("actChangeTask", "", "Изменить задание машине", "Задания");
    actChangeTask->setEnabled(false);
    actDeleteTask = make("actDeleteTask", "", "Удалить задание для машины", "Задания");
    actDeleteTask->setEnabled(false);
    actShowSpeedLimits = make("actShowSpeedLimits", "Ограничения скорости", "Показать ограничения по скорости");
    actAddSpeedLine = make("actAddSpeedLine", "", "Добавить линию ограничения скорости", "Ограничение скорости");
    actAddSpeedLine->setShortcut(QKeySequence(Qt::Key_Insert));
    actChangeSpeedParams =
        make("actChangeSpeedParams", "", "Изменить параметры ограничения скорости", "Ограничение скорости");
    actChangeSpeedParams->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // A disabled action does not react to its shortcut either, so Return and Enter do nothing here
    // until the action is enabled.
    actChangeSpeedParams->setEnabled(false);
    actDelSpeedLimits = make("actDelSpeedLimits", "", "Удалить ограничение скорости", "Ограничение скорости");
    actDelSpeedLimits->setShortcut(QKeySequence(Qt::Key_Delete));
    actDelSpeedLimits->setEnabled(false);
    // Adwaita's zoom, clear and playback pictures are too pale to read at tool bar size: ours.
    actZoomIn->setIcon(Helper::ThemeIcon("", "ZoomIn"));
    actZoomOut->setIcon(Helper::ThemeIcon("", "ZoomOut"));
    actFitToPage->setIcon(Helper::ThemeIcon("", "ZoomFit"));
    actShowLength->setIcon(Helper::ThemeIcon("", "Measure"));
    actShowSites->setIcon(Helper::ThemeIcon("", "Site"));
    actShowSpeedLimits->setIcon(Helper::ThemeIcon("", "SpeedLimit"));
    actShowTasks->setIcon(Helper::ThemeIcon("task-due"));
    actAddImpose->setIcon(Helper::ThemeIcon("", "Impose"));
    actClearImposes->setIcon(Helper::ThemeIcon("", "ClearImposes"));
    actShowAnimation->setIcon(Helper::ThemeIcon("", "Play"));
    actArrow->setIcon(Helper::ThemeIcon("", "Follow"));
    actPlay->setIcon(Helper::ThemeIcon("", "Play"));
    actPause->setIcon(Helper::ThemeIcon("", "Pause"));
    actStop->setIcon(Helper::ThemeIcon("", "Stop"));
    for (QAction* add : {actAddSite, actAddTask, actAddSpeedLine}) add->setIcon(Helper::ThemeIcon("list-add"));
    for (QAction* change : {actChangeSite, actChangeTask, actChangeSpeedParams})
        change->setIcon(Helper::ThemeIcon("accessories-text-editor"));
    for (QAction* remove : {actRemoveSite, actDeleteTask, actDelSpeedLimits})
        remove->setIcon(Helper::ThemeIcon("edit-delete"));
    // Buttons that stay down with their state.
    for (QAction* a :
         {actShowLength, actShowSites, actShowTasks, actShowSpeedLimits, actShowAnimation, actArrow, actPause})
        a->setCheckable(true);

    // `triggered` comes from a user's click, a shortcut or trigger(), but not from setChecked.
    // Code can therefore set a button's down state without running its command.
    connect(actZoomIn, &QAction::triggered, this, &TfrmGPSMap::tbZoomInClick);
    connect(actZoomOut, &QAction::triggered, this, &TfrmGPSMap::tbZoomOutClick);
    connect(actFitToPage, &QAction::triggered, this, &TfrmGPSMap::actFitToPageExecute);
    connect(actShowLength, &QAction::triggered, this, &TfrmGPSMap::actShowLengthExecute);
    connect(actShowSites, &QAction::triggered, this, &TfrmGPSMap::actShowSitesExecute);
    connect(actShowAnimation, &QAction::triggered, this, &TfrmGPSMap::actShowAnimationExecute);
    connect(actPlay, &QAction::triggered, this, &TfrmGPSMap::actPlayExecute);
    connect(actPause, &QAction::triggered, this, &TfrmGPSMap::actPauseExecute);
    connect(actStop, &QAction::triggered, this, &TfrmGPSMap::actStopExecute);
    connect(actAddImpose, &QAction::triggered, this, &TfrmGPSMap::actAddImposeExecute);
    connect(actClearImposes, &QAction::triggered, this, &TfrmGPSMap::actClearImposesExecute);
    connect(actArrow, &QAction::triggered, this, &TfrmGPSMap::actArrowExecute);
    connect(actAddSite, &QAction::triggered, this, &TfrmGPSMap::actAddSiteExecute);
    connect(actChangeSite, &QAction::triggered, this, &TfrmGPSMap::actChangeSiteExecute);
    connect(actRemoveSite, &QAction::triggered, this, &TfrmGPSMap::actRemoveSiteExecute);
    connect(actShowTasks, &QAction::triggered, this, &TfrmGPSMap::actShowTasksExecute);
    connect(actAddTask, &QAction::triggered, this, &TfrmGPSMap::actAddTaskExecute);
    connect(actChangeTask, &QAction::triggered, this, &TfrmGPSMap::actChangeTaskExecute);
    connect(actDeleteTask, &QAction::triggered, this, &TfrmGPSMap::actDeleteTaskExecute);
    connect(actShowSpeedLimits, &QAction::triggered, this, &TfrmGPSMap::actShowSpeedLimitsExecute);
    connect(actAddSpeedLine, &QAction::triggered, this, &TfrmGPSMap::actAddSpeedLineExecute);
    connect(actChangeSpeedParams, &QAction::triggered, this, &TfrmGPSMap::actChangeSpeedParamsExecute);
    connect(actDelSpeedLimits, &QAction::triggered, this, &TfrmGPSMap::actDelSpeedLimitsExecute);
}

QToolButton* TfrmGPSMap::AddToolButton(QToolBar* bar, QAction* action, const char* name) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    // The default action supplies the button's icon, hint, checked and enabled state and keeps
    // them current, so these are changed on the action and not on the button.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}

QToolButton* TfrmGPSMap::AddPanelButton(QWidget* panel, QAction* action, const char* name, bool drawing) {
    // A button made from an action takes the action's text and icon again at every change of
    // the action (its hint, its state, its visibility): the picture lives in the action's icon,
    // or the button would go blank at the first change.
    auto* button = new QToolButton(panel);
    // `drawing` chooses between two kinds of button: one with its own down state that merely
    // triggers the action, and one that mirrors the action completely. The panel must already have
    // its layout, as makePanel gives it.
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (drawing) {
        // The drawing buttons keep their own down state; the action (and its shortcut) reads it.
        button->setToolTip(action->toolTip());
        button->setIcon(action->icon());
        button->setCheckable(true);
        // A checkable button changes its state before it emits `clicked`, so the action's slot
        // sees the new state. A shortcut triggers the action without pressing the button.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        // Reports later changes only; the state at this moment is not copied. The three actions
        // used this way start enabled, as a new button does.
        connect(action, &QAction::enabledChanged, button, &QToolButton::setEnabled);
    } else {
        button->setDefaultAction(action);
    }
    // A button made from an action stays shown when the action is hidden (and, hidden, the
    // action is disabled too); buttons that share a place (play and pause) follow it.
    button->setVisible(action->isVisible());
    // The button is the context object, so the connection ends with it and the lambda cannot run
    // on a deleted button.
    connect(action, &QAction::visibleChanged, button, [button, action] { button->setVisible(action->isVisible()); });
    panel->layout()->addWidget(button);
    return button;
}

// Stacks the form from top to bottom: the command bars with the hidden panels beneath them, the
// map with its scroll bars, and the status bar. Map overlays and the playback timer come last. The
// event handlers stay silent during construction through flags or through the order of the
// connections.
void TfrmGPSMap::BuildForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName("CoolBar1");
    auto* bands = new QVBoxLayout(CoolBar1);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    // The bars' rows as the main window lays its own out: the zoom, the layers' commands, the
    // route's segments and the map side by side, each on the next row where the window is too
    // narrow for it (a window beside the main window's lists is a third of the screen).
    BarRows = new QMainWindow(CoolBar1);
    BarRows->setObjectName("BarRows");
    // A QMainWindow makes itself a top-level window by default; this flag turns it into an
    // ordinary child inside the layout.
    BarRows->setWindowFlags(Qt::Widget);
    // Fixed in height, so the bars take just the rows they need and the rest goes to the map.
    BarRows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bands->addWidget(BarRows);
    auto makeBar = [this](const char* name) {
        QToolBar* bar = BarRows->addToolBar(QString::fromLatin1(name));
        bar->setObjectName(name);
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setMinimumHeight(23);
        // The pictures at the theme's small size: at the style's larger icon size the map choice
        // went behind the overflow button of a window maximised on the usual screen.
        bar->setIconSize(QSize(16, 16));
        return bar;
    };
    ToolBar1 = makeBar("ToolBar1");
    ToolBar2 = makeBar("ToolBar2");
    ToolBar3 = makeBar("ToolBar3");
    ToolBar4 = makeBar("ToolBar4");

    tbZoomIn = AddToolButton(ToolBar1, actZoomIn, "tbZoomIn");
    cbScale = new QComboBox(ToolBar1);
    cbScale->setObjectName("cbScale");
    cbScale->setEditable(true);
    // A scale typed by the operator and confirmed with Enter must not become a new entry of the
    // list.
    cbScale->setInsertPolicy(QComboBox::NoInsert);
    for (const char* s : {"10 м",   "15 м",   "20 м",   "30 м",    "50 м",    "70 м",    "100 м",  "150 м",  "200 м",
                          "300 м",  "500 м",  "700 м",  "1 км",    "1,5 км",  "2 км",    "3 км",   "5 км",   "7 км",
                          "10 км",  "15 км",  "20 км",  "30 км",   "50 км",   "70 км",   "100 км", "150 км", "200 км",
                          "300 км", "500 км", "700 км", "1000 км", "1500 км", "2000 км", "3000 км"})
        cbScale->addItem(QString::fromUtf8(s));
    ToolBar1->addWidget(cbScale);
    // The signal fires for typing and for text set by code alike, so m_SettingScaleText silences
    // the handler while code writes the scale. Connecting after the list is filled keeps the first
    // item from counting as a choice.
    connect(cbScale, &QComboBox::currentTextChanged, this, [this] {
        if (!m_SettingScaleText) cbScaleChange();
    });
    cbScale->lineEdit()->installEventFilter(this);
    FitScaleBox(cbScale->currentText());
    tbZoomOut = AddToolButton(ToolBar1, actZoomOut, "tbZoomOut");
    ToolButton1 = AddToolButton(ToolBar1, actFitToPage, "ToolButton1");
    ToolButton1->setText(QString::fromUtf8("⤢"));
    tbLength = AddToolButton(ToolBar2, actShowLength, "tbLength");
    tbSites = AddToolButton(ToolBar2, actShowSites, "tbSites");
    tbSpeedLimits = AddToolButton(ToolBar2, actShowSpeedLimits, "tbSpeedLimits");
    tbTasks = AddToolButton(ToolBar2, actShowTasks, "tbTasks");
    tmAddImpose = AddToolButton(ToolBar2, actAddImpose, "tmAddImpose");
    tbClearImposes = AddToolButton(ToolBar2, actClearImposes, "tbClearImposes");
    tbShowAnimation = AddToolButton(ToolBar2, actShowAnimation, "tbShowAnimation");
    tbArrow = AddToolButton(ToolBar2, actArrow, "tbArrow");
    cbStopovers = new QComboBox(ToolBar3);
    cbStopovers->setObjectName("cbStopovers");
    cbStopovers->setFixedWidth(215);
    ToolBar3->addWidget(cbStopovers);
    // Also fires when code clears or refills the box; FillSegmentList raises m_FillingSegments to
    // keep its own work from being taken for a choice.
    connect(cbStopovers, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_FillingSegments) cbStopoversChange();
    });
    cbMaps = new QComboBox(ToolBar4);
    cbMaps->setObjectName("cbMaps");
    cbMaps->setFixedWidth(192);
    ToolBar4->addWidget(cbMaps);
    // `activated` reports a choice by the user only. With currentIndexChanged, a refill of the
    // list would store a map for the car.
    connect(cbMaps, &QComboBox::activated, this, [this] { cbMapsChange(); });
    cbMaps->installEventFilter(this);

    // Panels start hidden and sit under the bars in CoolBar1. Their layout is a QHBoxLayout, which
    // the casts before addStretch below rely on.
    auto makePanel = [&](const char* name) {
        auto* panel = new QWidget(CoolBar1);
        panel->setObjectName(name);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 1, 4, 1);
        row->setSpacing(4);
        panel->setMinimumHeight(22);
        panel->hide();
        bands->addWidget(panel);
        return panel;
    };
    auto label = [](QWidget* panel, const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), panel);
        l->setObjectName(name);
        panel->layout()->addWidget(l);
        return l;
    };
    pnlAnimation = makePanel("pnlAnimation");
    Label1 = label(pnlAnimation, "Label1", "Цвет");
    cbAnimationColor = new CColorCombo(pnlAnimation);
    cbAnimationColor->setObjectName("cbAnimationColor");
    // The delegate draws the swatches of the opened list, CColorCombo the one of the closed box;
    // the item texts 1 to 15 are not seen in either.
    cbAnimationColor->setItemDelegate(new CColorItemDelegate(cbAnimationColor));
    // Texts count from 1 but rows from 0: the item "1" is row 0 and shows PlaybackColors[0].
    for (int i = 1; i <= 15; ++i) cbAnimationColor->addItem(QString::number(i));
    cbAnimationColor->setMaxVisibleItems(15);
    cbAnimationColor->setFixedWidth(60);
    pnlAnimation->layout()->addWidget(cbAnimationColor);
    Label2 = label(pnlAnimation, "Label2", "Скорость ");
    edtSpeed = new QSpinBox(pnlAnimation);
    edtSpeed->setObjectName("edtSpeed");
    // The lower bound of 1 keeps the number of points per second from being zero.
    edtSpeed->setRange(1, 3600);
    edtSpeed->setValue(10);
    pnlAnimation->layout()->addWidget(edtSpeed);
    Label3 = label(pnlAnimation, "Label3", "точек/сек");
    SpeedButton1 = AddPanelButton(pnlAnimation, actPlay, "SpeedButton1", false);
    sbPause = AddPanelButton(pnlAnimation, actPause, "sbPause", false);
    SpeedButton3 = AddPanelButton(pnlAnimation, actStop, "SpeedButton3", false);
    static_cast<QHBoxLayout*>(pnlAnimation->layout())->addStretch();

    pnlSite = makePanel("pnlSite");
    label(pnlSite, "lbSites", "Адреса:");
    sbAddSite = AddPanelButton(pnlSite, actAddSite, "sbAddSite", true);
    sbChangeSite = AddPanelButton(pnlSite, actChangeSite, "sbChangeSite", false);
    SpeedButton2 = AddPanelButton(pnlSite, actRemoveSite, "SpeedButton2", false);
    static_cast<QHBoxLayout*>(pnlSite->layout())->addStretch();

    pnlTasks = makePanel("pnlTasks");
    label(pnlTasks, "lbTasks", "Задания:");
    sbAddTask = AddPanelButton(pnlTasks, actAddTask, "sbAddTask", true);
    SpeedButton5 = AddPanelButton(pnlTasks, actChangeTask, "SpeedButton5", false);
    SpeedButton6 = AddPanelButton(pnlTasks, actDeleteTask, "SpeedButton6", false);
    static_cast<QHBoxLayout*>(pnlTasks->layout())->addStretch();

    pnlSpeedLimits = makePanel("pnlSpeedLimits");
    label(pnlSpeedLimits, "lbSpeedLimits", "Ограничения:");
    sbAddSpeedLimit = AddPanelButton(pnlSpeedLimits, actAddSpeedLine, "sbAddSpeedLimit", true);
    SpeedButton7 = AddPanelButton(pnlSpeedLimits, actChangeSpeedParams, "SpeedButton7", false);
    SpeedButton8 = AddPanelButton(pnlSpeedLimits, actDelSpeedLimits, "SpeedButton8", false);
    Label5 = label(pnlSpeedLimits, "Label5", "Ширина");
    seSpeedWidth = new QSpinBox(pnlSpeedLimits);
    seSpeedWidth->setObjectName("seSpeedWidth");
    seSpeedWidth->setRange(5, 10000);
    seSpeedWidth->setSingleStep(5);
    seSpeedWidth->setValue(10);
    seSpeedWidth->setEnabled(false);
    pnlSpeedLimits->layout()->addWidget(seSpeedWidth);
    // Connected after the range and the start value are set, so building the form does not call
    // seSpeedWidthChange.
    connect(seSpeedWidth, &QSpinBox::valueChanged, this, &TfrmGPSMap::seSpeedWidthChange);
    Label4 = label(pnlSpeedLimits, "Label4", "м");
    static_cast<QHBoxLayout*>(pnlSpeedLimits->layout())->addStretch();
    root->addWidget(CoolBar1);

    auto* middle = new QGridLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    GPSImage = new GPS::CMapImage(this);
    GPSImage->setObjectName("GPSImage");
    // Without tracking Qt reports mouse moves only while a button is held, and the map's move
    // handler would miss plain hovering.
    GPSImage->setMouseTracking(true);
    GPSImage->installEventFilter(this);
    sbY = new QScrollBar(Qt::Vertical, this);
    sbY->setObjectName("sbY");
    sbX = new QScrollBar(Qt::Horizontal, this);
    sbX->setObjectName("sbX");
    middle->addWidget(GPSImage, 0, 0);
    middle->addWidget(sbY, 0, 1);
    middle->addWidget(sbX, 1, 0);
    // The stretch of 1 gives the map the height that the bars and the status bar leave over.
    root->addLayout(middle, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);

    // Child of the form but in no layout: it floats above the map, being created after the
    // picture, and is placed by code. Mouse events pass through it, so the map beneath stays
    // usable.
    imgCar = new QLabel(this);
    imgCar->setObjectName("imgCar");
    imgCar->setPixmap(CarPicture());
    imgCar->resize(26, 12);
    imgCar->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgCar->hide();
    lbAnimationInfo = new QLabel(this);
    lbAnimationInfo->setObjectName("lbAnimationInfo");
    // A label is transparent by default; the fill makes the palette's background colour show, so
    // the text stays readable over the map.
    lbAnimationInfo->setAutoFillBackground(true);
    QPalette palette = lbAnimationInfo->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    lbAnimationInfo->setPalette(palette);
    QFont bold = lbAnimationInfo->font();
    bold.setBold(true);
    bold.setPointSize(12);
    lbAnimationInfo->setFont(bold);
    lbAnimationInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbAnimationInfo->hide();

    tmAnimation = new QTimer(this);
    tmAnimation->setObjectName("tmAnimation");
    // Ten ticks a second, independent of the chosen speed. The timer is set up here but not
    // started.
    tmAnimation->setInterval(100);
    connect(tmAnimation, &QTimer::timeout, this, &TfrmGPSMap::tmAnimationTimer);
}

// --- hooks ---

int TfrmGPSMap::RunDialog(QDialog& dialog) {
    // A set ExecDialog takes the place of the modal loop and its answer is used as the dialog's
    // result.
    return ExecDialog ? ExecDialog(dialog) : dialog.exec();
}

unsigned TfrmGPSMap::Tick() const {
    if (TickCount) return TickCount();
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return static_cast<unsigned>(clock.elapsed());
}

char TfrmGPSMap::DecimalSeparator() const {
    return Helper::UserDecimalSeparator();
}

// --- operations ---

void TfrmGPSMap::InvalidateMap(bool now) {
    // The view control is made after the form is built; a request that comes earlier is dropped.
    if (m_MapView) m_MapView->Invalidate(now);
}

// Looks the point up in the raw series and hands a copy to the map. For id 0, an unknown id or no
// open series the map gets an empty point, which replaces the previous selection.
void TfrmGPSMap::SelectPoint(int pointId) {
    if (!m_Map) return;
    Device::CDeviceData point;
    if (Device::CDataSession* series = Doc().DataSession(); series && pointId != 0) {
        // The lock covers the search and the copy and is released before the map is called.
        SystemHelper::CCSGuard guard(series->Lock());
        auto it = series->Find(pointId);
        if (it != series->End()) point = *it;
    }
    m_Map->SelectPoint(point);
}

void TfrmGPSMap::FitToRoute(Device::CDataSession* points) {
    if (m_Map) m_MapView->ZoomToPoints(points, true);
}

void TfrmGPSMap::ZoomToOverview(bool redraw) {
    if (m_Map) m_MapView->ZoomToOverview(redraw);
}

void TfrmGPSMap::ScrollTo(const GPS::PT& point) {
    // Playback and tracking follow the car beyond the map's edge too.
    if (m_Map) m_MapView->CentreOn(point);
}

QWidget* TfrmGPSMap::ViewControl() const {
    return m_MapView->ViewControl();
}

// Row 0 is the whole route and row i belongs to m_Segments[i - 1]: row 2 reads m_Segments[1]. For
// the whole route, or with no row chosen, both ids are left untouched, so the caller must preset
// them.
void TfrmGPSMap::SelectedSegment(int& firstId, int& lastId) const {
    const int index = cbStopovers->currentIndex();
    if (index <= 0 || index > static_cast<int>(m_Segments.size())) return;
    firstId = m_Segments[index - 1].first;
    lastId = m_Segments[index - 1].second;
}

void TfrmGPSMap::RefreshMapsList(int mapId, bool keepList) {
    // With no change reported the box is left as it is, including its chosen row, even if mapId
    // names another map; LoadCarMap sets the row afterwards.
    if (!m_LastChanges.IsMapsChanged()) return;
    cbMaps->clear();
    m_MapIds.clear();
    GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
    if (!keepList) maps.Refresh();
    // keepList avoids a reread, but a collection that has not been loaded yet is read in either
    // case.
    if (!maps.IsLoaded()) maps.Refresh();
    int index = -1;
    {
        // Covers just the walk through the collection; the rereads above run before the lock is
        // taken.
        SystemHelper::CCSGuard guard(maps.Lock());
        for (auto it = maps.Begin(); it != maps.End(); ++it) {
            if (!*it) continue;
            // The count before adding is the row the map is about to get. Empty entries were
            // skipped above for both the box and m_MapIds, so row and id position stay equal.
            if ((*it)->Id() == mapId) index = cbMaps->count();
            cbMaps->addItem(QString::fromStdString((*it)->Name()));
            m_MapIds.push_back((*it)->Id());
        }
    }
    // An unknown mapId falls back to the first map; for an empty list the index stays -1 and no
    // row is chosen.
    if (index < 0 && cbMaps->count() > 0) index = 0;
    cbMaps->setCurrentIndex(index);
}

// Takes the map by the car and not by the box, then moves the box to that map's row. A map that is
// not in m_MapIds leaves the row unchanged.
void TfrmGPSMap::LoadCarMap() {
    m_Map = GPS::CMapsRef::Instance().ByCar(Doc().CarId());
    m_MapView->SetMap(m_Map);
    if (!m_Map) return;
    for (std::size_t i = 0; i < m_MapIds.size(); ++i) {
        if (m_MapIds[i] == m_Map->Id()) {
            cbMaps->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
}

void TfrmGPSMap::cbMapsChange() {
    const int index = cbMaps->currentIndex();
    Helper::CCursorGuard cursor;
    // No item chosen (an empty list) stores -1, which names no map: the car is shown on the first.
    m_CarMapId = index >= 0 && index < static_cast<int>(m_MapIds.size()) ? m_MapIds[index] : index;
    // Stored before LoadCarMap, which asks for the map by car id and so depends on what is stored
    // for the car.
    Config::CConfigMgr::Instance().SetCarMapId(Doc().CarId(), m_CarMapId, 0);
    LoadCarMap();
    ZoomToOverview(false);
    FitToRoute(Doc().DataSession());
}

void TfrmGPSMap::cbMapsDropDown() {
    RefreshMapsList(m_CarMapId, false);
}

// Cuts the filtered series at the beginnings of its stops and offers the pieces after a first row
// for the whole route. Without a filtered series that first row is the only one.
void TfrmGPSMap::FillSegmentList(bool keepSelection) {
    // Read before clear(), which resets the current row.
    const int remembered = cbStopovers->currentIndex();
    Helper::CSaveVarState<bool> filling(m_FillingSegments, m_FillingSegments);
    // Mutes cbStopoversChange through the clearing, adding and choosing below. m_Segments is
    // replaced at the very end, so until then the rows and the segments do not match.
    m_FillingSegments = true;
    cbStopovers->clear();
    cbStopovers->addItem(QString::fromUtf8("Весь маршрут"));
    m_Stopovers.clear();
    std::vector<std::pair<int, int>> segments;
    Device::CDataSession* filtered = Doc().FilteredDataSession();
    if (filtered) {
        Alg::CCalcStopoversAlg alg;
        m_Stopovers = alg.Execute(filtered, 0, 0, nullptr);
        // Held to the end of this block, because iterators into the filtered series are used for
        // the ids and again for the row texts. The stops are computed before it is taken.
        SystemHelper::CCSGuard guard(filtered->Lock());
        auto first = Device::FindFirstGPS(*filtered);
        if (first != filtered->End()) {
            // With a first point 10, stops beginning at 10, 40 and 75 and a last point 90, the
            // segments are 10-40, 40-75 and 75-90. A stop at the very start adds no empty segment,
            // and a stop's own time belongs to the segment that starts with it.
            int begin = first->Id();
            for (const Alg::CStopover& stop : m_Stopovers) {
                if (stop.FirstDataId != begin) {
                    segments.emplace_back(begin, stop.FirstDataId);
                    begin = stop.FirstDataId;
                }
            }
            auto lastIt = Device::FindLastGPS(*filtered);
            const int last = lastIt != filtered->End() ? lastIt->Id() : begin;
            // Drops an empty remainder, as when the last stop begins at the last point or the
            // route has a single point.
            if (last != begin) segments.emplace_back(begin, last);
        }
        const std::string format = m_ViewParams.DateTimeFormat();
        for (const auto& [a, b] : segments) {
            auto ia = filtered->Find(a);
            auto ib = filtered->Find(b);
            const System::TDateTime ta = ia != filtered->End() ? ia->Time() : System::TDateTime();
            const System::TDateTime tb = ib != filtered->End() ? ib->Time() : System::TDateTime();
            cbStopovers->addItem(QString::fromStdString(Helper::FormatDateTime(format, ta) + " - " +
                                                        Helper::FormatDateTime(format, tb)));
        }
    }
    // The selection is kept by row number, not by the segment's ids: row 3 stays row 3 while the
    // list has one, otherwise the whole route is chosen.
    cbStopovers->setCurrentIndex(keepSelection && remembered >= 0 && remembered < cbStopovers->count() ? remembered
                                                                                                       : 0);
    m_Segments = std::move(segments);
}

void TfrmGPSMap::cbStopoversChange() {
    InvalidateMap(false);
}

void TfrmGPSMap::CalcOverspeeds() {
    // Emptied first, so that without a filtered series no overspeeds of the former one remain.
    m_Overspeeds.clear();
    if (Device::CDataSession* filtered = Doc().FilteredDataSession()) {
        Alg::CSpeedLimiterAlg alg;
        m_Overspeeds = alg.Calc(filtered).Overspeeds;
    }
}

// --- document ---

void TfrmGPSMap::DocChanged(unsigned char bits) {
    // Has to come before RefreshView, where FillSegmentList takes the date format for its rows
    // from these parameters.
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_ViewParams = GPS::CGPSView();
    if (bits & (Torvel::CTorvelDoc::ParamsChanged | Torvel::CTorvelDoc::CarSelected)) {
        // The map can depend on the car and on the settings, so both changes read it anew, with
        // the same replacement of 0 by 100 as in the constructor. RefreshView below runs for
        // whatever bits arrive.
        m_CarMapId = Config::CConfigMgr::Instance().CarMapId(Doc().CarId(), 0);
        if (m_CarMapId == 0) m_CarMapId = 100;
        RefreshMapsList(m_CarMapId, false);
    }
    RefreshView();
}

void TfrmGPSMap::RefreshView() {
    try {
        const int s = Doc().DataSession() ? Doc().DataSession()->Id() : 0;
        // Playback belongs to the old series, so it is stopped before the map and the route are
        // loaded anew.
        if (s != m_SessionId && m_Playing) actStopExecute();
        LoadCarMap();
        CalcOverspeeds();
        // Another open series gets a fresh view: the route is fitted and its id remembered. The
        // same series, or none, takes the other branch, which redraws without refitting and so
        // keeps the operator's scale and position.
        if (s != m_SessionId && s != 0) {
            FitToRoute(Doc().DataSession());
            if (m_Tracking) FollowCar(true);
            m_SessionId = s;
            if (m_ShowTasks) RefreshTasks(true);
        } else {
            if (m_Tracking) FollowCar(false);
            if (m_ShowTasks) RefreshTasks(false);
            InvalidateMap(false);
        }
        // LoadCarMap may have brought another map object, so the current point is selected again
        // on whichever map is shown now.
        SelectPoint(Doc().CurrentPoint());
        FillSegmentList(s == m_SessionId);
    } catch (const std::exception&) {
        // A view that could not be refreshed is closed instead of showing stale data, and the
        // exception goes on to the caller.
        close();
        throw;
    }
}

void TfrmGPSMap::CurrentPointChanged(int pointId, Torvel::TfrmTorvelView*) {
    m_CurrentDataId = pointId;
    SelectPoint(pointId);
    // SelectPoint only tells the map which point is selected; the picture changes with this redraw
    // request.
    InvalidateMap(false);
}

void TfrmGPSMap::Closed() {
    SaveSettings();
}

// --- printing ---

void TfrmGPSMap::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    PrintTo(printer);
}

// Scales the map picture to the printable area and draws it with a margin. The early returns leave
// m_LastPrintRect and m_LastPrintPage as they were, so these describe the last print that was
// carried out.
void TfrmGPSMap::PrintTo(QPrinter& printer) {
    // The snapshot comes first, because the canvas read next is the picture to be printed.
    m_MapView->SnapshotControl();
    const QImage picture = GPSImage->Canvas();
    const long long w = picture.width(), h = picture.height();
    // An empty picture (no map, or a window without area) has nothing to print.
    if (!m_Map || w <= 0 || h <= 0) return;
    printer.setDocName(QString::fromUtf8("Маршрут"));
    Helper::CCursorGuard cursor;
    // The printable area in device pixels at the printer's own resolution, not in screen pixels.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const long long pw = page.width(), ph = page.height();
    if (pw <= 0 || ph <= 0) return;
    long long W, H;
    // Picks the side that limits the size. A page of 4000 x 6000 has the ratio 0.67 and a picture
    // of 1600 x 800 has 2, so the width limits: W = 4000 and H = 4000 * 800 / 1600 = 2000.
    if (static_cast<double>(pw) / ph < static_cast<double>(w) / h) {
        W = pw;
        H = pw * h / w;
    } else {
        W = w * ph / h;
        H = ph;
    }
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The margin comes from the width for both directions: W = 4000 gives 200 at the left and at
    // the top, and 400 is taken off both width and height.
    const int margin = static_cast<int>(0.05 * W);
    painter.drawImage(QRect(margin, margin, static_cast<int>(W - 0.1 * W), static_cast<int>(H - 0.1 * W)), picture);
    painter.end();
    m_LastPrintRect = QRect(margin, margin, static_cast<int>(W - 0.1 * W), static_cast<int>(H - 0.1 * W));
    m_LastPrintPage = QSize(static_cast<int>(pw), static_cast<int>(ph));
}

// --- form events ---

void TfrmGPSMap::FormResize() {
    // Resizes also come while the form is being built or closed, when there is no view control to
    // redraw or no use in it.
    if (IsClosing() || !m_MapView) return;
    // The picture has the old size, so it is dropped here and a new one is requested below.
    GPSImage->ClearPicture();
    PlaceAnimationInfo();
    InvalidateMap(false);
}

void TfrmGPSMap::PlaceAnimationInfo() {
    // At the bottom left of the map, beside the scale bar the map draws in that corner.
    const QRect image = GPSImage->geometry();
    // ScaleBox is asked in the picture's own coordinates, starting at 0, 0; the shift turns the
    // answer into the form's coordinates, in which the label is placed.
    const QRect scale = GPS::CMap::ScaleBox(QRect(QPoint(0, 0), image.size())).translated(image.topLeft());
    // Must precede the placing, which uses the label's height for its current text.
    lbAnimationInfo->adjustSize();
    // bottom() is the last row inside a QRect, hence the + 1: a picture ending at 459 and a label
    // 24 high give y = 436, and the label's last row is 459. The lower bound keeps it on the form
    // when the map is very low.
    lbAnimationInfo->move(scale.right() + 5, std::max(0, image.bottom() - lbAnimationInfo->height() + 1));
}

void TfrmGPSMap::FitToolBars() {
    // BarRows does not exist before BuildForm, while the constructor sets the form's size earlier.
    if (BarRows) Helper::FitToolBarRows(*BarRows, ToolBars(), width());
}

void TfrmGPSMap::resizeEvent(QResizeEvent* event) {
    // The bars are arranged first, since their number of rows decides how much height remains for
    // the map that FormResize then redraws.
    FitToolBars();
    Torvel::TfrmTorvelView::resizeEvent(event);
    FormResize();
}

void TfrmGPSMap::GPSImageClick() {
    // Takes the keyboard focus away from an input such as the scale box, so that keys pressed
    // after a click on the map go to the form.
    setFocus();
}
