/*
 * Fills four list windows from the document: statistics, stops, car tasks and events. Shared
 * helpers build the tree widget and add rows that carry an integer id in column 0; in the stop and
 * task lists FollowSelection passes that id to the document as the current point, while the event
 * list uses it to find its selection again after a refill. Each constructor creates its list
 * before filling it, and a fill replaces all the rows. Columns are widened after the guards that
 * cover the filling have ended. Printing works from the list widget, so it follows the rows on
 * screen.
 */
#include "station/views/ListViews.h"

#include "calccore/algorithms/CalcStatsAlg.h"
#include "calccore/algorithms/CalcStopoversAlg.h"
#include "calccore/algorithms/CalcTasksAlg.h"
#include "domain/cars/Car.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/CarEvent.h"
#include "domain/measurement/CarEventsRef.h"
#include "domain/measurement/DataSession.h"
#include "domain/sites/GpsPoint.h"
#include "domain/sites/SitesRef.h"
#include "domain/tasks/CarTask.h"
#include "domain/timeschemes/TimeScheme.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DurationText.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/ListColumns.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/Helper/UserNumber.h"
#include "station/reporthost/ReportInterface.h"
#include "station/document/TorvelDoc.h"
#include "station/views/PlaceText.h"
#include "station/views/ViewHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// Grid lines around every cell. A style sheet rule for the items would draw them too, but it
// takes the items' painting from the style: a selected row then came out blank.
class CGridLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is painted first and the lines go on top, otherwise the item's background would
    // cover them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The view uses one painter for many cells, so the pen has to be put back before the next
        // one is drawn.
        painter->save();
        painter->setPen(QColor(0xd0, 0xd0, 0xd0));
        // A one-pixel outline reaches one pixel past the rectangle's width and height. Taking 1
        // off each keeps the lines of a 100 by 20 cell within its own 100 by 20 pixels.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QTreeWidget* MakeList(QWidget* owner, const char* name, const QStringList& headers, const std::vector<int>& widths,
                      bool grid) {
    // The layout is installed on the owner itself, so the list fills the whole window and the
    // owner must not have a layout yet.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QTreeWidget(owner);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels(headers);
    // Without this the last column would take up the spare width and ignore the width set for it.
    list->header()->setStretchLastSection(false);
    for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
    // setItemDelegate does not take ownership; the list is given as parent so that the delegate is
    // deleted along with it.
    if (grid) list->setItemDelegate(new CGridLinesDelegate(list));
    layout->addWidget(list);
    return list;
}

// Creating the item with the list as parent appends it, so rows stand in the order of the calls.
// The text at index i goes to column i, and data stays 0 for a row that has no point to show.
QTreeWidgetItem* AddRow(QTreeWidget* list, const std::vector<std::string>& texts, int data = 0) {
    auto* item = new QTreeWidgetItem(list);
    for (std::size_t i = 0; i < texts.size(); ++i) item->setText(static_cast<int>(i), QString::fromStdString(texts[i]));
    // The integer is stored in pointer form under the shared list role. RowData reverses exactly
    // this conversion, so the two must change together.
    item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(reinterpret_cast<void*>(std::intptr_t{data})));
    return item;
}

int RowData(const QTreeWidgetItem* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
}

std::string Format(const char* picture, double value, const char* unit) {
    return Helper::UserNumber(picture, value) + " " + unit;
}

// An item that becomes selected hands its data to the document as the current point.
void FollowSelection(Torvel::TfrmTorvelView* view, QTreeWidget* list) {
    // The view is the context object, so the connection ends when the view is destroyed.
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, view, [view, list] {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        // An empty selection leaves the document's point as it is. A selected row whose data is 0
        // does pass 0 on, which stands for no current point.
        if (!selected.isEmpty()) view->Doc().SetCurrentPoint(RowData(selected.front()), nullptr);
    });
}

}  // namespace

// ---- TfrmStatistics

TfrmStatistics::TfrmStatistics(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmStatistics");
    SetCaption("Статистика");
    resize(500, 560);
    lvStats = MakeList(this, "lvStats", {"Статистика", "Значение"}, {300, 150}, false);
    FillList();
}

