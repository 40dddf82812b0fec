/*
 * Prints a landscape table with one row per car, computing each row when the report first reaches
 * it. SetPeriod comes first: it sets the car filters and drops the cached rows. The dataset
 * handlers then move m_Position, CalcRow extends m_Rows and copies the row's figures to m_Current
 * and m_Stationary, and frReportGetValue answers the cells from those. The final pass prints from
 * the cached rows.
 */
#include "reports/fleetsummary/f_AllCarsStatsReport.h"

#include "domain/carfilter/CarFilter.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/Format.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/shiftstats/StatsCells.h"

#include <QLayout>

namespace {
const char* const kTitle = "Общий отчёт по машинам за период с [FromDate] по [ToDate]";
}

TfrmAllCarsStatsReport::TfrmAllCarsStatsReport(QWidget* owner) : TfrmMDIReport(owner) {
    setObjectName("frmAllCarsStatsReport");
    setWindowTitle("Общий отчёт по машинам");
    frPreview1 = AddPreview(frReport, "Общий отчёт по машинам");
    frPreview1->SetCaption("Идёт подготовка отчёта...");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    dsSessions.OnFirst = [this] { dsSessionsFirst(); };
    dsSessions.OnNext = [this] { dsSessionsNext(); };
    dsSessions.OnCheckEOF = [this](bool& eof) { dsSessionsCheckEOF(eof); };
    BuildTemplate();
}

TfrmAllCarsStatsReport::~TfrmAllCarsStatsReport() = default;

void TfrmAllCarsStatsReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    // Swaps the portrait size set by AddReportPage for landscape. This has to precede the
    // PrintableWidth calls below, which give the column scale, the title width and the footer
    // width.
    page->pgWidth = 2970;
    page->pgHeight = 2100;
    const double widths[] = {36, 108, 108, 90, 90, 90, 72, 72, 54, 80, 54, 72, 72};
    // The thirteen widths add up to 998, so this scale makes the table fill the printable width
    // exactly. With a printable width of 1497 the scale would be 1.5 and the first column 54 wide.
    const double scale = page->PrintableWidth() / 998.0;
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 30)
                             ->AddMemo("mmTitle", 0, 0, page->PrintableWidth(), 26, kTitle);
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter;
    // Arial 10 bold, up to three lines a cell.
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 62);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 24);
    band->Dataset = &dsSessions;
    // heads, cells and widths are matched by index. A new column needs an entry in all three, a
    // new loop bound, and a look at the index tests that choose alignment and decimals.
    const char* heads[] = {"№ \nп/п", "Машина", "Интервал времени", "Начальный уровень топлива, л",
                           "Конечный уровень топлива, л", "Объем заправок, л", "Объем сливов, л", "Расход, л",
                           "Расход на 100 км, л", "Расход на \nчас работы \nдвиг., л", "Пробег, км",
                           "Время работы двигателя", "Время движения"};
    const char* cells[] = {"[LINE#]", "[Car]", "[StartSession]\n[EndSession]", "[BeginLevel]", "[EndLevel]",
                           "[Leading]", "[Discharge]", "[Costs]", "[CostsByRun]", "[CostsByEngine]", "[Run]",
                           "[EngineTime]", "[MovingTime]"};
    double x = 0;
    for (int i = 0; i < 13; ++i) {
        const double w = widths[i] * scale;
        Report::AddCell(header, "mhCell" + std::to_string(i), x, 0, w, 62, heads[i], 10, true);
        TfrMemoView* cell = Report::AddCell(band, "mdCell" + std::to_string(i), x, 0, w, 24, cells[i], 8, false);
        cell->Stretched = true;
        if (i == 1) cell->Alignment = Report::alLeft | Report::alMiddle;
        // Litres to a tenth, consumption ratios to a hundredth, the mileage to the metre.
        if (i >= 3 && i <= 7) cell->Format = TfrFormat::FixedDecimals(1);
        if (i == 8 || i == 9) cell->Format = TfrFormat::FixedDecimals(2);
        if (i == 10) cell->Format = TfrFormat::FixedDecimals(3);
        x += w;
    }
    Report::AddPageFooter(page, kTitle);
}

