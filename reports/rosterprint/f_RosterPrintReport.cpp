/*
 * Prints a list of text rows, handed over by the caller, as a table of at most five columns. The
 * constructor builds a template with fixed slots, SetData copies the request, and Execute fits the
 * slots to it and shows the report. While printing, the engine walks m_Rows through the dsData
 * callbacks, which share m_Cursor with frReportGetValue, where the cell texts are looked up.
 * SetData has to come before Execute, or there are no columns or rows to print.
 */
#include "reports/rosterprint/f_RosterPrintReport.h"

#include "foundation/widgets/UiGuards.h"
#include "foundation/reportengine/TextLayout.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kSlots = 5;
constexpr double kSlotWidth = 68;
constexpr double kFooterMemoHeight = 28;  // as the shared footer makes it
// The footer's rule stands clear below a full page's last row, whose frame would otherwise
// all but run into it.
constexpr double kFooterRuleGap = 8;
}  // namespace

TfrmRosterPrintReport::TfrmRosterPrintReport(QWidget* owner) : QWidget(owner) {
    setObjectName("frmRosterPrintReport");
    setWindowTitle("Печать списка");
    frPreview1 = new TfrPreview(this);
    frPreview1->hide();
    frReport.Title = "Печать списка";
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    // The columns share the printable width: laid out again when the preview's page setup
    // changes the paper or the margins.
    frReport.OnBeginDoc = [this] { LayoutColumns(); };
    dsData.OnFirst = [this] { dsDataFirst(); };
    dsData.OnNext = [this] { dsDataNext(); };
    dsData.OnCheckEOF = [this](bool& eof) { dsDataCheckEOF(eof); };
    // At the end position, data cells read as empty until dsDataFirst runs.
    m_Cursor = m_Rows.end();
    BuildTemplate();
}

TfrmRosterPrintReport::~TfrmRosterPrintReport() = default;

// The slot positions and widths set here are only initial values; LayoutColumns replaces them for
// the columns in use and hides the other slots.
void TfrmRosterPrintReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    const double width = page->PrintableWidth();
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 30)
                             ->AddMemo("mmCaption", 0, 0, width, 26, "[ReportCaption]");
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter;
    title->Stretched = true;

    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "bandHeader", 20);
    header->Repeat = true;
    TfrBand* data = page->AddBand(TfrBandType::MasterData, "MasterData1", 16);
    data->Dataset = &dsData;
    for (int n = 1; n <= kSlots; ++n) {
        char name[16];
        // LayoutColumns finds the memos again by these names, so both places must build them
        // alike.
        std::snprintf(name, sizeof name, "mmCol%d", n);
        TfrMemoView* caption = header->AddMemo(name, (n - 1) * kSlotWidth, 0, kSlotWidth, 20, "");
        caption->Bold = true;
        caption->FontSize = 9;
        caption->FrameTyp = frAll;
        caption->Alignment = Report::alCenter | Report::alMiddle;
        caption->Stretched = true;
        std::snprintf(name, sizeof name, "mmData%d", n);
        TfrMemoView* cell = data->AddMemo(name, (n - 1) * kSlotWidth, 0, kSlotWidth, 16, "");
        cell->FontSize = 9;
        cell->FrameTyp = frAll;
        cell->Stretched = true;
    }
    Report::AddPageFooter(page, "[ReportCaption]");
}

// All is copied, so the request need not outlive the call. Assigning m_Rows invalidates iterators
// to the old rows, hence the cursor is set again at the end.
void TfrmRosterPrintReport::SetData(const Report::CPrintListParams* params) {
    if (!params) return;
    m_Caption = params->m_Caption;
    m_Columns = params->m_Columns;
    m_Widths = params->m_Widths;
    m_Aligns = params->m_Aligns;
    m_Rows = params->m_Rows;
    m_Cursor = m_Rows.end();
}