std::string TfrmStatistics::DurationCaption(const System::TDateTime& duration) {
    return Helper::DurationToText(duration) + " чч:мм";
}

void TfrmStatistics::FillList() {
    Alg::CCalcStatsAlg alg;
    const Alg::CCalcStatsAlg s = alg.Calc(Doc().DataSession(), Doc().FilteredDataSession());
    const bool stationary = Config::CConfigMgr::Instance().IsStationary(Doc().CarId());
    // Keeps the list's own signals quiet while its rows are replaced.
    const QSignalBlocker block(lvStats);
    lvStats->clear();
    const auto time = [](const System::TDateTime& t) { return Helper::FormatDateTime("dd.mm.yy hh:nn:ss", t); };
    // The order here is the order on screen. The total time is the plain span between the first
    // two rows, whereas the other durations come ready from the calculation.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"Начальный период", time(s.m_From)},
        {"Конечный период", time(s.m_To)},
        {"Время работы двигателя", DurationCaption(s.m_EngineTime)},
        {"Время движения", DurationCaption(s.m_MoveTime)},
        {"Время стационарной работы", DurationCaption(s.m_StationaryTime)},
        {"Моточасы", DurationCaption(s.m_MotoTime)},
        {"Общее время", DurationCaption(s.m_To.Val - s.m_From.Val)},
        {"Пробег", Format("0.000", s.m_Distance, "км")},
        {"Средняя скорость", Format("0", s.m_AvgSpeed, "км/ч")},
        {"Максимальная скорость", Format("0", s.m_MaxSpeed, "км/ч")},
        {"Начальный объем топлива", Format("0", s.m_BeginFuel, "л")},
        {"Конечный объем топлива", Format("0", s.m_EndFuel, "л")},
        {"Минимальный объем топлива", Format("0", s.m_MinFuel, "л")},
        {"Максимальный объем топлива", Format("0", s.m_MaxFuel, "л")},
        {"Объем заправок", Format("0", s.m_Leadings, "л")},
        {"Объем сливов", Format("0", s.m_Discharges, "л")},
        {"Расход топлива", Format("0", s.m_Consumption, "л")},
        {"Расход топлива в стационарном режиме", Format("0", s.m_StationaryConsumption, "л")},
        {"Средний расход топлива на час работы двигателя", Format("0", s.m_ConsumptionPerHour, "л")},
        {"Средний расход топлива в стационарном режиме на час", Format("0", s.m_StationaryConsumptionPerHour, "л")},
    };
    for (const auto& [caption, value] : rows) AddRow(lvStats, {caption, value});
    // Consumption per 100 km is left out for a car configured as stationary, which makes its list
    // two rows shorter.
    if (!stationary) {
        AddRow(lvStats, {"Средний расход топлива на 100 км", Format("0", s.m_ConsumptionPer100, "л")});
        AddRow(lvStats, {"Средний расход топлива на 100 км в движении", Format("0", s.m_ConsumptionPer100Moving, "л")});
    }
    // A long name would otherwise run straight into its value.
    Helper::WidenColumnsToTexts(lvStats, lvStats->fontMetrics().horizontalAdvance(QStringLiteral("  ")));
}

void TfrmStatistics::Print() {
    // The rows come from the list as it stands, so the two distance rows are missing from the
    // print as well when the list omits them.
    Views::RunPrintList(Views::MakePrintList(*lvStats, Views::ListTitle(Doc(), "Статистика работы для %s\nза %s - %s"),
                                             {{0, 8}, {1, 8}}));
}

// ---- TfrmStopovers

TfrmStopovers::TfrmStopovers(QMdiArea* area, Torvel::CTorvelDoc* doc)
    : Torvel::TfrmTorvelView(area, doc), m_Sites(std::make_unique<Site::CSitesRef>(-1)) {
    setObjectName("frmStopovers");
    SetCaption("Остановки");
    resize(900, 450);
    // m_Sites is already set in the initialiser list; FillList at the end of this constructor
    // needs both it and the list widget.
    lvStopovers = MakeList(this, "lvStopovers", {"Название", "Время", "Длительность", "Место"}, {130, 150, 150, 450}, true);
    FollowSelection(this, lvStopovers);
    FillList();
}

