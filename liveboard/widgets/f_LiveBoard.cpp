/*
 * Shows the newest positions of the watched cars on a map and keeps them current with a one-second
 * timer. A tick refreshes the car list, copies the positions from the storage, judges their age,
 * updates the status label, and refits or redraws only when something changed. The cars are
 * painted from the map view's draw event, which a redraw leads to, and a fit gets its points from
 * the same copied list. Moving or scaling the map by hand switches the automatic fit off. Closing
 * sets a flag first, then stops the timer and the reading thread, and saves the settings last.
 */
#include "liveboard/widgets/f_LiveBoard.h"

#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/UserCarsRef.h"
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/DB/LastChangesCache.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/UiGuards.h"
#include "liveboard/LiveBoardText.h"
#include "liveboard/filter/RTCarFilter.h"
#include "liveboard/widgets/EmptyDataSession.h"
#include "liveboard/widgets/f_CarFilterDlg.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string_view>

using Helper::Named;

namespace {

const char* const kSection = "frmLiveBoard";
const char* const kNoMap = "Не выбрана карта для показа";

// The first value of a stored item as a whole number, def when absent or not a number.
int FirstInt(const Config::CConfigItem& item, int def) {
    if (item.Values.empty()) return def;
    const std::string& text = item.Values.front();
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "60" gives 60, while "60 min", an empty text or a number
    // too large for int gives def.
    return ec == std::errc() && ptr == text.data() + text.size() ? value : def;
}

// Toolbar pictures, drawn rather than shipped.
QIcon Icon(int kind) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    switch (kind) {
        case 0:  // zoom out
        case 1:  // zoom in
            p.setBrush(QColor(255, 255, 255));
            p.drawEllipse(QPointF(8, 8), 6, 6);
            p.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            // Both zoom icons share the glass and the level stroke; the upright one turns the
            // minus into a plus.
            if (kind == 1) p.drawLine(QPointF(8, 5), QPointF(8, 11));
            break;
        case 2:  // car filter: a funnel
            p.setBrush(QColor(252, 175, 62));
            p.drawPolygon(QPolygonF(
                {QPointF(2, 3), QPointF(18, 3), QPointF(11, 11), QPointF(11, 17), QPointF(9, 17), QPointF(9, 11)}));
            break;
        default:  // auto-fit: a frame with corners
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(5, 5, 10, 10));
            p.setPen(QPen(QColor(32, 74, 135), 2));
            for (const QPointF& c : {QPointF(2, 2), QPointF(18, 2), QPointF(2, 18), QPointF(18, 18)}) p.drawPoint(c);
            break;
    }
    return QIcon(pixmap);
}

// A stale car: the map library's label shape in grey, so it is not taken for a live position.
void DrawStaleLabel(QPainter* dc, const GPS::PT& w, const std::string& text) {
    // The painter belongs to the map view, so its pen and brush are put back at the end.
    dc->save();
    const QString label = QString::fromStdString(text);
    // The text starts 6 pixels right of and 6 above the position, with a small margin around it: a
    // car at (100, 50) has its text origin at (106, 44). The dot drawn below marks the position
    // itself.
    const QRectF box =
        QRectF(dc->fontMetrics().boundingRect(label)).adjusted(-3, -1, 3, 1).translated(w.X() + 6, w.Y() - 6);
    dc->setPen(QColor(110, 110, 110));
    dc->setBrush(QColor(205, 205, 205));
    dc->drawRect(box);
    dc->drawText(box, Qt::AlignCenter, label);
    dc->setBrush(QColor(128, 128, 128));
    dc->drawEllipse(QPointF(w.X(), w.Y()), 3, 3);
    dc->restore();
}

// The state of the reading in the status bar: as wide as its text when there is room, else
// cut with an ellipsis (the tooltip holds the whole), so that it never hides the status bar's
// own message beside it.
class CStateLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Lets the layout make the label narrower than its text, down to the width of the short
    // sample; a text shorter than that asks only for its own width.
    QSize minimumSizeHint() const override {
        const QSize hint = QLabel::minimumSizeHint();
        return {std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("Нет связи…"))), hint.height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect room = contentsRect();
        const QString whole = text();
        // Only the painted text is shortened; text() keeps the whole, so a wider label shows it
        // again.
        if (fontMetrics().horizontalAdvance(whole) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                              isEnabled(), fontMetrics().elidedText(whole, Qt::ElideRight, room.width()),
                              foregroundRole());
    }
};

}  // namespace

