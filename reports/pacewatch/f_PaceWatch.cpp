/*
 * Computes one speed record for each stored session of the chosen cars and prints them as a table,
 * optionally followed by fuel and speed graphs for each record. Execute takes over the dialog's
 * choices and has AddCar fill m_Stats, which must be complete before the report is shown. The
 * engine then pulls rows through dsStats and dsGraph, whose callbacks move two independent
 * iterators over that one map. frReportGetValue answers the bracketed names of the template from
 * the row under the matching iterator, and the graph band redraws two shared charts for each
 * record.
 */
#include "reports/pacewatch/f_PaceWatch.h"

#include "domain/carfilter/UserCarsRef.h"
#include "domain/charts/widgets/ChartFill.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/Helper/AnsiKey.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/framework/charts/ChartPicture.h"
#include "reports/pacewatch/f_PaceWatchOptionsDlg.h"

#include <QChart>
#include <QLayout>

#include <cmath>

// The key is made from the member CarName, because the parameter has already been moved from. This
// relies on CarName being declared before m_NameKey. Changing CarName later would leave the sort
// key stale.
TfrmPaceWatch::CKey::CKey(std::string carName, int carId, int sessionId, double fromDate)
    : CarName(std::move(carName)), CarId(carId), SessionId(sessionId), FromDate(fromDate),
      m_NameKey(Helper::AnsiKey(CarName)) {}

// Two sessions starting at the same moment are ordered by car name, and cars with equal names by
// id. Keys are equivalent only if start, name key, car and session all match, so no two different
// sessions share a map entry.
bool TfrmPaceWatch::CKey::operator<(const CKey& other) const {
    if (FromDate != other.FromDate) return FromDate < other.FromDate;
    if (const int r = Helper::CompareAnsiKeys(m_NameKey, other.m_NameKey); r != 0) return r < 0;
    if (CarId != other.CarId) return CarId < other.CarId;
    return SessionId < other.SessionId;
}

TfrmPaceWatch::TfrmPaceWatch(QWidget* owner)
    : TfrmMDIReport(owner),
      m_LevelChart(std::make_unique<Drawer::CChart>()),
      m_SpeedChart(std::make_unique<Drawer::CChart>()) {
    setObjectName("frmPaceWatch");
    setWindowTitle("Скоростной отчёт");
    resize(696, 480);
    frPreview1 = AddPreview(frReport, "Скоростной отчёт");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    // Parked at the end, both iterators make frReportGetValue return empty text until a dataset's
    // OnFirst runs. Inserting into a std::map leaves its end iterator valid, so AddCar does not
    // disturb them.
    m_StatIt = m_GraphIt = m_Stats.end();
    dsStats.OnFirst = [this] { m_StatIt = m_Stats.begin(); };
    dsStats.OnNext = [this] {
        // Stepping past the end of a map is undefined, so a surplus OnNext does nothing.
        if (m_StatIt != m_Stats.end()) ++m_StatIt;
    };
    dsStats.OnCheckEOF = [this](bool& eof) { eof = m_StatIt == m_Stats.end(); };
    dsGraph.OnFirst = [this] { m_GraphIt = m_Stats.begin(); };
    dsGraph.OnNext = [this] {
        if (m_GraphIt != m_Stats.end()) ++m_GraphIt;
    };
    dsGraph.OnCheckEOF = [this](bool& eof) {
        // With graphs switched off this dataset is at its end from the start, so the graph band
        // gets no rows even when m_Stats is full.
        eof = !m_PrintGraphs || m_GraphIt == m_Stats.end();
        if (eof) frPreview1->SetCaption(QString());
    };
    Report::SetUpEventChart(*m_LevelChart, "График расхода топлива", "Объем топлива, л");
    // The order of these two calls matters: DrawLevelGraph puts the raw curve into series 0 and
    // the filtered one into series 1.
    m_LevelChart->AddSeries("lsLevel1", 0x0000FF);
    m_LevelChart->AddSeries("lsLevelFiltered1", 0x0000FF);
    Report::SetUpEventChart(*m_SpeedChart, "График скорости", "Скорость, км/ч");
    Report::AddSpeedArea(*m_SpeedChart);
    BuildTemplate();
}