void TfrmRosterPrintReport::LayoutColumns() {
    TfrPage* page = frReport.Page(0);
    FitFooter(*page);
    // Converts the paper width to the memos' units: a pgWidth of 2100 gives 2100 * 18 * 0.02 =
    // 756, less the two margins.
    const double printable = page->pgWidth * 18 * 0.02 - page->LeftMargin - page->RightMargin;
    double x = page->LeftMargin;  // page coordinates; the memos count from the left margin
    for (int n = 1; n <= kSlots; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "mmCol%d", n);
        auto* caption = dynamic_cast<TfrMemoView*>(frReport.FindObject(name));
        std::snprintf(name, sizeof name, "mmData%d", n);
        auto* cell = dynamic_cast<TfrMemoView*>(frReport.FindObject(name));
        if (!caption || !cell) break;
        const size_t column = n - 1;
        // A slot needs both a caption and a width; otherwise it is hidden. Columns after the fifth
        // have no slot and are not printed.
        if (column < m_Columns.size() && column < m_Widths.size()) {
            caption->Memo = m_Columns[column];
            const double w = std::trunc(printable * m_Widths[column] * 0.01);
            // Only the drawn position is truncated, while x keeps its fraction, so rounding does
            // not add up. With a margin of 36 and columns of 225.72, x runs 36, 261.72, 487.44 and
            // the columns start at 36, 261 and 487 from the page edge.
            caption->x = cell->x = std::trunc(x) - page->LeftMargin;
            caption->dx = cell->dx = w;
            caption->Visible = cell->Visible = true;
            std::snprintf(name, sizeof name, "[data%d]", n);
            cell->Memo = name;
            auto align = m_Aligns.find(static_cast<int>(column));
            // A column without an entry keeps the alignment its cell already has.
            if (align != m_Aligns.end()) cell->Alignment = align->second;
            x += printable * m_Widths[column] * 0.01;
        } else {
            caption->Visible = cell->Visible = false;
        }
    }
}

void TfrmRosterPrintReport::FitFooter(TfrPage& page) {
    // The footer repeats the caption above the program's line; a caption of several lines
    // would lose its last ones below the footer's two-line height.
    TfrBand* footer = page.FindBand(TfrBandType::PageFooter);
    auto* info = dynamic_cast<TfrMemoView*>(frReport.FindObject("mmFooter"));
    auto* pageNo = dynamic_cast<TfrMemoView*>(frReport.FindObject("mmPageNo"));
    if (!footer || !info || !pageNo) return;
    // Title and footer span the printable width, whatever paper the page setup chose.
    const double width = page.PrintableWidth();
    if (auto* title = dynamic_cast<TfrMemoView*>(frReport.FindObject("mmCaption"))) title->dx = width;
    // The page number keeps its width and moves to the right edge; the text to its left then takes
    // what remains, so this must be set first.
    pageNo->x = width - pageNo->dx;
    info->dx = pageNo->x - info->x;
    // The 2 stands for the caption's last line, which has no newline after it, and the program's
    // line. A caption with two newlines thus needs 4 lines.
    const auto lines = static_cast<double>(std::count(m_Caption.begin(), m_Caption.end(), '\n') + 2);
    const double need = lines * frEngine::LineHeight(QString::fromStdString(info->FontName), info->FontSize, 0) +
                        2 * frEngine::kGapY;
    info->y = pageNo->y = kFooterRuleGap;
    info->dy = pageNo->dy = std::max(kFooterMemoHeight, std::ceil(need));
    // The height follows from the memos, so it is set last; at the minimum it is 8 + 28 = 36.
    footer->Height = info->y + info->dy;
}

void TfrmRosterPrintReport::Execute() {
    hide();
    {
        // The busy cursor covers only the layout and is gone before the modal preview opens.
        Helper::CCursorGuard busy;
        LayoutColumns();
    }
    frReport.ShowReport();
    close();
}

void TfrmRosterPrintReport::frReportGetValue(const std::string& name, TfrValue& value) {
    // Common names are tried first, so they win over the names below.
    if (Report::CommonVariable(name, value)) return;
    if (name == "ReportCaption") {
        value.SetText(m_Caption);
    } else if (name.rfind("data", 0) == 0) {
        // The digits after "data" are the column number counted from 1, so "data3" reads element 2
        // of the row. A row shorter than the column list, or a cursor at the end, gives empty
        // text.
        const int n = std::atoi(name.c_str() + 4);
        if (m_Cursor != m_Rows.end() && n >= 1 && n <= static_cast<int>(m_Cursor->size()))
            value.SetText((*m_Cursor)[n - 1]);
        else
            value.SetText(std::string());
    }
}

void TfrmRosterPrintReport::dsDataFirst() {
    m_Cursor = m_Rows.begin();
}

void TfrmRosterPrintReport::dsDataNext() {
    // At the end the cursor stays put, since advancing it further would be undefined.
    if (m_Cursor != m_Rows.end()) ++m_Cursor;
}

void TfrmRosterPrintReport::dsDataCheckEOF(bool& eof) {
    eof = m_Cursor == m_Rows.end();
}