// Defined here, where CSitesRef is a complete type, because a unique_ptr needs the full type to
// delete its object.
TfrmStopovers::~TfrmStopovers() = default;

void TfrmStopovers::DocChanged(unsigned char bits) {
    // The parameters supply the time format and the distance used for place names, so they are
    // renewed before the refresh and just when their bit is set.
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_ViewParams = GPS::CGPSView();
    RefreshView();
}

std::string TfrmStopovers::TimeText(const System::TDateTime& time) const {
    return Helper::FormatDateTime(m_ViewParams.DateTimeFormat(), time);
}

std::string TfrmStopovers::DurationText(const Alg::CStopover& stop) {
    // A stop lasts until the later of its end and the moment of moving off, so a MovingTime
    // earlier than ToTime does not shorten it.
    const double d = std::max(stop.ToTime.Val, stop.MovingTime.Val) - stop.FromTime.Val;
    // The small addition stops a whole number of seconds, stored as a slightly smaller fraction of
    // a day, from being cut to the second before.
    const long long seconds = static_cast<long long>(std::floor(d * 86400.0 + 1e-6));
    long long h = seconds / 3600, m = seconds / 60 % 60;
    const long long s = seconds % 60;
    char text[64];
    if (h != 0) {
        // Seconds are not shown beside hours, so they are rounded into the minutes, with a carry:
        // 1 h 59 min 40 s becomes 2 h 0 min. Below one hour they are printed and nothing is
        // rounded, so 45 min 40 s stays as it is.
        if (s >= 30 && ++m == 60) {
            m = 0;
            ++h;
        }
        std::snprintf(text, sizeof text, "%lld час %lld мин", h, m);
    } else if (m != 0) {
        std::snprintf(text, sizeof text, "%lld мин %lld сек", m, s);
    } else {
        std::snprintf(text, sizeof text, "%lld сек", s);
    }
    return text;
}

std::string TfrmStopovers::PlaceText(int pointId, Device::CDataSession* series) {
    // A null series means the filtered session. The id is looked up in the given series, so a
    // point found in the raw session has to be passed together with that session.
    if (!series) series = Doc().FilteredDataSession();
    if (!series) return {};
    auto it = series->Find(pointId);
    // An unknown id gives an empty place instead of reading through the end iterator.
    if (it == series->End()) return {};
    return Views::SitesPlaceText(*m_Sites, GPS::PT(it->Latitude(), it->Longitude()), m_ViewParams.MaxSiteNearst());
}

void TfrmStopovers::FillList() {
    // Filling is a separate method so that its cursor and width guards are gone before the columns
    // are widened. The widening also runs when FillRows returns early.
    FillRows();
    Helper::WidenColumnsToTexts(lvStopovers);
}