TfrmPaceWatch::~TfrmPaceWatch() = default;

// The template is tied to the rest of the class by text: bracketed names must match those in
// frReportGetValue, and the two chart names those looked up by the drawing methods.
void TfrmPaceWatch::BuildTemplate() {
    const char* const footer = "Скоростной отчёт по за период с [FromDate] по [ToDate]";
    TfrPage* page = Report::AddReportPage(frReport);
    page->pgWidth = 2970;
    page->pgHeight = 2100;
    // Taken from the first page but used for the graph page too, so both pages must keep the same
    // size.
    const double width = page->PrintableWidth();
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 30)
                             ->AddMemo("mmTitle", 0, 0, width, 26, "Скоростной отчёт за период с [FromDate] по [ToDate]");
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 62);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->Dataset = &dsStats;
    struct CColumn {
        const char* Head;
        const char* Cell;
        double Width;
        bool Number;
    };
    // The order of the entries is the order of the printed columns, and the loop below also picks
    // the number format by position. The widths add up to 986 units.
    const CColumn columns[] = {{"№ п/п", "[LINE#]", 36, false},
                               {"Машина", "[CarName]", 190, false},
                               {"Смена", "[Period]", 170, false},
                               {"Макс. допустимая скорость, км/ч", "[MaxPossible]", 90, true},
                               {"Максимальная скорость, км/ч", "[MaxSpeed]", 90, true},
                               {"Интервал превышения скорости", "[OverPeriod]", 150, false},
                               {"Пробег за интервал превышения, км", "[IntervalPath]", 90, true},
                               {"Пробег только при превышении, км", "[OverPath]", 90, true},
                               {"Общий пробег, км", "[AllPath]", 80, true}};
    double x = 0;
    int n = 0;
    for (const CColumn& c : columns) {
        ++n;
        TfrMemoView* head = header->AddMemo("mmHead" + std::to_string(n), x, 0, c.Width, 62, c.Head);
        head->Bold = true;
        head->FontSize = 9;
        head->FrameTyp = frAll;
        head->Alignment = Report::alCenter | Report::alMiddle;
        TfrMemoView* cell = band->AddMemo("mmCell" + std::to_string(n), x, 0, c.Width, 18, c.Cell);
        cell->FontSize = 9;
        cell->FrameTyp = frAll;
        cell->Stretched = true;
        // Columns 4 and 5 are the speeds and get no decimals, columns 7 to 9 are the distances and
        // get three. Inserting a column before them shifts these positions, so the limit of 5 must
        // move with it.
        if (c.Number) {
            // Speeds in whole km/h, distances to the metre, every row alike.
            cell->Format = TfrFormat::FixedDecimals(n <= 5 ? 0 : 3);
            cell->Alignment = Report::alRight;
        }
        x += c.Width;
    }
    Report::AddPageFooter(page, footer);

    page = Report::AddReportPage(frReport);
    page->pgWidth = 2970;
    page->pgHeight = 2100;
    // The height has to hold the caption and both charts: the lower chart ends at 316 + 288 = 604,
    // within the 612.
    TfrBand* graphs = page->AddBand(TfrBandType::MasterData, "GraphBand", 612);
    graphs->Dataset = &dsGraph;
    TfrMemoView* caption = graphs->AddMemo("mmGraphTitle", 0, 0, width, 24, "Графики по [GCarName] за период [GPeriod]");
    caption->Bold = true;
    caption->FontSize = 12;
    caption->Alignment = Report::alCenter;
    graphs->AddChart("LevelGraph", 0, 28, width, 284);
    graphs->AddChart("SpeedGraph", 0, 316, width, 288);
    // Both charts are reused for all records, so they are refilled for the current m_GraphIt just
    // before its band is printed.
    graphs->OnBeforePrint = [this](TfrBand&) {
        DrawLevelGraph();
        DrawSpeedGraph();
    };
    Report::AddPageFooter(page, footer);
}