// The controls come first because the map view is built on the picture and the scroll bars, and
// the storage must exist before the filter hands it car ids.
TfrmLiveBoard::TfrmLiveBoard(QWidget* owner, std::unique_ptr<Car::CLastCarsDataStorage> storage) : QMainWindow(owner) {
    setObjectName("frmLiveBoard");
    setWindowTitle(QString::fromUtf8("Он-лайн мониторинг"));
    setWindowIcon(Helper::ProgramIcon("LiveBoard"));
    BuildControls();
    // A storage handed in is taken over; the default one keeps one point per car and starts its
    // thread at once.
    m_Storage = storage ? std::move(storage) : std::make_unique<Car::CLastCarsDataStorage>(1);
    UserCars = std::make_unique<Car::CUserCarsRef>(-1);
    m_MapView = std::make_unique<GPS::CMapViewControl>(this, imgMap, sbX, sbY);
    ChangesCache = std::make_unique<DB::CLastChangesCache>();

    m_MapView->MouseMoveEvent = [this](GPS::CMapViewControl&) { ShowCursorPosition(); };
    // Pressing the mouse on the map ends the automatic fit, or the next new position would pull
    // the view away from where the user drags it.
    m_MapView->MouseDownEvent = [this](GPS::CMapViewControl&, int) { SetAutoFit(false, false); };
    m_MapView->DrawEvent = [this](GPS::CMapViewControl&) {
        ShowScale();
        DrawCars();
    };
    m_MapView->PointsEvent = [this](GPS::CMapViewControl&, Device::CDataSession& points) { CarsPoints(points); };

    // Not wrapped in Guarded: the tick catches its own errors and shows no box, which could
    // otherwise come up every second.
    connect(tmRefresh, &QTimer::timeout, this, &TfrmLiveBoard::tmRefreshTimer);
    // activated comes from a choice of the user, not from an index set by code, so refilling the
    // list does not lead back here.
    connect(cbMaps, &QComboBox::activated, this,
            [this](int) { Guarded("TfrmLiveBoard::cbMapsChange", [this] { cbMapsChange(); }); });
    connect(cbScales, &QComboBox::activated, this,
            [this](int) { Guarded("TfrmLiveBoard::cbScalesChange", [this] { cbScalesChange(); }); });
    // A typed scale takes effect as it is typed (a text without its unit yet is passed over), so
    // that neither Enter nor leaving the box is needed for it.
    connect(cbScales->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { Guarded("TfrmLiveBoard::cbScalesChange", [this] { cbScalesChange(); }); });
    connect(actZoomIn, &QAction::triggered, this,
            [this] { Guarded("TfrmLiveBoard::actZoomIn", [this] { actZoomInExecute(); }); });
    connect(actZoomOut, &QAction::triggered, this,
            [this] { Guarded("TfrmLiveBoard::actZoomOut", [this] { actZoomOutExecute(); }); });
    connect(actShowCarFilter, &QAction::triggered, this,
            [this] { Guarded("TfrmLiveBoard::actShowCarFilter", [this] { actShowCarFilterExecute(); }); });
    connect(actAutoScale, &QAction::triggered, this,
            [this] { Guarded("TfrmLiveBoard::actAutoScale", [this] { actAutoScaleExecute(); }); });

    // The settings supply the map id and the age limit that the later steps use. An error is
    // shown, but the window still opens and the timer still starts.
    Guarded("TfrmLiveBoard::TfrmLiveBoard", [this] {
        LoadSettings();
        actAutoScale->setChecked(true);
        ApplyCarFilter();
        FillMaps(ConfirmedMapId);
    });
    tmRefresh->start();
}

TfrmLiveBoard::~TfrmLiveBoard() {
    // For a window destroyed without having been closed; after a close the flag is set and the
    // stop is not repeated.
    if (!Closing) StopMonitoring();
    // The view's events use this window's members; its timers must not outlive the picture
    // they draw on.
    m_MapView->DrawEvent = nullptr;
    m_MapView->PointsEvent = nullptr;
    m_MapView->MouseMoveEvent = nullptr;
    m_MapView->MouseDownEvent = nullptr;
    m_MapView.reset();
}

