/*
 * Prints the graphs of the chosen series through two nested datasets: dsSessions moves m_Cursor
 * over m_Sessions, and dsGraphs moves m_Graph over the kinds the current series wants. Before a
 * detail band prints, its handler shows and sizes the view of that kind and asks frReportGetValue
 * for the graph's name, which makes BuildChart load the series and draw it. The charts live as
 * long as the form and are filled again for each series. SetPeriod and SetSessions must come
 * before ShowReport.
 */
#include "reports/graphics/f_GraphsReport.h"

#include "domain/charts/widgets/ChartFill.h"
#include "domain/charts/widgets/ChartKit.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/framework/charts/ChartPicture.h"

#include <QChart>
#include <QLayout>

#include <fmt/format.h>

namespace {
// Indexed by EGraph, so the order must match the enum. The same strings name the chart views in
// the template and the variables in frReportGetValue, and a change has to be made in both places.
const char* const kGraphNames[] = {"LevelGraph", "SpeedGraph", "EngineGraph"};
}

TfrmGraphsReport::TfrmGraphsReport(QWidget* owner) : TfrmMDIReport(owner) {
    setObjectName("frmGraphsReport");
    setWindowTitle("Графики");
    frPreview1 = AddPreview(frReport, "Графики");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frPreview1->SetCaption(QString()); };
    dsSessions.OnFirst = [this] {
        m_Cursor = 0;
        // Reset together with the cursor, so that every run over the series starts without a page
        // break.
        m_First = true;
    };
    dsSessions.OnNext = [this] { ++m_Cursor; };
    dsSessions.OnCheckEOF = [this](bool& eof) { eof = m_Cursor >= m_Sessions.size(); };
    dsGraphs.OnFirst = [this] {
        // One before grLevel, as NextWanted increments before it tests. It asks about the series
        // at m_Cursor, so the master dataset must already stand on its record.
        m_Graph = -1;
        NextWanted();
    };
    dsGraphs.OnNext = [this] { NextWanted(); };
    dsGraphs.OnCheckEOF = [this](bool& eof) { eof = m_Graph > grEngine; };
    m_Charts[grLevel] = std::make_unique<Drawer::CChart>();
    m_Charts[grSpeed] = std::make_unique<Drawer::CChart>();
    // This chart runs over moto-hours instead of time, so BuildChart leaves its bottom axis out of
    // the round time steps.
    m_Charts[grEngine] = std::make_unique<Drawer::CChart>(Drawer::CChart::EXAxis::Hours);
    Report::SetUpPaperChart(*m_Charts[grLevel], "Время", "Объем топлива, л");
    m_Charts[grLevel]->SetTopTimeAxis("Дата и время");
    Report::SetUpPaperChart(*m_Charts[grSpeed], "Время", "Скорость, км/ч");
    Report::SetUpPaperChart(*m_Charts[grEngine], "Моточасы", "Уровень топлива, л");
    BuildTemplate();
}

TfrmGraphsReport::~TfrmGraphsReport() = default;

void TfrmGraphsReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    TfrBand* master = page->AddBand(TfrBandType::MasterData, "MasterData1", 0);
    master->Dataset = &dsSessions;
    master->OnBeforePrint = [this](TfrBand&) {
        // Asking for NeedBreak also clears m_First, so it must be asked just once for each series.
        TfrValue needBreak;
        frReportGetValue("NeedBreak", needBreak);
        if (needBreak.Number != 0) frReport.NewPage();
    };
    // The engine prints one detail band per page: the three graph bands share it, each
    // record showing its own picture at its own height.
    TfrBand* graphs = page->AddBand(TfrBandType::DetailData, "GraphBand", 300);
    graphs->Dataset = &dsGraphs;
    // The three views lie on top of one another; the 300 is a starting height that the handler
    // below replaces before each print.
    for (const char* name : kGraphNames) graphs->AddChart(name, 0, 0, page->PrintableWidth(), 300);
    graphs->OnBeforePrint = [this](TfrBand& band) {
        const double height = frReport.PageHeight();
        // Level and speed each take just under half a page, so the two can share one, while
        // moto-hours gets nearly a whole page. With a PageHeight of 1000 the bands are 470, 470
        // and 950 high.
        band.Height = m_Graph == grEngine ? height - 50 : height / 2 - 30;
        for (int k = grLevel; k <= grEngine; ++k) {
            auto* view = dynamic_cast<TfrChartView*>(frReport.FindObject(kGraphNames[k]));
            if (!view) continue;
            view->Visible = k == m_Graph;
            view->dy = band.Height;
        }
        // The value is thrown away: the call is made to draw the chart into its view. It has to
        // follow the sizing above, because the picture is laid out at the view's size. m_Graph is
        // a valid index here, since the dataset ends once it passes grEngine.
        TfrValue ignored;
        frReportGetValue(kGraphNames[m_Graph], ignored);
    };
    Report::AddPageFooter(page, "Графики по машинам за период с [FromDate] по [ToDate]");
}

void TfrmGraphsReport::SetSessions(const std::vector<TfrmGraphsReportOptionsDlg::CSessionDetail>& sessions) {
    m_Sessions = sessions;
    m_Cursor = 0;
}

