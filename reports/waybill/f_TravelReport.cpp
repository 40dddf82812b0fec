/*
 * Prints a travel sheet as a table with one row per site: arrival, departure and the distances
 * before and inside it. Execute has the algorithm fill m_Rows, then the report engine walks them
 * through the dsTravels callbacks, which move m_Cursor and m_BasePath. The row fields named in the
 * template's brackets are answered by frReportGetValue from the row under that cursor.
 * SetTravelSheet has to come before Execute, because the rows, the title and the time format are
 * all taken from m_Sheet.
 */
#include "reports/waybill/f_TravelReport.h"

#include "domain/cars/CarsRef.h"
#include "foundation/Helper/Format.h"
#include "foundation/widgets/UiGuards.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"

#include <cmath>

namespace {
// A time of zero stands for an unknown moment; the tolerance also catches a zero blurred by
// rounding.
bool IsZero(double t) {
    return std::fabs(t) < 1e-12;
}
}  // namespace

TfrmTravelReport::TfrmTravelReport(QWidget* owner) : QWidget(owner) {
    setObjectName("frmTravelReport");
    setWindowTitle("Путевой лист");
    frReport.ModalPreview = true;
    frReport.Title = "Путевой лист";
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    // end() means there is no current row: frReportGetValue then gives blanks for the row fields
    // and does not dereference the cursor.
    m_Cursor = m_Rows.end();
    dsTravels.OnFirst = [this] {
        m_Cursor = m_Rows.begin();
        // The base is rewound with the cursor, so a repeated pass over the rows gives the same
        // distances.
        m_BasePath = 0;
    };
    dsTravels.OnNext = [this] {
        if (m_Cursor == m_Rows.end()) return;
        // Must run before the cursor moves on, as it keeps the path at which this site was left. A
        // site with no arrival leaves the older base standing. With rows 5000 to 5200, one not
        // reached, then 9200 to 9500 (metres), the distances before the sites are 5.0 km, blank
        // and 4.0 km.
        if (!IsZero(m_Cursor->FromTime)) m_BasePath = m_Cursor->ToPath;
        ++m_Cursor;
    };
    dsTravels.OnCheckEOF = [this](bool& eof) { eof = m_Cursor == m_Rows.end(); };
    BuildTemplate();
}

TfrmTravelReport::~TfrmTravelReport() = default;

void TfrmTravelReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 40)
                             ->AddMemo("Memo1", 0, 0, page->PrintableWidth(), 36,
                                       "Отчёт о движении [CarName] с [FromDate] по [ToDate]");
    title->Bold = true;
    title->FontSize = 12;
    title->Alignment = Report::alCenter;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader2", 40);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->Dataset = &dsTravels;
    TfrBand* footer = page->AddBand(TfrBandType::MasterFooter, "MasterFooter1", 18);
    // The arrival and departure columns hold a time with its date ("01.12.26 06:00") on one line
    // at the rows' size; the site's name, which may wrap, gives up the room.
    const double w[] = {36, 198, 90, 90, 90, 90, 90};
    // Left edges as running sums of the widths: 0, 36, 234, 324, 414, 504, 594, 684. The eighth is
    // the table's right edge, and x[4] is also the width of the four text columns together.
    double x[8] = {0};
    for (int i = 0; i < 7; ++i) x[i + 1] = x[i] + w[i];
    auto cell = [](TfrBand* b, const std::string& name, double left, double top, double width, double height,
                   const char* text, bool bold) {
        TfrMemoView* m = b->AddMemo(name, left, top, width, height, text);
        m->FrameTyp = frAll;
        m->Bold = bold;
        m->Alignment = Report::alCenter | Report::alMiddle;
        return m;
    };
    const char* heads[] = {"№ п/п", "Пункт назначения", "Время прибытия", "Время убытия"};
    for (int i = 0; i < 4; ++i) cell(header, "mh" + std::to_string(i), x[i], 0, w[i], 40, heads[i], true);
    // Spans the three distance columns (270 wide) in the upper half of the 40-high header; their
    // own captions fill the lower half.
    cell(header, "mhPath", x[4], 0, w[4] + w[5] + w[6], 20, "пробег, км", true);
    const char* subs[] = {"до места", "в месте", "итого"};
    for (int i = 0; i < 3; ++i) cell(header, "mhSub" + std::to_string(i), x[4 + i], 20, w[4 + i], 20, subs[i], true);
    const char* cells[] = {"[LINE#]", "[SiteName]", "[InSite]", "[OutSite]", "[BeforePath]", "[InPath]",
                           "[[InPath]+[BeforePath]]"};
    // A row grows with the longest of its texts (a long site name wraps in its column), so
    // nothing runs over the row's frame; distances print to a tenth of a kilometre.
    for (int i = 0; i < 7; ++i) {
        TfrMemoView* m = cell(band, "md" + std::to_string(i), x[i], 0, w[i], 18, cells[i], false);
        m->Stretched = true;
        if (i == 1) m->Alignment = Report::alLeft | Report::alMiddle;
        if (i >= 4) m->Format = TfrFormat::FixedDecimals(1);
    }
    cell(footer, "mfTotal", 0, 0, x[4], 18, "Итого", true);
    const char* sums[] = {"[Sum([BeforePath])]", "[Sum([InPath])]", "[Sum([[BeforePath]+[InPath]])]"};
    for (int i = 0; i < 3; ++i) {
        TfrMemoView* m = cell(footer, "mfSum" + std::to_string(i), x[4 + i], 0, w[4 + i], 18, sums[i], true);
        m->Stretched = true;
        m->Format = TfrFormat::FixedDecimals(1);
    }
    Report::AddPageFooter(page, "Отчёт о движении [CarName] за период с [FromDate] по [ToDate]");
}

