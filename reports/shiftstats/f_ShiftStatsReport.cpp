/*
 * Prints a table with one row for each stored series and a totals row, working out the figures
 * before the final pass and reusing them in it. The constructor wires the callbacks and builds the
 * layout; the dataset callbacks then move m_Position, and each step onto a row has CalcCurrent set
 * m_Current and add to the running sums. frReportGetValue answers the bracketed names in the cells
 * from m_Current, the sums and m_Whole. The car and the period must be set before the report runs,
 * because dsSessionsFirst reads them to load the series.
 */
#include "reports/shiftstats/f_ShiftStatsReport.h"

#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/shiftstats/StatsCells.h"

#include <QLayout>

namespace {

// The bracketed names are resolved by frReportGetValue; the same text serves the title and the
// page footer.
const char* const kTitle = "Посменный отчёт по машине [CarName] за период с [FromDate] по [ToDate]";
// Takes the place of a per-distance ratio when the car is configured as stationary.
const char* const kStationary = "- (стац.)";

}  // namespace

TfrmShiftStatsReport::TfrmShiftStatsReport(QWidget* owner) : TfrmMDIReport(owner), m_Car(-1) {
    setObjectName("frmShiftStatsReport");
    setWindowTitle("Посменный отчёт");
    frPreview1 = AddPreview(frReport, "Посменный отчёт");
    frPreview1->SetCaption("Идёт подготовка отчёта...");
    // The callbacks capture this; the report and the dataset that hold them are members, so they
    // go together with the window.
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    dsSessions.OnFirst = [this] { dsSessionsFirst(); };
    dsSessions.OnNext = [this] { dsSessionsNext(); };
    dsSessions.OnCheckEOF = [this](bool& eof) { dsSessionsCheckEOF(eof); };
    BuildTemplate();
}

TfrmShiftStatsReport::~TfrmShiftStatsReport() = default;

void TfrmShiftStatsReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    page->pgWidth = 2970;
    page->pgHeight = 2100;
    // Each column as wide as its widest text at the template's sizes: the totals' times with
    // two-digit hours ("99:59 чч:мм"; more wrap the unit) and mileage to the metre up to 99999 km on one line; the
    // headers' words, Arial 10 bold, take what the time and consumption columns can spare.
    const double widths[] = {190, 76, 55, 63, 50, 65, 79, 79, 79, 47, 48, 68, 48, 57};
    // 1004 is the sum of the widths above, so the table fills the printable width exactly. A
    // changed width needs this number changed too, or the last column ends short of the margin or
    // beyond it.
    const double scale = page->PrintableWidth() / 1004.0;
    // Fifteen edges for fourteen columns: x[i] is the left edge of column i and x[14] the right
    // edge of the last one.
    double x[15] = {0};
    for (int i = 0; i < 14; ++i) x[i + 1] = x[i] + widths[i] * scale;
    // Width of a run of columns, both ends included: w(1, 2) is x[3] - x[1], which is 76 + 55 =
    // 131 before scaling.
    auto w = [&](int from, int to) { return x[to + 1] - x[from]; };

    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 30)
                             ->AddMemo("mmTitle", 0, 0, page->PrintableWidth(), 26, kTitle);
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter;

    // Both header rows in Arial 10 bold: the lower one holds three lines of it.
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 66);
    header->Repeat = true;
    // The two header rows add up to 18 + 48 = 66, the height of the band. A column with no
    // subheading takes both rows.
    const double top = 18, sub = 48;
    Report::AddCell(header, "mhSession", x[0], 0, w(0, 0), top + sub, "Смена", 10, true);
    Report::AddCell(header, "mhLevel", x[1], 0, w(1, 2), top, "Уровень топлива, л", 10, true);
    Report::AddCell(header, "mhVolume", x[3], 0, w(3, 4), top, "Объём, л", 10, true);
    Report::AddCell(header, "mhRun", x[5], 0, w(5, 5), top + sub, "Пробег, км", 10, true);
    Report::AddCell(header, "mhTime", x[6], 0, w(6, 8), top, "Время, час:мин", 10, true);
    Report::AddCell(header, "mhCosts", x[9], 0, w(9, 13), top, "Расход, л", 10, true);
    // The number is the column index. Columns 0 and 5 are left out because their headings already
    // fill both rows.
    const std::pair<int, const char*> subs[] = {
        {1, "начальный"}, {2, "конеч-\nный"},     {3, "заправки"},   {4, "сливы"},
        {6, "раб. двиг."}, {7, "движе-\nния"},     {8, "мото-\nчасы"}, {9, "общий"},
        {10, "на 100 км"}, {11, "на 100 км\nв движении"}, {12, "на час \nраб. двиг"}, {13, "на стац.\nчас раб."}};
    for (auto [i, text] : subs) {
        Report::AddCell(header, "mhSub" + std::to_string(i), x[i], top, w(i, i), sub, text, 10, true);
    }

    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    // Ties the rows to dsSessions, whose callbacks decide how many there are and which one is
    // current.
    band->Dataset = &dsSessions;
    TfrBand* footer = page->AddBand(TfrBandType::MasterFooter, "MasterFooter1", 30);
    // Both lists are in column order with one entry per column: the loop below pairs them with x,
    // the widths and the decimals by index alone, so a column added or moved must change in all of
    // them.
    const char* cells[] = {"[StartSession] - [EndSession]", "[BeginLevel]", "[EndLevel]", "[Leading]", "[Discharge]",
                           "[Run]", "[EngineTime]", "[MovingTime]", "[MotoTime]", "[Costs]", "[CostsByRun]",
                           "[CostsByMoving]", "[CostsByEngine]", "[StationaryPerHour]"};
    const char* totals[] = {"Итого:", "[AllBeginLevel]", "[AllEndLevel]", "[AllLeading]", "[AllDischarge]",
                            "[AllRun]", "[AllEngineTime]", "[AllMovingTime]", "[AllMotoTime]", "[AllCosts]",
                            "[AllCostsByRun]", "[AllCostsByMoving]", "[AllCostsByEngine]", "[AllStationaryPerHour]"};
    for (int i = 0; i < 14; ++i) {
        TfrMemoView* cell = Report::AddCell(band, "mdCell" + std::to_string(i), x[i], 0, w(i, i), 16, cells[i], 10, false);
        cell->Stretched = true;
        TfrMemoView* total = Report::AddCell(footer, "mfCell" + std::to_string(i), x[i], 0, w(i, i), 30, totals[i], 10, true);
        total->Stretched = true;
        // Levels to a tenth of a litre, volumes in the whole litres they are rounded to, the
        // mileage to the metre, consumption ratios to a hundredth; totals as their column.
        const int decimals = i == 1 || i == 2 ? 1 : i == 3 || i == 4 || i == 9 ? 0 : i == 5 ? 3 : i >= 10 ? 2 : -1;
        // The choice yields -1 for columns 0 and 6 to 8, which hold text, and they keep their
        // format. Column 4 gets 0 decimals, column 5 gets 3 and column 12 gets 2.
        if (decimals >= 0) cell->Format = total->Format = TfrFormat::FixedDecimals(decimals);
        if (i == 0) total->Alignment = Report::alLeft | Report::alMiddle;
    }
    Report::AddPageFooter(page, kTitle);
}