void TfrmLiveBoard::BuildControls() {
    actZoomIn = Named(new QAction(Icon(1), QString::fromUtf8("Приблизить карту"), this), "actZoomIn");
    actZoomIn->setToolTip(QString::fromUtf8("Приблизить карту"));
    actZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    actZoomOut = Named(new QAction(Icon(0), QString::fromUtf8("Отдалить карту"), this), "actZoomOut");
    actZoomOut->setToolTip(QString::fromUtf8("Отдалить карту"));
    actZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    actShowCarFilter = Named(new QAction(Icon(2), QString::fromUtf8("Фильтр по машинам"), this), "actShowCarFilter");
    actShowCarFilter->setToolTip(QString::fromUtf8("Вывести фильтр по машинам"));
    actShowCarFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actAutoScale = Named(new QAction(Icon(3), QString::fromUtf8("Автоподгонка масштаба"), this), "actAutoScale");
    actAutoScale->setToolTip(QString::fromUtf8("Автоматически подбирать масштаб"));
    actAutoScale->setCheckable(true);
    // Added to the window as well as to the buttons, so the shortcuts belong to the window itself.
    addActions({actZoomIn, actZoomOut, actShowCarFilter, actAutoScale});

    ToolBar1 = Named(new QToolBar(this), "ToolBar1");
    ToolBar1->setMovable(false);
    addToolBar(ToolBar1);
    ToolBar1->addSeparator();
    cbMaps = Named(new QComboBox(ToolBar1), "cbMaps");
    cbMaps->setFixedWidth(241);
    ToolBar1->addWidget(cbMaps);
    ToolButton4 = Named(new QToolButton(ToolBar1), "ToolButton4");
    ToolButton4->setDefaultAction(actShowCarFilter);
    ToolBar1->addWidget(ToolButton4);
    ToolBar1->addSeparator();
    ToolButton1 = Named(new QToolButton(ToolBar1), "ToolButton1");
    ToolButton1->setDefaultAction(actZoomIn);
    ToolBar1->addWidget(ToolButton1);
    cbScales = Named(new QComboBox(ToolBar1), "cbScales");
    cbScales->setEditable(true);
    // A scale typed by the user is applied but does not become an entry of the list.
    cbScales->setInsertPolicy(QComboBox::NoInsert);
    cbScales->setFixedWidth(98);
    // A picked entry is read back as text by the same parser as a typed one, so each must be a
    // number with a unit it understands.
    for (const char* item :
         {"10 м",   "15 м",   "20 м",   "30 м",    "50 м",    "70 м",    "100 м",  "150 м",  "200 м",
          "300 м",  "500 м",  "700 м",  "1 км",    "1,5 км",  "2 км",    "3 км",   "5 км",   "7 км",
          "10 км",  "15 км",  "20 км",  "30 км",   "50 км",   "70 км",   "100 км", "150 км", "200 км",
          "300 км", "500 км", "700 км", "1000 км", "1500 км", "2000 км", "3000 км"})
        cbScales->addItem(QString::fromUtf8(item));
    ToolBar1->addWidget(cbScales);
    ToolButton2 = Named(new QToolButton(ToolBar1), "ToolButton2");
    ToolButton2->setDefaultAction(actZoomOut);
    ToolBar1->addWidget(ToolButton2);
    tbAutoFit = Named(new QToolButton(ToolBar1), "tbAutoFit");
    tbAutoFit->setDefaultAction(actAutoScale);
    ToolBar1->addWidget(tbAutoFit);

    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    imgMap = Named(new GPS::CMapImage(central), "imgMap");
    sbX = Named(new QScrollBar(Qt::Horizontal, central), "sbX");
    sbY = Named(new QScrollBar(Qt::Vertical, central), "sbY");
    grid->addWidget(imgMap, 0, 0);
    grid->addWidget(sbY, 0, 1);
    grid->addWidget(sbX, 1, 0);
    setCentralWidget(central);

    sbStats = Named(new QStatusBar(this), "sbStats");
    setStatusBar(sbStats);
    lbState = Named(new CStateLabel(sbStats), "lbState");
    sbStats->addPermanentWidget(lbState);
    // The room left for the state depends on the message beside it, so it is worked out again
    // whenever the message changes.
    connect(sbStats, &QStatusBar::messageChanged, this, [this] { FitStateToStatusBar(); });

    tmRefresh = Named(new QTimer(this), "tmRefresh");
    // Only set here; the timer is started at the end of the constructor, when everything a tick
    // uses exists.
    tmRefresh->setInterval(1000);
}