// Two filters are set on m_Cars under separate numbers: one asks for data in the period, the other
// is restored from the active user's saved parameters.
void TfrmAllCarsStatsReport::SetPeriod(double from, double to) {
    m_From = from;
    m_To = to;
    Car::CCarFilter withData;
    withData.SetPeriod(from, to);
    withData.SetMustExists(true);
    withData.SetDateActive(true);
    withData.SetDateMode(1);
    m_Cars.SetFilter(1, withData);
    Car::CCarFilter userFilter;
    userFilter.RestoreState(
        Config::CConfigMgr::Instance().UserParams(Secure::CAccessWarden::Instance().ActiveUser().Id(), 1500));
    m_Cars.SetFilter(1500, userFilter);
    // Without this, a final pass could find rows of the previous period and print them again.
    m_Rows.clear();
}

// The car list is refreshed only when the rows are computed anew. The final pass keeps both as
// they are, since m_Rows is matched to m_Cars by position and a changed list would shift them. A
// final pass with no cached rows still goes through the refresh.
void TfrmAllCarsStatsReport::dsSessionsFirst() {
    m_Position = 0;
    if (!frReport.FinalPass() || m_Rows.empty()) {
        m_Rows.clear();
        m_Cars.Refresh();
    }
    CalcRow();
}

void TfrmAllCarsStatsReport::dsSessionsNext() {
    ++m_Position;
    CalcRow();
}

void TfrmAllCarsStatsReport::dsSessionsCheckEOF(bool& eof) {
    // The end is taken from the car list, as m_Rows grows only while the rows are being visited.
    eof = m_Position >= static_cast<size_t>(m_Cars.Count());
}

// Adds at most one row per call, so it relies on m_Position moving one step at a time. With three
// rows cached and m_Position at 3, the new row gets index 3; a jump to 5 would still add only
// index 3. Past the last car it returns and leaves m_Current as it was.
void TfrmAllCarsStatsReport::CalcRow() {
    if (m_Position >= static_cast<size_t>(m_Cars.Count())) return;
    if (m_Position >= m_Rows.size()) {
        auto it = m_Cars.Begin();
        std::advance(it, static_cast<long>(m_Position));
        CRow row;
        row.Car = *it;
        Device::CDataSession series(m_From, m_To, it->Id(), 0);
        row.Stats = Report::CalcSeriesStats(series);
        row.Stationary = Config::CConfigMgr::Instance().IsStationary(it->Id());
        m_Rows.push_back(std::move(row));
        // Counts the cars really computed; rows taken from the cache do not raise it.
        ++m_Computations;
    }
    m_Current = m_Rows[m_Position].Stats;
    m_Stationary = m_Rows[m_Position].Stationary;
}

// Numbers go through SetNumber so that the decimals set on the cells in BuildTemplate can apply,
// while dates and durations are turned into text here. A stationary machine gets a dash and a note
// in place of the consumption per 100 km.
void TfrmAllCarsStatsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    // m_Position stands one past the cached rows after the last car, and before any row is
    // computed m_Rows is empty.
    const bool has = m_Position < m_Rows.size();
    const Alg::CCalcStatsAlg& c = m_Current;
    auto number = [&](double v) { value.SetNumber(v); };
    auto text = [&](const std::string& t) { value.SetText(t); };
    if (name == "Car") text(has ? m_Rows[m_Position].Car.FullName() : "");
    else if (name == "FromDate") text(Helper::FormatDateTime("dd.mm.yyyy", m_From));
    else if (name == "ToDate") text(Helper::FormatDateTime("dd.mm.yyyy", m_To));
    else if (name == "StartSession") text(Helper::FormatDateTime("dd.mm.yy hh:nn:ss", c.m_From));
    else if (name == "EndSession") text(Helper::FormatDateTime("dd.mm.yy hh:nn:ss", c.m_To));
    else if (name == "BeginLevel") number(c.m_BeginFuel);
    else if (name == "EndLevel") number(c.m_EndFuel);
    else if (name == "Leading") number(c.m_Leadings);
    else if (name == "Discharge") number(c.m_Discharges);
    else if (name == "Costs") number(c.m_Consumption);
    else if (name == "Run") number(c.m_Distance);
    else if (name == "CostsByRun") m_Stationary ? text("-\n(стац.)") : number(c.m_ConsumptionPer100);
    else if (name == "CostsByEngine") number(c.m_ConsumptionPerHour);
    else if (name == "EngineTime") text(Report::HoursText(c.m_EngineTime));
    else if (name == "MovingTime") text(Report::HoursText(c.m_MoveTime));
    else Report::CommonVariable(name, value);
}

// Removes the "preparing" caption that the constructor put on the preview.
void TfrmAllCarsStatsReport::frReportEndDoc() {
    frPreview1->SetCaption(QString());
}