// The stationary flag is looked up here once and kept, so it belongs to the car set last;
// assigning m_Car directly would leave the flag of the previous car.
void TfrmShiftStatsReport::SetCar(const Car::CCar& car) {
    m_Car = car;
    m_Stationary = Config::CConfigMgr::Instance().IsStationary(car.Id());
}

// Starts a pass. The series are loaded on a pass that is not final, or when none are held yet;
// otherwise the final pass walks the lists it already has.
void TfrmShiftStatsReport::dsSessionsFirst() {
    // Each pass adds its rows again, so the sums start from zero: without this, rows of 10 and 15
    // litres would total 50 after two passes instead of 25.
    m_SumLeading = m_SumDischarge = m_SumRun = m_SumCosts = 0;
    m_Position = 0;
    m_Current = Alg::CCalcStatsAlg();
    if (!frReport.FinalPass() || m_Sessions.empty()) {
        // The first pass reads the series and computes them; the final pass prints its rows.
        m_Sessions.clear();
        // Cleared together with m_Sessions, because CalcCurrent takes the figures of a series from
        // the same index in m_Rows.
        m_Rows.clear();
        Device::CDataSessionsRef list(m_Car.Id(), 0, m_From, m_To);
        for (auto it = list.Begin(); it != list.End(); ++it) m_Sessions.push_back(*it);
    }
    // CalcCurrent indexes m_Sessions without a check, so an empty list must stop here.
    if (m_Sessions.empty()) return;
    CalcCurrent();
    if (!frReport.FinalPass()) {
        // Levels and consumption ratios cannot be added up from the rows, so the period is
        // computed as one series of its own. The final pass reuses the result.
        Device::CDataSession all(m_From, m_To, m_Car.Id(), 0);
        m_Whole = Report::CalcSeriesStats(all);
        ++m_Computations;
    }
}

// Two tests are needed: the first keeps the position from passing the size, the second looks again
// after the step. From the last of three rows the position goes from 2 to 3, nothing is computed,
// and m_Current and the sums stay as the last row left them.
void TfrmShiftStatsReport::dsSessionsNext() {
    if (m_Position < m_Sessions.size()) ++m_Position;
    if (m_Position < m_Sessions.size()) CalcCurrent();
}

void TfrmShiftStatsReport::dsSessionsCheckEOF(bool& eof) {
    eof = m_Position >= m_Sessions.size();
}