// Wraps the handlers of user actions: an exception must not pass through Qt's signal dispatch, so
// it ends here in the log and in a box.
template <class F>
void TfrmLiveBoard::Guarded(const char* place, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", place, Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), this);
    }
}

System::TDateTime TfrmLiveBoard::Now() const {
    // A clock set in m_Clock replaces the local time wherever the age of a position is judged.
    return m_Clock ? m_Clock() : Helper::Now();
}

int TfrmLiveBoard::SelectedMapId() const {
    // While the drop-down list is open the choice is not settled, so the last confirmed map
    // counts.
    if (cbMaps->view() && cbMaps->view()->isVisible()) return ConfirmedMapId;
    const int index = cbMaps->currentIndex();
    // MapIds runs parallel to the rows of cbMaps. Without a usable row the first map is taken, and
    // -1 stands for no map at all.
    if (index >= 0 && index < static_cast<int>(MapIds.size())) return MapIds[index];
    return MapIds.empty() ? -1 : MapIds.front();
}

GPS::CMapPtr TfrmLiveBoard::SelectedMap() {
    GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
    SystemHelper::CCSGuard guard(maps.Lock());
    GPS::CMapPtr map = maps.ById(SelectedMapId());
    // A map removed since the list was filled: the first one still there.
    if (!map && maps.Begin() != maps.End()) map = *maps.Begin();
    if (!map) {
        // SelectedMap may be asked again and again while there is no map; the flag keeps that to
        // one log entry until a map is found.
        if (!m_NoMapLogged) Log::WriteToLog("Exception: Code: %d, Descript: %s, Ext: %s", -1, kNoMap, "");
        m_NoMapLogged = true;
    } else {
        m_NoMapLogged = false;
    }
    return map;
}

void TfrmLiveBoard::FillMaps(int mapId) {
    {
        // Clearing and filling would otherwise announce index changes while MapIds does not match
        // the rows yet. The block also ends the lock on the maps before ShowMap, which takes it
        // again through SelectedMap.
        const QSignalBlocker block(cbMaps);
        cbMaps->clear();
        MapIds.clear();
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        SystemHelper::CCSGuard guard(maps.Lock());
        maps.Refresh();
        int index = -1;
        for (auto it = maps.Begin(); it != maps.End(); ++it) {
            // An empty entry is skipped for the box and for MapIds alike, which keeps their
            // indexes equal.
            if (!*it) continue;
            // Taken before the row is added: with two maps already listed, the match becomes row
            // 2.
            if ((*it)->Id() == mapId) index = static_cast<int>(MapIds.size());
            cbMaps->addItem(QString::fromStdString((*it)->Name()));
            MapIds.push_back((*it)->Id());
        }
        if (index < 0 && cbMaps->count() > 0) index = 0;
        // Keeps the id asked for even when no row matched and the first map is selected instead.
        ConfirmedMapId = mapId;
        cbMaps->setCurrentIndex(index);
    }
    ShowMap(true);
}

void TfrmLiveBoard::ShowMap(bool redraw) {
    const GPS::CMapPtr map = SelectedMap();
    m_MapView->SetMap(map);
    if (!map) {
        // No picture of a map that is gone.
        imgMap->ClearPicture();
        imgMap->update();
        sbStats->showMessage(QString::fromUtf8(kNoMap));
        return;
    }
    // The overview is the starting view of a newly shown map; the fit to the cars follows, so
    // showing a map switches the automatic fit on again.
    m_MapView->ZoomToOverview(redraw);
    SetAutoFit(true, true);
}

void TfrmLiveBoard::cbMapsChange() {
    // The selected id is read before the call, because FillMaps empties the list it comes from.
    FillMaps(SelectedMapId());
    SaveSettings();
}

