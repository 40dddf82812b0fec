/*
 * Finds the fill-ups and drains of one car over a period and prints a summary table, a message
 * when there are none, and a page of four graphs for an event. Detection is lazy: the summary's
 * dataset starts it on its first pass and merges both event lists into one table ordered by start
 * time, while the separate lists drive the graph pages. Texts and graphs go through one value
 * callback, which reads what the three iterators point at, so the datasets must position them
 * first. Graphs are drawn on the final pass only.
 */
#include "reports/leadings/f_LeadingsReport.h"

#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "domain/charts/widgets/ChartFill.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/framework/charts/ChartPicture.h"

#include <QChart>
#include <QLayout>

#include <cmath>

namespace {

const char* const kTitle = "Отчёт по заправкам и сливам по машине [CarName] за период с [FromDate] по [ToDate]";
// With the prefix L or D these become the names of the template's chart objects and the keys of
// m_Charts. The value callback also reads their parts: the ending "Graph", and "Limited" and
// "Fuel" inside. A new name has to follow the same pattern.
const char* const kGraphNames[] = {"FuelGraph", "LimitedFuelGraph", "SpeedGraph", "LimitedSpeedGraph"};

// The stored series holding a point of the car. False when the point is gone: the catalogue
// then keeps its all-cars filter, and its first element would be some other car's series.
bool HoldingSeries(int dataId, int carId, Device::CDataSession& series) {
    Device::CDataSessionsRef list(-999, 0, 0, 0);
    list.SelectByPoint(dataId, carId);
    if (list.SessionId() == 0) return false;
    list.Refresh();
    // The refreshed list can still be empty, and its begin must not be dereferenced then. On
    // either failure `series` stays as the caller passed it.
    if (list.Begin() == list.End()) return false;
    series = *list.Begin();
    return true;
}

// The event's own graph spans minutes: its times at the top axis' round steps; the series'
// graph over its hours as the chart spreads them.
void SetBottomRange(const TfrChartView* picture, Drawer::CChart& chart, bool limited, double from, double to) {
    if (limited) Report::SetTimeRangeOnTopGrid(picture, chart, from, to);
    else chart.SetBottomRange(from, to);
}

}  // namespace

TfrmLeadingsReport::TfrmLeadingsReport(QWidget* owner) : TfrmMDIReport(owner), m_Car(-1) {
    setObjectName("frmLeadingsReport");
    setWindowTitle("Отчёт по заправкам и сливам");
    resize(696, 480);
    frPreview1 = AddPreview(frReport, "Заправки и сливы");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    // The end position means "no current event" to the value callback, so fields asked for before
    // a dataset has started come out empty.
    m_LeadingIt = m_Leadings.end();
    m_DischargeIt = m_Discharges.end();
    m_ActionIt = m_Actions.end();

    dsLeadings.OnFirst = [this] {
        // When the summary has already found fill-ups, its result is used. Without any, the
        // detection runs again at each OnFirst. It also replaces the drains and resets their
        // iterator, so it must not happen in the middle of a pass over them.
        if (m_Leadings.empty()) DetectActions();
        m_LeadingIt = m_Leadings.begin();
        // Restarted with each pass, so that the first event does not ask for a new page.
        m_LeadingRow = 0;
    };
    dsLeadings.OnNext = [this] {
        if (m_LeadingIt != m_Leadings.end()) ++m_LeadingIt;
    };
    dsLeadings.OnCheckEOF = [this](bool& eof) { eof = m_LeadingIt == m_Leadings.end(); };
    dsDischarges.OnFirst = [this] {
        // Starts no detection of its own: the drains come from the same run as the fill-ups, so
        // one of the other two datasets has to be opened earlier.
        m_DischargeIt = m_Discharges.begin();
        m_DischargeRow = 0;
    };
    dsDischarges.OnNext = [this] {
        if (m_DischargeIt != m_Discharges.end()) ++m_DischargeIt;
    };
    dsDischarges.OnCheckEOF = [this](bool& eof) { eof = m_DischargeIt == m_Discharges.end(); };
    dsActions.OnFirst = [this] {
        // A filled table is reused by later passes. An empty one may mean "not computed" or
        // "nothing found", so a period without events is searched again.
        if (m_Actions.empty()) BuildActions();
        m_ActionIt = m_Actions.begin();
    };
    dsActions.OnNext = [this] {
        if (m_ActionIt != m_Actions.end()) ++m_ActionIt;
    };
    dsActions.OnCheckEOF = [this](bool& eof) { eof = m_ActionIt == m_Actions.end(); };
    // Makes eight charts, keyed by object names such as "LFuelGraph" or "DLimitedSpeedGraph". The
    // drawing methods look them up by the picture's name and dereference the result unchecked, so
    // these keys and the names given in BuildTemplate must agree.
    for (const char* prefix : {"L", "D"})
        for (const char* graph : kGraphNames) m_Charts[std::string(prefix) + graph] = std::make_unique<Drawer::CChart>();
    BuildTemplate();
}