void TfrmStopovers::FillRows() {
    Helper::CCursorGuard cursor;
    Helper::CListViewWidthGuard widths(lvStopovers);
    // Every place text below is worked out from m_Sites, so the sites are reloaded before the
    // first row is made.
    m_Sites->Refresh();
    // Clearing a list with a selected row would otherwise fire FollowSelection and change the
    // document's current point during a refresh.
    const QSignalBlocker block(lvStopovers);
    lvStopovers->clear();
    Device::CDataSession* filtered = Doc().FilteredDataSession();
    Device::CDataSession* raw = Doc().DataSession();
    // From here on the filtered session has at least one point, which reading *Begin() and the
    // search for the last point rely on.
    if (!filtered || filtered->Count() == 0) return;
    Alg::CCalcStopoversAlg alg;
    const std::list<Alg::CStopover> stops = alg.Execute(filtered, 0, 0, nullptr);

    const Device::CDeviceData first = *filtered->Begin();
    // The first point's own time is the fallback; it is replaced once a point with a valid GPS fix
    // is found.
    System::TDateTime startTime = first.Time();
    std::string startPlace;
    // Returns a pointer to the point inside the session, or null if no point has a valid fix. It
    // is used at once and not kept.
    const auto firstFix = [](Device::CDataSession& s) -> const Device::CDeviceData* {
        for (auto it = s.Begin(); it != s.End(); ++it)
            if (it->IsValidGPS()) return &*it;
        return nullptr;
    };
    // The raw session is searched only if the filtered one has no valid fix at all. If neither has
    // one, the row shows the first point's time and an empty place.
    if (const Device::CDeviceData* p = firstFix(*filtered)) {
        startPlace = PlaceText(p->Id(), filtered);
        startTime = p->Time();
    } else if (raw) {
        if (const Device::CDeviceData* q = firstFix(*raw)) {
            startPlace = PlaceText(q->Id(), raw);
            startTime = q->Time();
        }
    }
    // The row's id is that of the first filtered point even when place and time come from a later
    // fix, so selecting it leads to the start of the data.
    AddRow(lvStopovers, {"Начало", TimeText(startTime), "", startPlace}, first.Id());
    int n = 0;
    for (const Alg::CStopover& stop : stops) {
        char caption[32];
        // The buffer has room: the word and the space take 19 bytes in UTF-8, and a positive int
        // adds at most 10 digits and the closing zero, 30 in all.
        std::snprintf(caption, sizeof caption, "Остановка %d", ++n);
        AddRow(lvStopovers,
               {caption, "с " + TimeText(stop.FromTime) + " по " + TimeText(stop.ToTime), DurationText(stop),
                PlaceText(stop.FirstDataId, nullptr)},
               stop.FirstDataId);
    }
    // Walks forward through the whole session and overwrites the result with each valid fix, so
    // the last one remains.
    const auto lastFix = [](Device::CDataSession& s) -> const Device::CDeviceData* {
        const Device::CDeviceData* found = nullptr;
        for (auto it = s.Begin(); it != s.End(); ++it)
            if (it->IsValidGPS()) found = &*it;
        return found;
    };
    Device::CDeviceData last;
    // The same forward walk finds the last point; the check for an empty session above ensures
    // that it runs at least once.
    for (auto it = filtered->Begin(); it != filtered->End(); ++it) last = *it;
    std::string endPlace;
    if (const Device::CDeviceData* p = lastFix(*filtered)) {
        endPlace = PlaceText(p->Id(), filtered);
    } else if (raw) {
        if (const Device::CDeviceData* q = lastFix(*raw)) endPlace = PlaceText(q->Id(), raw);
    }
    // Time and id belong to the last filtered point whether or not it has a fix, while the place
    // comes from the last valid fix.
    AddRow(lvStopovers, {"Конец", TimeText(last.Time()), "", endPlace}, last.Id());
}

void TfrmStopovers::Print() {
    Views::RunPrintList(Views::MakePrintList(*lvStopovers, Views::ListTitle(Doc(), "Список остановок для %s за %s - %s"),
                                             {{0, 8}, {1, 8}, {2, 8}, {3, 11}}));
}

// ---- TfrmCarTasksState

TfrmCarTasksState::TfrmCarTasksState(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmCarTasksState");
    SetCaption("Задания машине");
    resize(800, 400);
    lvCarTasksState = MakeList(this, "lvCarTasksState", {"Название", "Действительно", "Состояние"}, {130, 200, 400}, true);
    FollowSelection(this, lvCarTasksState);
    FillList();
}

void TfrmCarTasksState::DocChanged(unsigned char bits) {
    // Renewed before the refresh because the rows format their times with these parameters.
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_ViewParams = GPS::CGPSView();
    RefreshView();
}

void TfrmCarTasksState::FillList() {
    // As in the stop list, the widening waits until the guards inside FillRows have ended.
    FillRows();
    Helper::WidenColumnsToTexts(lvCarTasksState);
}

