/*
 * Lists the fills that the algorithm finds in the filtered data of one car and period, with the
 * sum of their volumes below. OnFirst computes m_Fills when the list is empty and puts m_Cursor at
 * its start; OnNext and OnCheckEOF walk the cursor, and frReportGetValue prints the fill under it.
 * The car and the period must be set before the first run, because a list that already has fills
 * is used again as it is.
 */
#include "reports/tankerfills/f_TankerFillsReport.h"

#include "calccore/algorithms/CalcGasLeadingAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"

#include <QLayout>

namespace {
// Used for both the title and the page footer; frReportGetValue fills in the bracketed names.
const char* const kTitle = "Отчёт по заправкам по машине [CarName] за период с [FromDate] по [ToDate]";
}

TfrmTankerFillsReport::TfrmTankerFillsReport(QWidget* owner) : TfrmMDIReport(owner), m_Car(-1) {
    setObjectName("frmTankerFillsReport");
    setWindowTitle("Отчёт по заправкам бензозаправщика");
    frPreview1 = AddPreview(frReport, "Заправки бензовоза");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frPreview1->SetCaption(QString()); };
    // Gives the iterator a value that can be compared, since frReportGetValue tests it against
    // end() even when asked before OnFirst has run.
    m_Cursor = m_Fills.end();
    dsLeadings.OnFirst = [this] {
        // An empty list stands for "not computed yet". A further pass over found fills therefore
        // costs no new reading, while a period without fills is read again on each pass.
        if (m_Fills.empty()) {
            Device::CDataSession raw(FromDate, ToDate, m_Car.Id(), 0);
            Device::CFilteredDataSession filtered(&raw);
            Alg::CCalcGasLeadingAlg alg;
            m_Fills = alg.Execute(&filtered);
        }
        // Needed after the assignment above as well as for a rewind: replacing the list leaves
        // earlier iterators into it unusable.
        m_Cursor = m_Fills.begin();
    };
    dsLeadings.OnNext = [this] {
        // Advancing an end iterator is undefined, so a step past the last fill does nothing.
        if (m_Cursor != m_Fills.end()) ++m_Cursor;
    };
    dsLeadings.OnCheckEOF = [this](bool& eof) { eof = m_Cursor == m_Fills.end(); };
    BuildTemplate();
}

TfrmTankerFillsReport::~TfrmTankerFillsReport() = default;

void TfrmTankerFillsReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 44)
                             ->AddMemo("Memo2", 0, 0, page->PrintableWidth(), 40, kTitle);
    title->Bold = true;
    title->FontSize = 12;
    title->Alignment = Report::alCenter;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 46);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterBand", 18);
    band->Dataset = &dsLeadings;
    TfrBand* footer = page->AddBand(TfrBandType::MasterFooter, "MasterFooter1", 18);
    struct CColumn {
        const char* Head;
        const char* Cell;
        double Width;
    };
    // The widths add up to 36 + 228 + 72 = 336. The footer repeats them as plain numbers, so a
    // change here must be carried over there.
    const CColumn columns[] = {{"п/п", "[LINE#]", 36}, {"Период заправки", "[Period]", 228}, {"Объем\nзаправки, л", "[Fuel]", 72}};
    double x = 0;
    int n = 0;
    for (const CColumn& c : columns) {
        ++n;
        TfrMemoView* head = header->AddMemo("mmHead" + std::to_string(n), x, 0, c.Width, 46, c.Head);
        head->Bold = true;
        head->FrameTyp = frAll;
        head->Alignment = Report::alCenter | Report::alMiddle;
        TfrMemoView* cell = band->AddMemo("mmCell" + std::to_string(n), x, 0, c.Width, 18, c.Cell);
        cell->FrameTyp = frAll;
        cell->Alignment = Report::alCenter | Report::alMiddle;
        // Only the third column holds a number to format.
        if (n == 3) cell->Format = TfrFormat::FixedDecimals(1);  // litres to a tenth
        x += c.Width;
    }
    // 264 is 36 + 228, so the label spans the first two columns and the sum stands exactly under
    // the volumes.
    TfrMemoView* total = footer->AddMemo("mmTotal", 0, 0, 264, 18, "Итого:");
    total->Bold = true;
    total->FrameTyp = frAll;
    // The report engine adds up the Fuel values of the rows itself, so this class keeps no running
    // sum.
    TfrMemoView* sum = footer->AddMemo("mmSum", 264, 0, 72, 18, "[sum([Fuel])]");
    sum->Bold = true;
    sum->FrameTyp = frAll;
    sum->Alignment = Report::alCenter | Report::alMiddle;
    sum->Format = TfrFormat::FixedDecimals(1);
    Report::AddPageFooter(page, kTitle);
}

void TfrmTankerFillsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    // False before the first row, after the last one and for an empty list; the cursor may be
    // dereferenced only when it is true.
    const bool has = m_Cursor != m_Fills.end();
    if (name == "CarName") value.SetText(m_Car.FullName());
    else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy", FromDate));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy", ToDate));
    else if (name == "Period")
        value.SetText(has ? Helper::FormatDateTime("dd.mm.yy hh:nn:ss", m_Cursor->FromTime) + " - " +
                                Helper::FormatDateTime("dd.mm.yy hh:nn:ss", m_Cursor->ToTime)
                          : "");
    else if (name == "Fuel") {
        // Asked past the last fill: empty (the total skips it).
        if (has) value.SetNumber(m_Cursor->Volume);
        else value.SetText("");
    } else Report::CommonVariable(name, value);
}