TfrmLeadingsReport::~TfrmLeadingsReport() = default;

// The order of the pages matters: the summary comes first because its dataset runs the detection,
// and the empty page and the event pages depend on the lists it fills.
void TfrmLeadingsReport::BuildTemplate() {
    // 1. Summary.
    TfrPage* page = Report::AddReportPage(frReport);
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 40)->AddMemo("Memo2", 0, 0, 684, 36, kTitle);
    title->Bold = true;
    title->FontSize = 12;
    title->Alignment = Report::alCenter;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 36);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->Dataset = &dsActions;
    TfrBand* footer = page->AddBand(TfrBandType::MasterFooter, "MasterFooter1", 18);
    struct CColumn {
        const char* Head;
        const char* Cell;
        double Width;
    };
    const CColumn columns[] = {{"№\nп/п", "[LINE#]", 36},
                               {"Смена", "[Period]", 270},
                               {"Время заправки/слива", "[ActionTime]", 162},
                               {"Объем заправки, л", "[Leading]", 108},
                               {"Объем\nслива, л", "[Discharge]", 108}};
    double x = 0;
    int n = 0;
    for (const CColumn& c : columns) {
        ++n;
        TfrMemoView* head = header->AddMemo("mmHead" + std::to_string(n), x, 0, c.Width, 36, c.Head);
        head->Bold = true;
        head->FrameTyp = frAll;
        head->Alignment = Report::alCenter | Report::alMiddle;
        TfrMemoView* cell = band->AddMemo("mmCell" + std::to_string(n), x, 0, c.Width, 18, c.Cell);
        cell->FrameTyp = frAll;
        cell->Stretched = true;
        if (n >= 4) {
            cell->Alignment = Report::alRight;
            cell->Format = TfrFormat::FixedDecimals(1);  // litres to a tenth in every row
        }
        x += c.Width;
    }
    // The label spans the first three columns, 36 + 270 + 162 = 468, which puts the sums under the
    // volume columns at 468 and 576. The columns above are placed by a running x, but these
    // positions are fixed and need changing along with the widths.
    TfrMemoView* total = footer->AddMemo("mmTotal", 0, 0, 468, 18, "Итого:");
    total->Bold = true;
    total->FrameTyp = frAll;
    for (auto [name, text, left] : {std::tuple{"mmTotalLeading", "[Sum([Leading])]", 468.0},
                                    std::tuple{"mmTotalDischarge", "[Sum([Discharge])]", 576.0}}) {
        TfrMemoView* sum = footer->AddMemo(name, left, 0, 108, 18, text);
        sum->Bold = true;
        sum->FrameTyp = frAll;
        sum->Alignment = Report::alRight;
        sum->Format = TfrFormat::FixedDecimals(1);
    }
    Report::AddPageFooter(page, kTitle);

    // 2. Nothing found.
    page = Report::AddReportPage(frReport);
    TfrBand* empty = page->AddBand(TfrBandType::MasterData, "EmptyBand", 0);
    // The band has no dataset; a single fixed record makes it come up once, and its handler then
    // decides whether anything shows.
    empty->RecordCount = 1;
    TfrMemoView* message = empty->AddMemo("EmptyMessage", 0, 0, 684, 0, "Заправок и сливов не обнаружено");
    message->FontSize = 14;
    message->Bold = true;
    message->Alignment = Report::alCenter | Report::alMiddle;
    empty->OnBeforePrint = [this, message](TfrBand& b) {
        double h = 0;
        bool v = false;
        // Decided at print time, since the lists are still empty when the template is built. If
        // either list has an event, the band shrinks to height 0 and is hidden; otherwise the
        // message takes the page's free space less 20.
        if (m_Leadings.empty() && m_Discharges.empty()) {
            h = frReport.FreeSpace() - 20;
            v = true;
        }
        message->dy = h;
        message->Visible = v;
        b.Height = h;
        b.Visible = v;
    };
    Report::AddPageFooter(page, kTitle);

    // 3 and 4. A landscape page per event.
    for (bool leading : {true, false}) {
        page = Report::AddReportPage(frReport);
        page->pgWidth = 2970;
        page->pgHeight = 2100;
        const std::string p = leading ? "L" : "D";
        TfrBand* events = page->AddBand(TfrBandType::MasterData, "MasterBand" + p, 612);
        events->Dataset = leading ? static_cast<TfrDataset*>(&dsLeadings) : &dsDischarges;
        TfrMemoView* caption = events->AddMemo(
            "mmTitle" + p, 0, 0, 996, 30,
            leading ? "Заправка [CarName] объемом [LFuel] л. с [LFromTime] по [LToTime]"
                    : "Слив с [CarName] объемом [DFuel] л. с [DFromTime] по [DToTime]");
        caption->Bold = true;
        caption->FontSize = 12;
        caption->Alignment = Report::alCenter;
        // Two by two with gaps of 4: across, 496 + 4 + 496 = 996, the caption's width; down, 32 +
        // 288 + 4 + 288 = 612, the band's height. A new graph size has to be carried into both.
        const double w = 496, h = 288;
        events->AddChart(p + "FuelGraph", 0, 32, w, h);
        events->AddChart(p + "LimitedFuelGraph", w + 4, 32, w, h);
        events->AddChart(p + "SpeedGraph", 0, 32 + h + 4, w, h);
        events->AddChart(p + "LimitedSpeedGraph", w + 4, 32 + h + 4, w, h);
        events->OnBeforePrint = [this, leading](TfrBand&) {
            int& row = leading ? m_LeadingRow : m_DischargeRow;
            // The first event stays on the page already open, and later ones start their own: with
            // three events the counter reads 0, 1, 2 and NewPage is called twice. The graphs are
            // drawn after that, for the event the iterator is on.
            if (row++ > 0 && !(m_Leadings.empty() && m_Discharges.empty())) frReport.NewPage();
            DrawGraphs(leading);
        };
        Report::AddPageFooter(page, kTitle);
    }
}