void TfrmLiveBoard::SetAutoFit(bool on, bool redraw) {
    m_AutoFit = on;
    // setChecked does not raise triggered, so keeping the button in step with m_AutoFit does not
    // run the action again.
    actAutoScale->setChecked(on);
    if (on) FitToCars();
    if (redraw) Redraw();
}

void TfrmLiveBoard::actAutoScaleExecute() {
    // Qt has already flipped the button's mark by now; m_AutoFit decides, and SetAutoFit sets the
    // mark to match it.
    SetAutoFit(!m_AutoFit, true);
}

void TfrmLiveBoard::FitToCars() {
    if (!m_MapView->Map()) return;
    // No points are passed; those of the cars are offered through PointsEvent, which CarsPoints
    // answers.
    m_MapView->ZoomToPoints(nullptr, false);
}

void TfrmLiveBoard::CarsPoints(Device::CDataSession& out) {
    Device::CEmptyDataSession points;
    // Works on the window's own copies, so the reading thread is not held up. Stale cars take part
    // in the fit too.
    for (auto& car : m_LastCarsData) points.AppendPoints(car.Data);
    out = points;
}

void TfrmLiveBoard::Redraw() {
    if (!m_MapView->Map()) return;
    m_MapView->Invalidate(false);
}

void TfrmLiveBoard::ShowScale() {
    const GPS::CMapPtr& map = m_MapView->Map();
    if (!map) return;
    // Keeps the box silent while the map's scale is written into it. The user's typing arrives
    // through textEdited, which text set by code does not raise.
    const QSignalBlocker block(cbScales);
    cbScales->setEditText(QString::fromStdString(LiveBoard::ScaleText(map->Scale(), Helper::UserDecimalSeparator())));
}

void TfrmLiveBoard::ShowCursorPosition() {
    const GPS::CMapPtr& map = m_MapView->Map();
    if (!map) return;
    const GPS::PT window(
        std::make_pair(static_cast<double>(m_MapView->MouseX()), static_cast<double>(m_MapView->MouseY())));
    const GPS::PT geo = map->MapToGeo(map->WindowToMap(window));
    sbStats->showMessage(QString::fromStdString(LiveBoard::CoordinateText(geo.Y(), geo.X())));
}

bool TfrmLiveBoard::IsStale(const Car::CLastCarsDataStorage::CLastCarData& car, const System::TDateTime& now) const {
    // Times are in days and the limit itself is not yet stale: with 60 minutes (about 0.0417), a
    // car last seen 61 minutes ago (about 0.0424) is. A time of 0 means no point yet and is never
    // stale.
    return car.LastTime.Val != 0 && now.Val - car.LastTime.Val > m_StaleAfter.Val;
}

void TfrmLiveBoard::DrawCars() {
    // m_Drawn lists what this drawing put on the map; without a map or a painter it stays empty.
    m_Drawn.clear();
    RefreshCars();
    const GPS::CMapPtr& map = m_MapView->Map();
    QPainter* dc = m_MapView->DrawDC();
    if (!map || !dc) return;
    const System::TDateTime now = Now();
    for (auto& car : m_LastCarsData) {
        SystemHelper::CCSGuard guard(car.Data.Lock());
        for (auto it = car.Data.Begin(); it != car.Data.End(); ++it) {
            // The points come newest first and the loop ends after the first valid one, so each
            // car is drawn once at most, and a car without a valid point not at all.
            if (!it->IsValidGPS()) continue;
            std::string name;
            // A name that cannot be loaded costs only the name: the car is still drawn, with an
            // empty label.
            try {
                name = UserCars->ById(car.CarId).Name();
            } catch (const std::exception& e) {
                Log::WriteToLog("[%s][E]: %s", "TfrmLiveBoard::DrawCars", Except::LogText(e.what()).c_str());
            }
            // While the reading fails, every position is shown as stale, however recent its time.
            const bool stale = m_Health.Failing || IsStale(car, now);
            const GPS::PT window = map->GeoToWindow(GPS::PT(*it));
            if (stale)
                DrawStaleLabel(dc, window, name);
            else
                map->DrawTextA(dc, name, *it);
            m_Drawn.push_back({car.CarId, name, window, stale});
            break;
        }
    }
}

