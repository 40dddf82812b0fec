/*
 * Prints a table of stops from finished text rows; nothing is computed here. The caller hands over
 * rows and period bounds through SetReportInfo, and the template built in the constructor pulls
 * them through a user dataset. The dataset callbacks move one cursor over the stored list, and the
 * value callback reads the cells under that same cursor. The rows therefore have to be set before
 * the report is prepared and must not be replaced while it runs.
 */
#include "reports/haltroster/f_StopoversReport.h"

#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"

#include <QLayout>

namespace {
const char* const kTitle = "Отчёт по спискам остановок за период с [FromDate] по [ToDate]";
}

TfrmStopoversReport::TfrmStopoversReport(QWidget* owner) : TfrmMDIReport(owner) {
    setObjectName("frmStopoversReport");
    setWindowTitle("Список остановок");
    frPreview1 = AddPreview(frReport, "Список остановок");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    // Parked at the end, so that a value asked for before the first OnFirst comes out empty
    // instead of reading through an unset iterator.
    m_Cursor = m_Rows.end();
    dsLeadings.OnFirst = [this] { m_Cursor = m_Rows.begin(); };
    dsLeadings.OnNext = [this] {
        // Stepping a list iterator past its end is undefined, so a further OnNext leaves it there.
        if (m_Cursor != m_Rows.end()) ++m_Cursor;
    };
    dsLeadings.OnCheckEOF = [this](bool& eof) { eof = m_Cursor == m_Rows.end(); };
    BuildTemplate();
}

TfrmStopoversReport::~TfrmStopoversReport() = default;

void TfrmStopoversReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 54)->AddMemo("Memo2", 0, 0, 684, 36, kTitle);
    title->Bold = true;
    title->FontSize = 12;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 54);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterBand", 18);
    band->Dataset = &dsLeadings;
    struct CColumn {
        const char* Head;
        const char* HeadText;
        const char* Cell;
        const char* CellText;
        // Kept by hand: a Left is the sum of the widths before it (36 + 224 = 260, then 368 and
        // 468), and the last column ends at 468 + 216 = 684, the title's width. A changed width
        // moves the columns to its right.
        double Left, Width;
    };
    // The duration's header word takes its width whole at the header's size; the address,
    // which wraps anyway, gives up the room.
    const CColumn columns[] = {{"Memo4", "п/п", "Memo6", "[LINE#]", 0, 36},
                               {"Memo3", "Машина", "Memo1", "[Car]", 36, 224},
                               {"Memo5", "Период \nостановки", "Memo15", "[Start]", 260, 108},
                               {"Memo7", "Длительность, час:мин", "Memo9", "[Time]", 368, 100},
                               {"Memo8", "Адрес", "Memo10", "[Address]", 468, 216}};
    for (const CColumn& c : columns) {
        TfrMemoView* head = header->AddMemo(c.Head, c.Left, 0, c.Width, 54, c.HeadText);
        head->Bold = true;
        head->FontSize = 10;
        head->FrameTyp = frAll;
        head->Alignment = Report::alCenter | Report::alMiddle;
        TfrMemoView* cell = band->AddMemo(c.Cell, c.Left, 0, c.Width, 18, c.CellText);
        cell->FontSize = 10;
        cell->FrameTyp = frAll;
        cell->Stretched = true;
    }
    Report::AddPageFooter(page, kTitle);
}

// The rows are copied, so the caller's object may go away afterwards. The assignment makes the old
// cursor useless, hence the reset to the new end; the next OnFirst puts it on the first row.
void TfrmStopoversReport::SetReportInfo(const CReportInfo& info) {
    m_PeriodStart = info.PeriodStart;
    m_PeriodEnd = info.PeriodEnd;
    m_Rows = info.Rows;
    m_Cursor = m_Rows.end();
}

void TfrmStopoversReport::frReportGetValue(const std::string& name, TfrValue& value) {
    static const char* const columns[] = {"Car", "Start", "Time", "Address"};
    // A name's position in the array is the index into the row, so the array must keep the order
    // in which rows are filled: "Car" reads cell 0, "Address" cell 3. A row with too few cells
    // gives an empty text.
    for (int i = 0; i < 4; ++i)
        if (name == columns[i]) {
            // Asked past the last row: empty.
            if (m_Cursor != m_Rows.end() && m_Cursor->size() > static_cast<size_t>(i)) value.SetText((*m_Cursor)[i]);
            else value.SetText("");
            return;
        }
    if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", m_PeriodStart));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", m_PeriodEnd));
    else Report::CommonVariable(name, value);
}

void TfrmStopoversReport::frReportEndDoc() {
    frPreview1->SetCaption(QString());
}