// Both detectors work on the same raw series and the filtered view of it. `filtered` is given the
// address of `raw`, so `raw` must be declared first and outlive it. Replacing the lists leaves old
// iterators unusable, hence the reset to the end. The summary table is not touched here;
// BuildActions renews both.
void TfrmLeadingsReport::DetectActions() {
    Device::CDataSession raw(m_FromDate, m_ToDate, m_Car.Id(), 0);
    Device::CFilteredDataSession filtered(&raw);
    Alg::CLeadingDetectAlg leadings;
    m_Leadings = leadings.Detect(&raw, &filtered);
    Alg::CDischargeDetectAlg discharges;
    m_Discharges = discharges.Detect(&raw, &filtered);
    m_LeadingIt = m_Leadings.end();
    m_DischargeIt = m_Discharges.end();
}

void TfrmLeadingsReport::BuildActions() {
    DetectActions();
    MakeActions();
}

void TfrmLeadingsReport::MakeActions() {
    m_Actions.clear();
    auto add = [this](const Alg::CLeadingInfo& event, bool leading) {
        CAction action;
        Device::CDataSession series;
        // If the event's first point is no longer stored, the row is still printed, with its
        // period left empty.
        if (HoldingSeries(event.FirstDataId, m_Car.Id(), series))
            action.Period = Helper::FormatDateTime("dd.mm.yy hh:nn", series.FromDate()) + " - " +
                            Helper::FormatDateTime("dd.mm.yy hh:nn", series.ToDate());
        action.ActionTime = ActionTimeText(event);
        // The volume goes into one column and 0 into the other; a drain's sign is turned, so a
        // Volume of -40 shows as 40. The zeros let the footer sum each column over all rows
        // without mixing the two kinds.
        action.Leading = leading ? event.Volume : 0;
        action.Discharge = leading ? 0 : -event.Volume;
        m_Actions.emplace(event.FromTime.Val, action);  // after the rows of an equal start
    };
    // Fill-ups are added first, so at an equal start time a fill-up stands before a drain.
    for (const Alg::CLeadingInfo& e : m_Leadings) add(e, true);
    for (const Alg::CLeadingInfo& e : m_Discharges) add(e, false);
    m_ActionIt = m_Actions.end();
}

