#pragma once
// TfrReport: a report template (pages of bands), its two-pass preparation into prepared pages,
// and their output: preview, printer, PDF, text, HTML, RTF, an .xlsx workbook and the report's
// own file format.
//
// Variables: [name] asks OnGetValue; the built-ins [PAGE#], [TOTALPAGES] (needs DoublePass),
// [LINE#] (row of the data band being printed, from 1), [DATE] "dd.mm.yyyy" and [TIME]
// "hh:nn:ss" are answered by the report. Expressions: + - * / over numbers (texts are joined),
// brackets, 'text', numbers, and sum(expr) / sum(expr, DataBandName) over the rows of a data
// band (the master data band by default), empty values skipped.
#include "foundation/reportengine/Dataset.h"
#include "foundation/reportengine/Objects.h"
#include "foundation/reportengine/Page.h"
#include "foundation/reportengine/Prepared.h"
#include "foundation/reportengine/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class TfrPreview;

enum class TfrExportFormat { Native, Pdf, Text, Html, Rtf, Excel };

class TfrReport {
public:
    TfrReport();
    ~TfrReport();
    TfrReport(const TfrReport&) = delete;
    TfrReport& operator=(const TfrReport&) = delete;

    // Template.
    TfrPage* AddPage();
    TfrPage* Page(int index) const { return m_Pages.at(index).get(); }
    int PageCount() const { return static_cast<int>(m_Pages.size()); }
    TfrView* FindObject(const std::string& name) const;

    bool DoublePass = true;
    bool ModalPreview = true;
    TfrPreview* Preview = nullptr;  // not owned; null: ShowReport opens a modal preview
    std::string Title = "Предварительный просмотр";

    std::function<void(const std::string& name, TfrValue& value)> OnGetValue;
    // Before each preparation (a page setup prepares again: a layout that follows the page's
    // size is made here), and after it.
    std::function<void()> OnBeginDoc;
    std::function<void()> OnEndDoc;
    // Before each band, ahead of the end's check: the screen's preparation takes the window
    // system's events there, so that a close asked meanwhile stops it at this band.
    std::function<void()> OnBetweenBands;

    // Preparation. False when the program's end began meanwhile (SystemHelper::EndBegun, heard
    // between bands): the report is abandoned, no page is left prepared. FinalPass: true in the
    // last pass (always, without DoublePass).
    bool PrepareReport();
    bool FinalPass() const { return m_FinalPass; }

    // Inside a band's OnBeforePrint: room left on the page above the page footer, the height
    // of the page's printable area, and a break to a new page.
    double FreeSpace() const;
    double PageHeight() const;
    void NewPage();

    // Prepares and shows the report in Preview, or in a modal preview window when there is
    // none (returns when that window closes). Lives in torvel_reportengine_widgets.
    void ShowReport();
    // Shows the pages already prepared (or loaded).
    void ShowPreparedReport();

    const TfrPreparedPages& PreparedPages() const { return m_Prepared; }
    TfrPreparedPages& PreparedPages() { return m_Prepared; }

    // Prints the prepared pages (all, or fromPage..toPage counted from 1).
    bool PrintPreparedReport(QPrinter& printer, int fromPage = 0, int toPage = 0) const;
    // Prepared pages to a file, under its name only once whole (written to a temporary name
    // beside it first); false when the file cannot be written or the program's end began
    // meanwhile (nothing is then left under the name).
    bool Export(const std::string& fileName, TfrExportFormat format) const;
    bool SavePreparedReport(const std::string& fileName) const { return Export(fileName, TfrExportFormat::Native); }
    bool LoadPreparedReport(const std::string& fileName);
    // The format a file name's extension stands for (.frp, .pdf, .txt, .htm/.html, .rtf, .xlsx).
    static TfrExportFormat FormatOfFile(const std::string& fileName);

    // Tests and benchmarks: [DATE] and [TIME] of this moment (TDateTime) instead of now.
    void PinDateTime(double value) { m_PinnedNow = value; }

    // Export scales of the text, HTML and RTF filters (columns and rows per unit).
    double TextScaleX = 1, TextScaleY = 1;

    struct CState;  // preparation state, internal

private:
    std::vector<std::unique_ptr<TfrPage>> m_Pages;
    TfrPreparedPages m_Prepared;
    std::unique_ptr<CState> m_State;
    bool m_FinalPass = true;
    double m_PinnedNow = -1;
};