void TfrmTravelReport::Prepare() {
    m_BasePath = 0;
    Alg::CProcessTravelSheetAlg alg;
    m_Rows = alg.Process(m_Sheet).Sites;
    // Set after the assignment, which destroys the old list's nodes and any position held in them.
    m_Cursor = m_Rows.end();
}

void TfrmTravelReport::Execute() {
    hide();
    {
        // The block ends the busy cursor before ShowReport, which does not return until the
        // preview is closed.
        Helper::CCursorGuard busy;
        Prepare();
    }
    frReport.ShowReport();
    close();
}

std::string TfrmTravelReport::TimeText(double t) const {
    if (IsZero(t)) return "неиз.";
    // The whole part of a date value is its day. A sheet from 45000.25 to 45000.75 prints hours
    // and minutes alone; one ending at 45001.25 needs the date in each cell.
    const bool oneDay = std::trunc(m_Sheet.FromDate().Val) == std::trunc(m_Sheet.ToDate().Val);
    return Helper::FormatDateTime(oneDay ? "hh:nn" : "dd.mm.yy hh:nn", t);
}

void TfrmTravelReport::frReportGetValue(const std::string& name, TfrValue& value) {
    const bool has = m_Cursor != m_Rows.end();
    if (name == "CarName") {
        const Car::CCar car = Car::CCarsRef(-999).ById(m_Sheet.CarId());
        value.SetText(car.Id() == -1 ? std::string() : car.Name());
    } else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn", m_Sheet.FromDate()));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn", m_Sheet.ToDate()));
    else if (name == "SiteName") {
        const Site::CSite site = has ? m_Sites.ById(m_Cursor->SiteId) : Site::CSite();
        value.SetText(site.Id() == -1 ? std::string() : site.Name());
    } else if (name == "InSite") value.SetText(has ? TimeText(m_Cursor->FromTime) : "");
    else if (name == "OutSite") value.SetText(has ? TimeText(m_Cursor->ToTime) : "");
    else if (name == "BeforePath") {
        // Metres to kilometres: a FromPath of 12500 over a base of 10000 gives 2.5. Without an
        // arrival the value stays empty, so the cell does not show a false 0.0.
        if (has && !IsZero(m_Cursor->FromTime)) value.SetNumber((m_Cursor->FromPath - m_BasePath) * 0.001);
        else value = TfrValue();
    } else if (name == "InPath") {
        // Depends on the departure, not the arrival: until the site has been left, the distance
        // inside it is not known.
        if (has && !IsZero(m_Cursor->ToTime)) value.SetNumber((m_Cursor->ToPath - m_Cursor->FromPath) * 0.001);
        else value = TfrValue();
    } else Report::CommonVariable(name, value);
}