std::string TfrmLeadingsReport::ActionTimeText(const Alg::CLeadingInfo& event) {
    // The whole part of a TDateTime is the day and the fraction the time of day. From 45000.40 to
    // 45000.45 the day is the same, giving "09:36 - 10:48"; from 45000.98 to 45001.02 midnight is
    // crossed, and both ends get their dates.
    const bool sameDay = std::trunc(event.FromTime.Val) == std::trunc(event.ToTime.Val);
    const char* format = sameDay ? "hh:nn" : "dd.mm.yy hh:nn";
    return Helper::FormatDateTime(format, event.FromTime) + " - " + Helper::FormatDateTime(format, event.ToTime);
}

// Draws by asking for the four graph values: drawing is a side effect of frReportGetValue, so the
// returned text is dropped. The dataset's iterator must already be on the event.
void TfrmLeadingsReport::DrawGraphs(bool leading) {
    TfrValue ignored;
    for (const char* graph : kGraphNames) frReportGetValue((leading ? "L" : "D") + std::string(graph), ignored);
}

void TfrmLeadingsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    const bool hasLeading = m_LeadingIt != m_Leadings.end();
    const bool hasDischarge = m_DischargeIt != m_Discharges.end();
    const bool hasAction = m_ActionIt != m_Actions.end();
    // The callers test `has` a second time when they pass the time, because arguments are
    // evaluated before the call: without that test an end iterator would be dereferenced before
    // this lambda could check anything.
    auto timeOf = [](bool has, System::TDateTime t) {
        return has ? Helper::FormatDateTime("dd.mm.yy hh:nn", t) : std::string();
    };
    if (name == "CarName") value.SetText(m_Car.FullName());
    else if (name == "LFromTime") value.SetText(timeOf(hasLeading, hasLeading ? m_LeadingIt->FromTime.Val : 0.0));
    else if (name == "DFromTime") value.SetText(timeOf(hasDischarge, hasDischarge ? m_DischargeIt->FromTime.Val : 0.0));
    else if (name == "LToTime") value.SetText(timeOf(hasLeading, hasLeading ? m_LeadingIt->ToTime.Val : 0.0));
    else if (name == "DToTime") value.SetText(timeOf(hasDischarge, hasDischarge ? m_DischargeIt->ToTime.Val : 0.0));
    else if (name == "LFuel") value.SetText(hasLeading ? Helper::FormatFloat("0", m_LeadingIt->Volume) : "");
    else if (name == "DFuel") value.SetText(hasDischarge ? Helper::FormatFloat("0", -m_DischargeIt->Volume) : "");
    else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yy hh:nn", m_FromDate));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yy hh:nn", m_ToDate));
    else if (name == "UserName") value.SetText(Report::OperatorName());
    else if (name.size() > 6 && name.compare(name.size() - 5, 5, "Graph") == 0 && (name[0] == 'L' || name[0] == 'D')) {
        value.SetText("");
        // The cast gives null if the template has no such object or it is not a chart; then, as
        // with no current event, nothing is drawn and the value stays an empty text.
        auto* picture = dynamic_cast<TfrChartView*>(frReport.FindObject(name));
        const bool leading = name[0] == 'L';
        const bool has = leading ? hasLeading : hasDischarge;
        if (!picture || !has) return;
        const Alg::CLeadingInfo& event = leading ? *m_LeadingIt : *m_DischargeIt;
        const bool limited = name.find("Limited") != std::string::npos;
        if (name.find("Fuel") != std::string::npos) DrawFuelGraph(event, limited, picture);
        else DrawSpeedGraph(event, limited, picture);
    } else if (name == "IsEmpty") value.SetBool(m_Leadings.empty() && m_Discharges.empty());
    else if (name == "Period") value.SetText(hasAction ? m_ActionIt->second.Period : "");
    else if (name == "ActionTime") value.SetText(hasAction ? m_ActionIt->second.ActionTime : "");
    else if (name == "Leading") {
        // Passed as a number, not as text, for the footer's Sum and the cell's one-decimal format
        // to work on.
        if (hasAction) value.SetNumber(m_ActionIt->second.Leading);
        else value.SetText("");
    } else if (name == "Discharge") {
        if (hasAction) value.SetNumber(m_ActionIt->second.Discharge);
        else value.SetText("");
    } else Report::CommonVariable(name, value);
}