bool TfrmLiveBoard::PullCarsData() {
    std::list<Car::CLastCarsDataStorage::CLastCarData> list = m_Storage->LastCarsData();
    // Different lengths already decide the matter, and the loop below then does not run, so b
    // cannot pass the end of the shorter list.
    bool changed = list.size() != m_LastCarsData.size();
    for (auto a = list.begin(), b = m_LastCarsData.begin(); !changed && a != list.end(); ++a, ++b)
        changed = a->CarId != b->CarId || a->LastTime.Val != b->LastTime.Val;
    // Cars are compared in order by id and time. One car with a newer time replaces the whole
    // list; if nothing differs, the old copies stay.
    if (changed) m_LastCarsData = std::move(list);
    return changed;
}

bool TfrmLiveBoard::UpdateFreshness() {
    const Car::CLastCarsDataStorage::CHealth health = m_Storage->Health();
    std::set<int> stale;
    const System::TDateTime now = Now();
    for (const auto& car : m_LastCarsData)
        if (IsStale(car, now)) stale.insert(car.CarId);
    // Positions grow stale by time passing alone, so a tick without new data can still need a
    // redraw: when a car crosses the limit, or when the reading starts or stops failing.
    const bool changed = health.Failing != m_Health.Failing || stale != m_StaleCars;
    // Taken over even when nothing counts as changed, so that the label has the newest error text.
    m_Health = health;
    m_StaleCars = std::move(stale);
    return changed;
}

void TfrmLiveBoard::ShowState() {
    // A failing reader outranks single stale cars. This method relies on m_Health and m_StaleCars,
    // which UpdateFreshness must have set before.
    if (m_Health.Failing) {
        lbState->setStyleSheet("color: #a40000; font-weight: bold;");
        const std::string since = Helper::FormatDateTime("hh:nn:ss", m_Health.FailingSince);
        // A refused login does not pass with waiting: the tooltip's text says where the password
        // goes, and this program reads it only when it starts.
        const char* text =
            m_Health.LoginRefused
                ? "Сервер не принимает пароль с %1: новый — в Torvel.ini, затем запустите LiveBoard снова"
                : "Нет связи с базой данных с %1, положения не обновляются";
        const QString state = QString::fromUtf8(text).arg(QString::fromStdString(since));
        lbState->setText(state);
        lbState->setToolTip(state + "\n\n" + QString::fromStdString(m_Health.LastError));
        return;
    }
    const System::TDateTime now = Now();
    QStringList lines;
    for (const auto& car : m_LastCarsData) {
        if (!m_StaleCars.count(car.CarId)) continue;
        std::string name;
        try {
            name = UserCars->ById(car.CarId).Name();
        } catch (const std::exception&) {
            // The tooltip goes without the name; DrawCars logs the failed load.
        }
        // The age is passed in days: a car last seen 90 minutes ago gives 0.0625.
        lines << QString::fromStdString(fmt::format("{}: {} назад ({})", name,
                                                    LiveBoard::AgeText(now.Val - car.LastTime.Val),
                                                    Helper::DateTimeToText(car.LastTime)));
    }
    if (lines.isEmpty()) {
        lbState->clear();
        lbState->setToolTip({});
        return;
    }
    lbState->setStyleSheet("color: #555753;");
    // One line was made per stale car, so the number of lines is the number of cars.
    lbState->setText(QString::fromUtf8("Нет новых данных: %1 маш.").arg(lines.size()));
    lbState->setToolTip(lines.join('\n'));
}

void TfrmLiveBoard::tmRefreshTimer() {
    // Never raises: a timer's error is logged and shown in the status bar.
    try {
        // The order matters: the watched ids are brought up to date first, and the age is judged
        // on the list that PullCarsData has just taken over.
        RefreshCars();
        const bool changed = PullCarsData();
        const bool look = UpdateFreshness();
        ShowState();
        if (!changed && !look) return;
        // The timer rests during the fit and the redraw, so a slow drawing is followed by a full
        // interval before the next tick.
        tmRefresh->stop();
        // Only new positions move the view; a car that merely turned stale is repainted in place.
        if (changed && m_AutoFit) FitToCars();
        Redraw();
        if (!Closing) tmRefresh->start();
    } catch (const std::exception& e) {
        const std::string text = Except::LogText(e.what());
        Log::WriteToLog("[%s][E]: %s", "TfrmLiveBoard::tmRefreshTimer", text.c_str());
        sbStats->showMessage(QString::fromStdString(text));
        // The error may have struck after the timer was stopped; without this start the window
        // would stop updating.
        if (!Closing) tmRefresh->start();
    }
}