// The dates and the overspeed filter are stored before the loop because AddCar reads them from the
// members. m_PrintGraphs must be set before the report is shown, since dsGraph checks it for its
// end.
void TfrmPaceWatch::Execute(TfrmPaceWatchOptionsDlg* dialog) {
    RefreshParent();
    m_FromDate = dialog->FromDate();
    m_ToDate = dialog->ToDate();
    m_OverspeedOnly = dialog->OverspeedOnly();
    m_PrintGraphs = dialog->PrintGraphs();
    {
        CPreparing preparing(this);
        for (int id : dialog->SelectedCars()) AddCar(id);
        // The program's end stopped the computation: nothing to show from it.
        if (CPreparing::Step()) frReport.ShowReport();
    }
    RefreshParent();
}

// Adds a row for each session of the car within the period. A car without sessions there adds
// nothing.
void TfrmPaceWatch::AddCar(int carId) {
    Device::CDataSessionsRef sessions(carId, 0, m_FromDate, m_ToDate);
    Car::CUserCarsRef cars(-1);
    // An id of -1 from the lookup means that the car was not found; its sessions are still
    // computed, under an empty name.
    const std::string name = cars.ById(carId).Id() == -1 ? std::string() : cars.ById(carId).FullName();
    for (auto it = sessions.Begin(); it != sessions.End(); ++it) {
        // Checked before each session, so a stop takes effect between two computations and the
        // rows gathered so far stay in m_Stats.
        if (!CPreparing::Step()) return;
        Device::CDataSession series(*it);
        // The filter is built on the address of series, so series is declared first and destroyed
        // last.
        Device::CFilteredDataSession filtered(&series);
        Alg::CSpeedLimiterAlg alg;
        CRecord record;
        // Only the base part of the record is assigned. The session's own dates and the archive
        // flag keep their defaults until they are set below.
        static_cast<Alg::CSpeedLimiterAlg::CResult&>(record) = alg.Calc(&filtered);
        if (m_OverspeedOnly && !record.IsOverspeed) continue;
        record.FromDate = it->FromDate();
        record.ToDate = it->ToDate();
        record.Archived = it->IsArc();
        // Should the same session come up again with the same name and start, its record is
        // replaced, not duplicated.
        m_Stats.insert_or_assign(CKey(name, carId, it->Id(), it->FromDate()), std::move(record));
    }
}

// The times go without a date only if the speeding ends on the day the session starts. Dates are
// day numbers with the time as fraction: a session from 100.75 with speeding until 101.25 compares
// 100 with 101, so both ends are printed with their dates. Without speeding the cell stays empty.
std::string TfrmPaceWatch::OverPeriodText(const CRecord& record) {
    if (!record.IsOverspeed) return {};
    const bool sameDay = std::trunc(record.FromDate) == std::trunc(record.ToTime.Val);
    const char* format = sameDay ? "hh:nn" : "dd.mm.yy hh:nn";
    return Helper::FormatDateTime(format, record.FromTime) + " - " + Helper::FormatDateTime(format, record.ToTime);
}