void TfrmLeadingsReport::DrawFuelGraph(const Alg::CLeadingInfo& event, bool limited, TfrChartView* picture) {
    // Leaves before any series is read, so the earlier passes of a report cost no chart work.
    if (!frReport.FinalPass()) return;
    Drawer::CChart& chart = *m_Charts[picture->Name];
    Device::CDataSession series;
    if (!HoldingSeries(event.FirstDataId, m_Car.Id(), series)) {
        picture->Picture = QPicture();  // the event's points are gone: an empty graph
        return;
    }
    // The limited graph covers the event alone, the other the whole stored series holding its
    // first point. For a fill-up from 10:10 to 10:25 in a series from 08:00 to 18:00 the two
    // graphs span 15 minutes and 10 hours.
    const double from = limited ? event.FromTime.Val : series.FromDate().Val;
    const double to = limited ? event.ToTime.Val : series.ToDate().Val;
    // The chart object serves one event after another, so titles and series are set up once.
    // Adding them again would pile up series, while the filling below goes by index: 0 for the raw
    // level, 1 for the filtered one.
    if (chart.SeriesCount() == 0) {
        Report::SetUpEventChart(chart, "График расхода топлива", "Объем топлива, л");
        // The fuel graph's title is white on the white chart: the page's title names the event.
        chart.Chart()->setTitleBrush(QBrush(Qt::white));
        chart.AddSeries("lsLevel1", 0x0000FF);
        chart.AddSeries("lsLevelFiltered1", 0x0000FF);
    }
    Device::CDataSession raw(from, to, series.CarId(), series.DeviceId());
    Device::CDataSession source(from, to, series.CarId(), series.DeviceId());
    // Keeps the address of `source`, which must therefore stay alive until the series and the
    // event bands are filled.
    Device::CFilteredDataSession filtered(&source);
    const Config::CGraphColors colors;
    Drawer::FillLevelSeries(colors, raw, chart.Series(0), filtered, chart.Series(1));
    SetBottomRange(picture, chart, limited, from, to);
    Drawer::FillEventBands(colors, chart, filtered);
    ++m_GraphLoads;
    // Comes last, once series, range and bands are in place; the same chart is refilled for the
    // next event.
    Report::RenderChart(picture, chart);
}

// Takes the same path as the fuel graph, but from raw data alone: no filtered series and no event
// bands.
void TfrmLeadingsReport::DrawSpeedGraph(const Alg::CLeadingInfo& event, bool limited, TfrChartView* picture) {
    if (!frReport.FinalPass()) return;
    Drawer::CChart& chart = *m_Charts[picture->Name];
    Device::CDataSession series;
    if (!HoldingSeries(event.FirstDataId, m_Car.Id(), series)) {
        // The picture object is shared by the events of its kind, so without this the previous
        // event's graph would stay on the page.
        picture->Picture = QPicture();
        return;
    }
    const double from = limited ? event.FromTime.Val : series.FromDate().Val;
    const double to = limited ? event.ToTime.Val : series.ToDate().Val;
    if (chart.SeriesCount() == 0) {
        Report::SetUpEventChart(chart, "График скорости", "Скорость, км/ч");
        // Has to leave a series at index 0, which the filling below relies on.
        Report::AddSpeedArea(chart);
    }
    Device::CDataSession raw(from, to, series.CarId(), series.DeviceId());
    const Config::CGraphColors colors;
    Drawer::FillSpeedSeries(colors, raw, chart.Series(0));
    SetBottomRange(picture, chart, limited, from, to);
    // Counts graphs actually drawn: the early returns above do not reach it.
    ++m_GraphLoads;
    Report::RenderChart(picture, chart);
}

void TfrmLeadingsReport::frReportEndDoc() {
    frPreview1->SetCaption(QString());
}
