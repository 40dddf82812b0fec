/*
 * Adds the page and the footer that report templates share, leaving their further set-up to the
 * caller through the returned pointers.
 */
#include "reports/framework/ReportTemplates.h"

#include "foundation/reportengine/Report.h"

namespace Report {

TfrPage* AddReportPage(TfrReport& report) {
    TfrPage* page = report.AddPage();
    // The size is in tenths of a millimetre: 2100 by 2970 is 210 by 297 mm. The margins use a
    // different unit.
    page->pgWidth = 2100;
    page->pgHeight = 2970;
    page->LeftMargin = page->TopMargin = page->RightMargin = page->BottomMargin = 36;
    return page;
}

TfrBand* AddPageFooter(TfrPage* page, const std::string& titleLine) {
    // The width is read once, so the page's size and margins must be final before the footer is
    // added.
    const double width = page->PrintableWidth();
    const double pageNoWidth = 110;
    TfrBand* band = page->AddBand(TfrBandType::PageFooter, "PageFooter1", 30);
    TfrMemoView* info = band->AddMemo("mmFooter", 0, 2, width - pageNoWidth, 28,
                                      titleLine +
                                          "\nОтчёт подготовлен системой Торвел версии [AppVersion] [DATE] [TIME]. "
                                          "Оператор: [Operator]");
    info->FontSize = 8;
    info->FrameTyp = frTop;
    // Keeps the memo to its two lines; a long title or operator name would otherwise wrap and push
    // text out of the 28 units of height.
    info->WordWrap = false;
    TfrMemoView* pageNo =
        band->AddMemo("mmPageNo", width - pageNoWidth, 2, pageNoWidth, 28, "Страница [PAGE#]/[TOTALPAGES]");
    pageNo->FontSize = 8;
    pageNo->FrameTyp = frTop;
    pageNo->Alignment = alRight;
    return band;
}

}  // namespace Report