// Names beginning with G read the graph iterator and the other row names the table iterator, as
// the two datasets advance separately. Stored distances are multiplied by 0.001 for the kilometre
// columns, so 1234 prints as 1.234. Names not matched here go on to the common variables.
void TfrmPaceWatch::frReportGetValue(const std::string& name, TfrValue& value) {
    const bool row = m_StatIt != m_Stats.end();
    const bool graph = m_GraphIt != m_Stats.end();
    auto period = [](const CRecord& r) {
        return Helper::FormatDateTime("dd.mm.yy hh:nn", r.FromDate) + " - " + Helper::FormatDateTime("dd.mm.yy hh:nn", r.ToDate);
    };
    // Asked past the last row: empty.
    if (name == "CarName") value.SetText(row ? m_StatIt->first.CarName : "");
    else if (name == "GCarName") value.SetText(graph ? m_GraphIt->first.CarName : "");
    else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", m_FromDate));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", m_ToDate));
    else if (name == "Period") value.SetText(row ? period(m_StatIt->second) : "");
    else if (name == "GPeriod") value.SetText(graph ? period(m_GraphIt->second) : "");
    else if (name == "MaxPossible") row ? value.SetNumber(m_StatIt->second.AllowedSpeed) : value.SetText("");
    else if (name == "MaxSpeed") row ? value.SetNumber(m_StatIt->second.TopSpeed) : value.SetText("");
    else if (name == "OverPeriod") value.SetText(row ? OverPeriodText(m_StatIt->second) : "");
    else if (name == "IntervalPath") row ? value.SetNumber(m_StatIt->second.IntervalPath * 0.001) : value.SetText("");
    else if (name == "OverPath") row ? value.SetNumber(m_StatIt->second.OverspeedPath * 0.001) : value.SetText("");
    else if (name == "AllPath") row ? value.SetNumber(m_StatIt->second.TotalPath * 0.001) : value.SetText("");
    else if (name == "LevelGraph") {
        // Asking for a chart by name draws it as a side effect; the value itself is empty text.
        DrawLevelGraph();
        value.SetText("");
    } else if (name == "SpeedGraph") {
        DrawSpeedGraph();
        value.SetText("");
    } else Report::CommonVariable(name, value);
}

// m_GraphIt must point at a record, as it is dereferenced without a check; both drawing methods
// test it first.
Device::CDataSession TfrmPaceWatch::GraphSeries() const {
    Device::CDataSession series;
    series.SetCarId(m_GraphIt->first.CarId);
    // An archived series keeps its points in the archive: its graphs are read from there.
    series.SetId(m_GraphIt->first.SessionId, m_GraphIt->second.Archived);
    return series;
}

void TfrmPaceWatch::DrawLevelGraph() {
    auto* view = dynamic_cast<TfrChartView*>(frReport.FindObject("LevelGraph"));
    // Without the picture or a current record nothing is drawn and the picture stays as it was.
    if (!view || m_GraphIt == m_Stats.end()) return;
    // The same session is opened twice, so that the raw curve and the filter each work on an
    // object of their own.
    Device::CDataSession raw = GraphSeries();
    Device::CDataSession source = GraphSeries();
    Device::CFilteredDataSession filtered(&source);
    const Config::CGraphColors colors;
    Drawer::FillLevelSeries(colors, raw, m_LevelChart->Series(0), filtered, m_LevelChart->Series(1));
    // The time axis follows the session's limits and not its first and last points, so the fuel
    // and speed graphs line up one above the other.
    m_LevelChart->SetBottomRange(m_GraphIt->second.FromDate, m_GraphIt->second.ToDate);
    Report::RenderChart(view, *m_LevelChart);
}

// Works like DrawLevelGraph, but with the unfiltered session only and a single series to fill.
void TfrmPaceWatch::DrawSpeedGraph() {
    auto* view = dynamic_cast<TfrChartView*>(frReport.FindObject("SpeedGraph"));
    if (!view || m_GraphIt == m_Stats.end()) return;
    Device::CDataSession raw = GraphSeries();
    const Config::CGraphColors colors;
    Drawer::FillSpeedSeries(colors, raw, m_SpeedChart->Series(0));
    m_SpeedChart->SetBottomRange(m_GraphIt->second.FromDate, m_GraphIt->second.ToDate);
    Report::RenderChart(view, *m_SpeedChart);
}