void TfrmLiveBoard::ApplyCarFilter() {
    // The filter is applied even when the cars are unchanged, since it may be the filter that
    // changed. Errors go to the caller, which shows them, unlike in RefreshCars.
    if (ChangesCache->IsCarsChanged()) UserCars->Refresh();
    WatchFilteredCars();
}

void TfrmLiveBoard::RefreshCars() {
    // While the list cannot be read the cars of the last read stay watched and drawn, and the tick
    // goes on to mark their positions stale: the outage is the positions' reader's to report, so
    // this failure is logged once until a read succeeds again.
    try {
        if (ChangesCache->IsCarsChanged()) {
            UserCars->Refresh();
            WatchFilteredCars();
        }
        m_CarsReadFailing = false;
    } catch (const std::exception& e) {
        if (!m_CarsReadFailing)
            Log::WriteToLog("[%s][E]: %s", "TfrmLiveBoard::RefreshCars", Except::LogText(e.what()).c_str());
        m_CarsReadFailing = true;
        // Unlike a read that failed, a visibility filter that lets no car through was read: the
        // cars it hides are watched no longer.
        if (std::string_view(e.what()).rfind(Car::CarFilterError, 0) == 0) m_Storage->SetCarIds({});
    }
}

void TfrmLiveBoard::WatchFilteredCars() {
    Car::CRTCarFilter filter;
    // The stored filter is the one that counts and is read anew each time; a changed filter must
    // be saved before this call to have an effect.
    filter.LoadFromRegistry();
    std::vector<int> ids;
    {
        // Held only while the ids are collected and released before the storage is called, whose
        // own lock is thus not taken inside this one.
        SystemHelper::CCSGuard guard(UserCars->Lock());
        for (auto it = UserCars->Begin(); it != UserCars->End(); ++it)
            if (filter.Contains(it->Id())) ids.push_back(it->Id());
    }
    m_Storage->SetCarIds(ids);
}

void TfrmLiveBoard::actShowCarFilterExecute() {
    Car::CRTCarFilter filter;
    filter.LoadFromRegistry();
    bool ok = false;
    if (m_AskFilter) {
        ok = m_AskFilter(filter);
    } else {
        TfrmCarFilterDlg dialog(this);
        dialog.SetFilter(filter);
        // 1 is the code of the dialog's OK button; any other result leaves the stored filter as it
        // is.
        ok = dialog.exec() == 1;
        if (ok) filter = dialog.Filter();
    }
    if (!ok) return;
    // Must come before ApplyCarFilter, which reads the filter back from the registry.
    filter.SaveToRegistry();
    ApplyCarFilter();
    // Takes a tick at once instead of waiting up to a second for the timer.
    tmRefreshTimer();
}

void TfrmLiveBoard::cbScalesChange() {
    const GPS::CMapPtr& map = m_MapView->Map();
    if (!map) return;
    const std::string text = cbScales->currentText().toStdString();
    const LiveBoard::CScaleEntry entry = LiveBoard::ParseScaleEntry(text, Helper::UserDecimalSeparator());
    // Typing passes through incomplete texts: on the way to "15 км" the box holds "1" and "15",
    // which must neither raise an error nor change the map.
    if (entry.Kind == LiveBoard::CScaleEntry::NoUnit) return;
    if (entry.Kind == LiveBoard::CScaleEntry::Unreadable) {
        Helper::ShowError("Не удалось прочитать масштаб \"" + text +
                              "\": введите число и единицу, например \"1,5 км\", \"1.5 km\" или \"800 м\"",
                          this);
        // Puts the map's actual scale back in place of the text that could not be read.
        ShowScale();
        return;
    }
    if (entry.Metres > 0) {
        map->SetScale(entry.Metres);
        Redraw();
    } else {
        Helper::ShowMessage("Масштаб должен быть больше нуля", this);
        ShowScale();
    }
    // Reached for a refused zero as well: any entry with a number and a unit ends the automatic
    // fit.
    SetAutoFit(false, true);
}