void TfrmCarTasksState::FillRows() {
    Helper::CCursorGuard cursor;
    Helper::CListViewWidthGuard widths(lvCarTasksState);
    // Without a raw session the id is -1, which the code below treats as no particular car.
    const int carId = Doc().DataSession() ? Doc().DataSession()->CarId() : -1;
    TimeScheme::CTimeScheme scheme(carId);
    // The document's dates are turned into period limits by the car's time scheme, and the tasks
    // are requested for that wider or shifted span rather than for the bare dates.
    const System::TDateTime from = scheme.PeriodBegin(Doc().FromDate());
    const System::TDateTime to = scheme.PeriodEnd(Doc().ToDate());
    Car::CCarTasksRef tasks(carId, from, to);
    Alg::CCalcTasksAlg alg;
    // Has to run before the rows are made: the tasks go in by pointer, and the loop below reads
    // their state, time and point of completion.
    alg.Execute(Doc().FilteredDataSession(), &tasks);
    // Keeps the emptied list from passing a changed selection to the document through
    // FollowSelection.
    const QSignalBlocker block(lvCarTasksState);
    lvCarTasksState->clear();
    // Without a car only the cars the user may see count, not every car's tasks.
    std::set<int> visible;
    if (carId == -1)
        for (auto it = Doc().UserCars().Begin(); it != Doc().UserCars().End(); ++it) visible.insert(it->Id());
    const auto time = [this](const System::TDateTime& t) { return Helper::FormatDateTime(m_ViewParams.DateTimeFormat(), t); };
    for (auto it = tasks.Begin(); it != tasks.End(); ++it) {
        // The set is filled and consulted just for -1; with a real car it stays empty and must not
        // be used to filter.
        if (carId == -1 && visible.count(it->CarId()) == 0) continue;
        std::string state;
        int data = 0;
        switch (it->State()) {
        case Alg::CCalcTasksAlg::Done:
            state = "Выполнено в " + time(it->DoneTime());
            // A completed task is the one case that stores a point, so selecting its row leads to
            // where it was done. The other rows keep 0.
            data = it->DonePoint();
            break;
        case Alg::CCalcTasksAlg::Awaited:
            state = "*** Ожидается к выполнению ***";
            break;
        // Any state other than done or awaited is shown as not carried out, including one added to
        // the algorithm later.
        default:
            state = "*** НЕ ВЫПОЛНЕНО ***";
            break;
        }
        AddRow(lvCarTasksState, {it->Name(), time(it->ValidFrom()) + " - " + time(it->ValidTo()), state}, data);
    }
}

void TfrmCarTasksState::Print() {
    Views::RunPrintList(Views::MakePrintList(*lvCarTasksState, Views::ListTitle(Doc(), "Список заданий для %s за %s - %s"),
                                             {{0, 8}, {1, 8}, {2, 8}}));
}

// ---- TfrmEventsList

namespace {
// One event kind with its caption and the key under which its colour is looked up.
struct SKind {
    int Kind;
    const char* Text;
    int ColorKey;
};
// Both lookups search this table by number, so the order does not matter and gaps are allowed: 12
// has no entry. Kinds may share a colour key, as 4 and 5 do.
const SKind kKinds[] = {
    {1, "включение питания", 1},
    {2, "включение зажигания", 2},
    {3, "выключение зажигания", 3},
    {4, "выключение питания", 4},
    {5, "большой перерыв в данных GPS", 4},
    {6, "отключение питания - сработал предохранитель на замыкание", 14},
    {7, "включение питания - предохранитель на замыкание работает нормально", 13},
    {8, "отключение антенны GPS", 15},
    {9, "подключение антенны GPS", 16},
    {10, "отключение датчика бензовоза", 17},
    {11, "подключение датчика бензовоза", 18},
    {13, "восстановление данных GPS", 16},
    {14, "тревожная кнопка нажата", 39},
    {15, "тревожная кнопка отжата", 40},
};
// Keeps a row's background colour in the item. The value must differ from
// Helper::kListItemDataRole, which holds the event id in the same column.
constexpr int kColorRole = Qt::UserRole + 2;
}  // namespace

std::string TfrmEventsList::KindText(int kind) {
    for (const SKind& k : kKinds)
        if (k.Kind == kind) return k.Text;
    // A kind without an entry gets an empty caption; its row is still listed.
    return {};
}

int TfrmEventsList::KindColorKey(int kind) {
    for (const SKind& k : kKinds)
        if (k.Kind == kind) return k.ColorKey;
    // 0 is used by no entry, so FillList can read it as no colour key.
    return 0;
}