// False past the last series, so NextWanted then runs to the end and the detail dataset is empty.
bool TfrmGraphsReport::Wants(EGraph kind) const {
    if (m_Cursor >= m_Sessions.size()) return false;
    const auto& s = m_Sessions[m_Cursor];
    return kind == grLevel ? s.Level : kind == grSpeed ? s.Speed : s.Engine;
}

// Moves to the next kind the series wants, or to 3, which OnCheckEOF takes as the end. For a
// series with level and moto-hours only, m_Graph goes from -1 to 0, then over 1 to 2, then to 3.
void TfrmGraphsReport::NextWanted() {
    do ++m_Graph;
    while (m_Graph <= grEngine && !Wants(static_cast<EGraph>(m_Graph)));
}

void TfrmGraphsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    const bool has = m_Cursor < m_Sessions.size();
    if (name == "CarName") value.SetText(has ? m_Sessions[m_Cursor].CarName : "");
    else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", FromDate));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", ToDate));
    else if (name == "Period")
        value.SetText(has ? Helper::FormatDateTime("dd.mm.yy hh:nn", m_Sessions[m_Cursor].FirstDate) + " - " +
                                Helper::FormatDateTime("dd.mm.yy hh:nn", m_Sessions[m_Cursor].LastDate)
                          : "");
    else if (name == "LevelGraph" || name == "SpeedGraph" || name == "EngineGraph") {
        // The graph goes into the view as a picture, so the variable itself stays empty text.
        value.SetText("");
        BuildChart(name == "LevelGraph" ? grLevel : name == "SpeedGraph" ? grSpeed : grEngine);
    } else if (name == "NeedBreak") {
        // A break comes before each series with graphs except the first such one. If of three
        // series the second wants no graph, the answers are 0, 0 and 1: the first clears m_First,
        // the second changes nothing, the third breaks.
        double needBreak = 0;
        if (Wants(grLevel) || Wants(grSpeed) || Wants(grEngine)) {
            if (!m_First) needBreak = 1;
            m_First = false;
        }
        value.SetNumber(needBreak);
    } else Report::CommonVariable(name, value);
}

const Drawer::CChart* TfrmGraphsReport::Chart(EGraph kind) const {
    auto it = m_Charts.find(kind);
    return it == m_Charts.end() ? nullptr : it->second.get();
}

Device::CDataSession TfrmGraphsReport::SeriesOf(const TfrmGraphsReportOptionsDlg::CSessionDetail& detail) {
    // As the document selects a listed series: its period, car and tracker with its id.
    Device::CDataSession series(detail.FirstDate, detail.LastDate, detail.CarId, detail.DeviceId);
    series.SetId(detail.Id, detail.Arc);
    return series;
}

void TfrmGraphsReport::BuildChart(EGraph kind) {
    auto* view = dynamic_cast<TfrChartView*>(frReport.FindObject(kGraphNames[kind]));
    if (!view || m_Cursor >= m_Sessions.size()) return;
    // The first pass only lays out pages; the pictures of the printed pass are drawn.
    if (!frReport.FinalPass()) return;
    const auto& s = m_Sessions[m_Cursor];
    Drawer::CChart& chart = *m_Charts[kind];
    const char* titles[] = {"График объема топлива для {} за период {}-{}", "График скорости для {} за период {}-{}",
                            "График моточасов для {} за период {}-{}"};
    // The chart is reused for every series, so its lines are added at the first drawing only;
    // otherwise each further car would add more. The fill calls below rely on this order: index 0
    // takes the measured line, index 1 the filtered one.
    if (chart.SeriesCount() == 0) {
        if (kind == grSpeed) {
            Report::AddSpeedArea(chart);
        } else {
            chart.AddSeries(kind == grLevel ? "lsLevel1" : "lsFuel", 0x0000FF);
            chart.AddSeries(kind == grLevel ? "lsLevelFiltered1" : "lsFiltered", kind == grLevel ? 0x0000FF : 0x008000);
        }
    }
    // The format is picked at run time, which fmt's compile-time check cannot take, hence
    // fmt::runtime. Each title needs its three placeholders in the order car, start, end.
    chart.Chart()->setTitle(QString::fromStdString(fmt::format(
        fmt::runtime(titles[kind]), s.CarName, Helper::FormatDateTime("dd.mm.yy hh:nn", s.FirstDate),
        Helper::FormatDateTime("dd.mm.yy hh:nn", s.LastDate))));
    const Config::CGraphColors colors;
    Device::CDataSession points = SeriesOf(s);
    if (kind == grSpeed) {
        Drawer::FillSpeedSeries(colors, points, chart.Series(0));
    } else {
        // The filtered session is given the address of source, so source is declared first and
        // destroyed last. The unfiltered line reads through points, a session object of its own.
        Device::CDataSession source = SeriesOf(s);
        Device::CFilteredDataSession filtered(&source);
        if (kind == grLevel) {
            Drawer::FillLevelSeries(colors, points, chart.Series(0), filtered, chart.Series(1));
            Drawer::FillEventBands(colors, chart, filtered);
        } else {
            Drawer::FillMotoSeries(colors, points, chart.Series(0), filtered, chart.Series(1));
        }
    }
    // The axis follows the series' values, so this comes after the filling, and before the
    // rendering that records it.
    if (kind != grEngine) Report::SetTimeAtRoundSteps(view, chart);
    Report::RenderChart(view, chart);
    ++m_ChartsDrawn;
}