void TfrmLiveBoard::Zoom(double factor) {
    const GPS::CMapPtr& map = m_MapView->Map();
    if (!map) return;
    double s = map->Scale();
    // The map may keep its old scale when asked for a new one, so the wish is pushed further until
    // the scale really moves. From 100 with factor 0.75 it asks for 75, then 56.25 if the map
    // stayed at 100, and gives up after ten tries.
    for (int i = 0; i < 10; ++i) {
        s *= factor;
        const double before = map->Scale();
        map->SetScale(s);
        const double after = map->Scale();
        if (std::fabs(before - after) >= 1e-12) break;
    }
    SetAutoFit(false, true);
}

void TfrmLiveBoard::actZoomInExecute() {
    Zoom(0.75);
}

void TfrmLiveBoard::actZoomOutExecute() {
    // The exact inverse of zooming in: 100 goes to 75, and 75 back to 100.
    Zoom(1 / 0.75);
}

void TfrmLiveBoard::StopMonitoring() {
    // Set first, so that neither a tick under way nor a window activation starts the timer again.
    Closing = true;
    tmRefresh->stop();
    // Waits at most ten times one second for the thread; closing goes on whatever the result.
    m_Storage->StopMonitoring(1000, 10);
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // Logged only, with no box, so that settings that cannot be saved do not hold up the
        // closing.
        Log::WriteToLog("[%s][E]: %s", "TfrmLiveBoard::StopMonitoring", Except::LogText(e.what()).c_str());
    }
}

void TfrmLiveBoard::LoadSettings() {
    Config::CCommonConfig<Registry::TRegIniFile> config(Car::CRTCarFilter::RegistryRoot);
    ConfirmedMapId = FirstInt(config.ReadItem(kSection, "", "SelMap"), 0);
    const int minutes = FirstInt(config.ReadItem(kSection, "", "StaleMinutes"), 60);
    // Minutes become days, the unit of the times: 30 gives about 0.0208. Zero or a negative number
    // falls back to 60 minutes.
    m_StaleAfter = (minutes > 0 ? minutes : 60) / 1440.0;
}

void TfrmLiveBoard::SaveSettings() {
    Config::CCommonConfig<Registry::TRegIniFile> config(Car::CRTCarFilter::RegistryRoot);
    // Only the map is written; the age limit is read at the start and left as stored.
    config.WriteItem(kSection, Config::CConfigItem{"", "SelMap", {std::to_string(SelectedMapId())}});
}

void TfrmLiveBoard::closeEvent(QCloseEvent* event) {
    if (!Closing) {
        // Stopping the reader can take seconds, hence the busy cursor. A second close event finds
        // the flag set and skips the stop.
        Helper::CCursorGuard cursor;
        StopMonitoring();
    }
    event->accept();
}

void TfrmLiveBoard::FitStateToStatusBar() {
    // The message (the cursor's position, a missing map) keeps the room it needs; the state
    // gets the rest, but never less than a third of the bar.
    const QString message = sbStats->currentMessage();
    const QFontMetrics metrics = sbStats->fontMetrics();
    // Four letter widths are left for the gaps. In a bar 900 wide with gaps of 40, a message of
    // 200 leaves the state 660; a message of 700 would leave 160, so the third, 300, applies.
    // Without a message the limit is lifted.
    const int margins = 4 * metrics.horizontalAdvance(QLatin1Char('M'));
    const int room = message.isEmpty() ? QWIDGETSIZE_MAX
                                       : std::max(sbStats->width() / 3,
                                                  sbStats->width() - metrics.horizontalAdvance(message) - margins);
    lbState->setMaximumWidth(room);
}

void TfrmLiveBoard::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitStateToStatusBar();
    if (Closing) return;
    // The old picture was made for the old size, so it is dropped before a new one is asked for.
    imgMap->ClearPicture();
    Redraw();
}

bool TfrmLiveBoard::event(QEvent* event) {
    // Coming back to the window updates it at once; the event then goes on to its normal handling.
    if (event->type() == QEvent::WindowActivate && !Closing) tmRefreshTimer();
    return QMainWindow::event(event);
}