// Makes the series at m_Position current and adds it to the sums, so it must run exactly once per
// row in a pass; a second call for the same row would count it twice.
void TfrmShiftStatsReport::CalcCurrent() {
    if (m_Position < m_Rows.size()) {
        m_Current = m_Rows[m_Position];
    } else {
        m_Current = Report::CalcSeriesStats(m_Sessions[m_Position]);
        // Rows are visited in order from 0, so the position equals the size of m_Rows here and the
        // new entry lands at the index of its series.
        m_Rows.push_back(m_Current);
        ++m_Computations;
    }
    // Rounded before adding, so that the total agrees with the printed rows: 10.4 and 10.4 litres
    // print as 10 and 10 and total 20, where the raw sum of 20.8 would print as 21.
    m_SumDischarge += Helper::RoundToStep(m_Current.m_Discharges, 1.0);
    m_SumLeading += Helper::RoundToStep(m_Current.m_Leadings, 1.0);
    m_SumRun += Helper::RoundToStep(m_Current.m_Distance, 0.001);
    m_SumCosts += Helper::RoundToStep(m_Current.m_Consumption, 1.0);
}

// Volumes, costs and mileage in the totals row come from the running sums, while levels, ratios
// and times come from m_Whole, so a total ratio need not equal the printed total cost divided by
// the printed total mileage. Total times go through HoursText, which counts all hours, as a period
// can hold more than a day of them. Names not matched here are passed on to CommonVariable.
void TfrmShiftStatsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    const Alg::CCalcStatsAlg& c = m_Current;
    const Alg::CCalcStatsAlg& a = m_Whole;
    auto number = [&](double v) { value.SetNumber(v); };
    auto text = [&](const std::string& t) { value.SetText(t); };
    if (name == "CarName") text(m_Car.FullName());
    else if (name == "FromDate") text(Helper::FormatDateTime("dd.mm.yyyy", m_From));
    else if (name == "ToDate") text(Helper::FormatDateTime("dd.mm.yyyy", m_To));
    else if (name == "StartSession") text(Helper::FormatDateTime("dd.mm.yy hh:nn", c.m_From));
    else if (name == "EndSession") text(Helper::FormatDateTime("dd.mm.yy hh:nn", c.m_To));
    else if (name == "BeginLevel") number(c.m_BeginFuel);
    else if (name == "EndLevel") number(c.m_EndFuel);
    else if (name == "AllBeginLevel") number(a.m_BeginFuel);
    else if (name == "AllEndLevel") number(a.m_EndFuel);
    else if (name == "Leading") number(Helper::RoundToStep(c.m_Leadings, 1.0));
    else if (name == "Discharge") number(Helper::RoundToStep(c.m_Discharges, 1.0));
    else if (name == "Costs") number(Helper::RoundToStep(c.m_Consumption, 1.0));
    else if (name == "AllLeading") number(Helper::RoundToStep(m_SumLeading, 1.0));
    else if (name == "AllDischarge") number(Helper::RoundToStep(m_SumDischarge, 1.0));
    else if (name == "AllCosts") number(Helper::RoundToStep(m_SumCosts, 1.0));
    else if (name == "Run") number(Helper::RoundToStep(c.m_Distance, 0.001));
    else if (name == "AllRun") number(Helper::RoundToStep(m_SumRun, 0.001));
    else if (name == "CostsByRun") m_Stationary ? text(kStationary) : number(c.m_ConsumptionPer100);
    else if (name == "AllCostsByRun") m_Stationary ? text(kStationary) : number(a.m_ConsumptionPer100);
    else if (name == "CostsByMoving") m_Stationary ? text(kStationary) : number(c.m_ConsumptionPer100Moving);
    else if (name == "AllCostsByMoving") m_Stationary ? text("-") : number(a.m_ConsumptionPer100Moving);
    else if (name == "CostsByEngine") number(c.m_ConsumptionPerHour);
    else if (name == "AllCostsByEngine") number(a.m_ConsumptionPerHour);
    else if (name == "StationaryPerHour") number(c.m_StationaryConsumptionPerHour);
    else if (name == "AllStationaryPerHour") number(a.m_StationaryConsumptionPerHour);
    else if (name == "EngineTime") text(Helper::FormatDateTime("hh:nn", c.m_EngineTime));
    else if (name == "MovingTime") text(Helper::FormatDateTime("hh:nn", c.m_MoveTime));
    else if (name == "MotoTime") text(Helper::FormatDateTime("hh:nn", c.m_MotoTime));
    else if (name == "AllEngineTime") text(Report::HoursText(a.m_EngineTime));
    else if (name == "AllMovingTime") text(Report::HoursText(a.m_MoveTime));
    else if (name == "AllMotoTime") text(Report::HoursText(a.m_MotoTime));
    else Report::CommonVariable(name, value);
}

void TfrmShiftStatsReport::frReportEndDoc() {
    // Removes the "being prepared" caption the constructor put up, now that the document is
    // finished.
    frPreview1->SetCaption(QString());
}