TfrmEventsList::TfrmEventsList(QMdiArea* area, Torvel::CTorvelDoc* doc) : Torvel::TfrmTorvelView(area, doc) {
    setObjectName("frmEventsList");
    SetCaption("Список событий");
    resize(500, 500);
    lvEvents = MakeList(this, "lvEvents", {"Дата/время", "Событие"}, {150, 200}, false);
    actShowArtificial = new QAction(this);
    actShowArtificial->setObjectName("actShowArtificial");
    actShowArtificial->setShortcut(QKeySequence(Qt::ALT | Qt::Key_1));
    actHideArtificial = new QAction(this);
    actHideArtificial->setObjectName("actHideArtificial");
    actHideArtificial->setShortcut(QKeySequence(Qt::ALT | Qt::Key_0));
    // The actions have no text and are put in no menu here; adding them to the window is what
    // makes Alt+1 and Alt+0 work.
    addAction(actShowArtificial);
    addAction(actHideArtificial);
    connect(actShowArtificial, &QAction::triggered, this, [this] { actShowArtificialExecute(); });
    connect(actHideArtificial, &QAction::triggered, this, [this] { actHideArtificialExecute(); });
    // 0 stands for no event to select again, the same value SelectedEvent gives for an empty
    // selection.
    FillList(0);
}

void TfrmEventsList::DocChanged(unsigned char bits) {
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_Colors = Config::CGraphColors();
    // The argument is evaluated before FillList clears the list, so the selected id is still there
    // to be read.
    FillList(SelectedEvent());
}

int TfrmEventsList::SelectedEvent() const {
    const QList<QTreeWidgetItem*> selected = lvEvents->selectedItems();
    return selected.isEmpty() ? 0 : RowData(selected.front());
}

void TfrmEventsList::actShowArtificialExecute() {
    // The flag must be set before the refill, which reads it for each event; the selection is
    // carried over by id.
    m_ShowArtificial = true;
    FillList(SelectedEvent());
}

void TfrmEventsList::actHideArtificialExecute() {
    m_ShowArtificial = false;
    FillList(SelectedEvent());
}

void TfrmEventsList::FillList(int selectId) {
    {
        // The guard has a block of its own so that it ends before the columns are measured and
        // events are processed below.
        Helper::CUpdateGuard<QTreeWidget> frozen(lvEvents);
        lvEvents->clear();
        QTreeWidgetItem* remembered = nullptr;
        if (Device::CCarEventsRef* events = Doc().CarEvents()) {
            for (auto it = events->Begin(); it != events->End(); ++it) {
                const int kind = static_cast<int>(it->EventType());
                // Artificial events of kinds 5 and 13 are exempt and shown in either mode. An
                // artificial event of kind 2, for example, appears only after Alt+1.
                const bool hiddenKind = it->IsArtificial() && kind != 5 && kind != 13;
                if (hiddenKind && !m_ShowArtificial) continue;
                QTreeWidgetItem* item = AddRow(lvEvents, {Views::DateTimeToStr(it->EventDate()), KindText(kind)}, it->Id());
                const int key = KindColorKey(kind);
                // Key 0 skips the lookup, and a key without a colour gives null; both end in a
                // black background.
                const Config::TColor* colour = key ? m_Colors.ColorByKey(key) : nullptr;
                // The lowest byte is red, the next green and the third blue: 0x0080FF becomes red
                // 255, green 128, blue 0.
                const QColor back = colour ? QColor(*colour & 0xFF, (*colour >> 8) & 0xFF, (*colour >> 16) & 0xFF) : QColor(0, 0, 0);
                item->setData(0, kColorRole, back);
                // Dark rows (an unknown kind's black among them) get light text to stay legible.
                const QColor text = back.lightnessF() < 0.45 ? QColor(Qt::white) : QColor(Qt::black);
                QFont font = item->font(0);
                // When artificial events are switched on, bold type tells these rows from those
                // that are listed anyway.
                font.setBold(hiddenKind);  // the state index 1 of an artificial event
                for (int c = 0; c < 2; ++c) {
                    item->setBackground(c, back);
                    item->setForeground(c, text);
                    item->setFont(c, font);
                }
                // Items are new after each fill, so the earlier selection is found again by event
                // id and not by pointer or row.
                if (it->Id() == selectId) remembered = item;
            }
        }
        // If that event is now hidden or gone, no row is selected here.
        if (remembered) Helper::SelectListItem(remembered);
    }
    Helper::WidenColumnsToTexts(lvEvents);
    // Waiting events run inside this call and may refill the list, so no item pointer may be used
    // after it.
    QCoreApplication::processEvents();
}
